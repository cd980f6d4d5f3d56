// Window helpers every dialog of the stub uses, the error report's among
// them: placing, captions, and the labels that show paths.
#ifndef SFX_WINDOW_H
#define SFX_WINDOW_H

#include <windows.h>

// Moves a top-level window to the middle of the primary screen.
void CenterWindow(HWND window);

// "title - <row>": the caption of a window that stands on its own, without
// the main dialog to say whose it is.  `caption` holds CAPTION_SIZE bytes.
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
