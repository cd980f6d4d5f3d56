// The main dialog, its progress bar, the prompt and the folder browser.
#ifndef SFX_UI_H
#define SFX_UI_H

#include <windows.h>

// The caption of a message box: the message row beside the main dialog, the
// title when the box stands on its own.
const char *BoxCaption(int messageIndex);

// Main dialog (template 100) and its messages.
enum {
    SFXM_START = 0x8001,        // start the extraction (wParam, lParam 0)
    SFXM_SETFILENAME = 0x8002,  // wParam: the entry's name text; lParam nonzero: it is UTF-16
    SFXM_DPI = 0x8003,          // wParam: the resolution the dialog has moved to, once the system has scaled it
    SFX_WM_DPICHANGED = 0x02E0  // WM_DPICHANGED, which the headers of Windows 4 do not know
};
INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetFolderEditable(int editable);
// The folder box's text, in UTF-16 as the target folder is held (PATH_SIZE
// units).  FALSE when the text typed on Windows 95/98/Me does not convert.
void SetFolderText(const WCHAR *folder);
BOOL GetFolderText(WCHAR *folder);
void BrowseForTarget(void);

// Progress bar (control 105) messages; the numbers mean other things to the dialog.
enum {
    PROGRESS_ADVANCE = 0x8001,  // wParam: units just done
    PROGRESS_INIT = 0x8002,
    PROGRESS_SETPOS = 0x8004,   // lParam: const uint64_t *, the units done at an entry's end
    PROGRESS_DPI = 0x8005       // wParam: the new resolution; the bar has its new size already
};

// The resolution (dots per inch) a window is drawn at: its monitor's under
// per-monitor awareness (Windows 10), else the system's; NULL: the system's,
// which the stock fonts are made for.
UINT WindowDpi(HWND window);

// Installs the bar's own window procedure on control 105 (keeping the
// replaced one in progressSavedProc); the removal releases its drawing
// objects and puts the old procedure back.
void SubclassProgressBar(HWND bar);
void UnsubclassProgressBar(HWND bar);

// Pre-extraction prompt: 1 when the run goes on, 0 when it stops (its exit
// code noted).  A quiet run shows none and goes on.
int RunPrompt(void);

#endif
