// The main dialog, its progress bar, the prompt and the folder browser.  The
// messages these windows take stand in window/protocol.h.
#ifndef SFX_UI_H
#define SFX_UI_H

#include <windows.h>

// Main dialog (template 100).
INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetFolderEditable(int editable);
// The folder box's text, in UTF-16 as the target folder is held (PATH_SIZE
// units).  FALSE when the text typed on Windows 95/98/Me does not convert.
void SetFolderText(const WCHAR *folder);
BOOL GetFolderText(WCHAR *folder);
void BrowseForTarget(void);

// The resolution (dots per inch) a window is drawn at: its monitor's under
// per-monitor awareness (Windows 10), else the system's; NULL: the system's,
// which the stock fonts are made for.
UINT WindowDpi(HWND window);

// Installs the bar's own window procedure on control 105, with the bar's
// state (the replaced procedure among it); the removal releases the
// drawing objects, puts the old procedure back and frees the state.
void SubclassProgressBar(HWND bar);
void UnsubclassProgressBar(HWND bar);

// Pre-extraction prompt: 1 when the run goes on, 0 when it stops (its exit
// code noted).  A quiet run shows none and goes on.
int RunPrompt(void);

#endif
