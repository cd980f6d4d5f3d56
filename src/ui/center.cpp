// Window helpers of every dialog: CenterWindow places the prompt, overwrite,
// error and main dialogs in the middle of the primary screen when nothing
// else places them, and their captions name the archive when they stand alone.
#include "ui/ui.h"
#include "app/state.h"
#include "report/messages.h"

void CenterWindow(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(window, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TitledCaption(char *caption, int messageIndex)
{
    lstrcpynA(caption, sfx.title, 256);
    lstrcatA(caption, " - ");
    lstrcatA(caption, MessageTable[messageIndex]);
}
