// Captions of the boxes and dialogs the stub shows besides its main dialog.
// Beside the main dialog, whose caption names the archive, a short caption
// says what a box is about; a box that stands on its own names the archive.
#include "ui/ui.h"
#include "base/state.h"
#include "report/messages.h"

const char *BoxCaption(int messageIndex)
{
    return sfx.mainDialog ? MessageTable[messageIndex] : sfx.title;
}
