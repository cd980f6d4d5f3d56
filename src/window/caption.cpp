// The caption rule of every window but the main dialog.  Beside the main
// dialog, whose caption names the archive, a window's caption says what it
// is about: the row it is given.  On its own, a message box names the
// archive, and a dialog or an error names both.
#include "window/window.h"
#include "base/state.h"

const char *BoxCaption(const char *row)
{
    return sfx.mainDialog ? row : sfx.title;
}

void TitledCaption(char *caption, const char *row)
{
    int length = 0;
    if (!sfx.mainDialog) {
        lstrcpynA(caption, sfx.title, 256);
        lstrcatA(caption, " - ");
        length = lstrlenA(caption);
    }
    lstrcpynA(caption + length, row, CAPTION_SIZE - length);
}
