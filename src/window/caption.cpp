// The caption of a window that stands on its own names the archive.
#include "window/window.h"
#include "base/state.h"

void TitledCaption(char *caption, const char *row)
{
    lstrcpynA(caption, sfx.title, 256);
    lstrcatA(caption, " - ");
    lstrcatA(caption, row);
}
