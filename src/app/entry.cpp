// The process entry.  The stub links no C runtime, so nothing runs before
// this: no static constructors, no argument parsing, no heap set-up.
#include <windows.h>
#include "app/sfxmain.h"
#include "base/syslib.h"

extern "C" void SfxEntry(void)
{
    // Before anything can load a library by name (see syslib.cpp).
    RestrictDllSearch();
    LoadCommonControls();
    ExitProcess((UINT)SfxMain());
}
