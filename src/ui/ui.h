// Window helpers shared by all dialogs of the stub.
#ifndef SFX_UI_H
#define SFX_UI_H

#include <windows.h>

// Moves a top-level window to the middle of the primary screen.
void CenterWindow(HWND window);

// The caption of a message box: the message row beside the main dialog, the
// title when the box stands on its own.
const char *BoxCaption(int messageIndex);

// "title - <message row>": the caption of a window that stands on its own,
// without the main dialog to say whose it is.  `caption` holds CAPTION_SIZE bytes.
enum { CAPTION_SIZE = 256 + 3 + 23 };
void TitledCaption(char *caption, int messageIndex);

// The owner-drawn path and link labels: installs their window procedure on a
// static control (keeping the replaced one in labelSavedProc) and puts it back.
void SubclassLabel(HWND label);
void UnsubclassLabel(HWND label);
// Sets a label's text: `wideText` when given (a name only UTF-16 holds,
// NT family only), else `text`; shown as ShownText makes it.
void SetLabelText(HWND label, const char *text, const WCHAR *wideText);
// A name as any window shows it: `wideText`, else the ANSI `text`, in
// UTF-16 with each character that would hide or reorder it as '?'
// (util/visible.h).  A heap block the caller frees (PortFree); null when
// the heap is out.
WCHAR *ShownText(const char *text, const WCHAR *wideText);

// Main dialog (template 100) and its messages.
enum {
    SFXM_START = 0x8001,        // start the extraction (wParam, lParam 0)
    SFXM_SETFILENAME = 0x8002   // wParam: the entry's name text; lParam nonzero: it is UTF-16
};
INT_PTR CALLBACK MainDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetFolderEditable(int editable);
void BrowseForTarget(void);

// Progress bar (control 105) messages; the numbers mean other things to the dialog.
enum {
    PROGRESS_ADVANCE = 0x8001,  // wParam: units just done
    PROGRESS_INIT = 0x8002,
    PROGRESS_SETPOS = 0x8004    // lParam: const uint64_t *, the units done at an entry's end
};

// Installs the bar's own window procedure on control 105 (keeping the
// replaced one in progressSavedProc); the removal releases its drawing
// objects and puts the old procedure back.
void SubclassProgressBar(HWND bar);
void UnsubclassProgressBar(HWND bar);

// Pre-extraction prompt: 1 when the run goes on, 0 when it stops (its exit
// code noted).  A quiet run shows none and goes on.
int RunPrompt(void);

#endif
