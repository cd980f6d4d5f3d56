// The resolution a window is drawn at.  Under per-monitor awareness (Windows
// 10 1607 and later) every monitor has its own, and a window moved from one
// to another is told so (WM_DPICHANGED); elsewhere every window is drawn at
// the system's, which the screen's device context reports.
#include "ui/ui.h"
#include "base/syslib.h"

UINT WindowDpi(HWND window)
{
    GetDpiForWindowFn getDpi = (GetDpiForWindowFn)SystemRoutine(SYSLIB_USER32, "GetDpiForWindow");
    UINT dpi = getDpi && window ? getDpi(window) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(NULL);
        dpi = (UINT)GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(NULL, screen);
    }
    return dpi;
}
