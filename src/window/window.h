// Window helpers every dialog of the stub uses, the error report's among
// them: placing, captions, and the labels that show paths.
#ifndef SFX_WINDOW_H
#define SFX_WINDOW_H

#include <windows.h>

// Moves a top-level window to the middle of the primary screen.
void CenterWindow(HWND window);

// Captions (window/caption.cpp).  `row` is the message-table row that says
// what the window is about.
// A message box's: `row` beside the main dialog, the title on its own.
const char *BoxCaption(const char *row);
// A dialog's or an error's: `row` beside the main dialog, "title - <row>" on
// its own.  `caption` holds CAPTION_SIZE bytes; a longer row is cut.
enum { CAPTION_SIZE = 256 + 3 + 23 };
void TitledCaption(char *caption, const char *row);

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

#endif
