// The process entry.  The stub links no C runtime, so nothing runs before
// this: no static constructors, no argument parsing, no heap set-up.
#include <windows.h>
#include "app/sfxmain.h"

extern "C" void SfxEntry(void)
{
    ExitProcess((UINT)SfxMain());
}
