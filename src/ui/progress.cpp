// The progress bar (control 105 of the main dialog): a framed bar filling
// left to right with a centred percentage, blue on white and white on blue.
// Everything is drawn into an off-screen bitmap and copied in one step, and
// repaints are throttled to about ten a second however often the worker
// reports progress.
#include "ui/ui.h"
#include "base/state.h"
#include "window/protocol.h"

enum {
    BAR_COLOR = 0xC00000,
    WHITE = 0xFFFFFF,
    REPAINT_TIMER = 1,
    REPAINT_MS = 100,
    LARGE_STEP_PERCENT = 10
};

// The bar's own drawing objects and throttle, alive as long as the dialog.
static int progressWidth, progressHeight;
static HBITMAP progressBitmap;
static HBRUSH fillBrush, remainderBrush, darkFrameBrush, lightFrameBrush;
static HFONT percentFont;           // the system font scaled to a monitor of another resolution, or NULL
static DWORD lastPaintTick;
static uint64_t lastPaintPos;
static BOOL timerArmed;

// The off-screen bitmap at the bar's size.
static void MakeBitmap(HWND bar)
{
    RECT r;
    GetClientRect(bar, &r);
    progressWidth = r.right;
    progressHeight = r.bottom;
    progressBitmap = NULL;
    HDC dc = GetDC(bar);
    if (dc) {
        progressBitmap = CreateCompatibleBitmap(dc, progressWidth, progressHeight);
        ReleaseDC(bar, dc);
    }
}

static void InitProgress(HWND bar)
{
    sfx.progressPos = 0;
    fillBrush = CreateSolidBrush(BAR_COLOR);
    remainderBrush = CreateSolidBrush(WHITE);
    darkFrameBrush = GetSysColorBrush(COLOR_3DDKSHADOW);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (light == WHITE)
        light = GetSysColor(COLOR_3DLIGHT);     // a white inner frame would vanish against the white remainder
    lightFrameBrush = CreateSolidBrush(light);
    MakeBitmap(bar);
    timerArmed = FALSE;
    lastPaintPos = 0;
    lastPaintTick = 0;
}

// The system has resized the bar for a monitor of another resolution: the
// bitmap follows, and the percentage keeps the system font's look at the
// new size (the stock font stays made for the system's resolution).
static void ScaleProgress(HWND bar, UINT dpi)
{
    if (progressBitmap)
        DeleteObject(progressBitmap);
    MakeBitmap(bar);
    if (percentFont)
        DeleteObject(percentFont);
    percentFont = NULL;
    UINT systemDpi = WindowDpi(NULL);
    LOGFONTA lf;
    if (dpi != systemDpi && GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf)) {
        lf.lfHeight = MulDiv(lf.lfHeight, (int)dpi, (int)systemDpi);
        lf.lfWidth = MulDiv(lf.lfWidth, (int)dpi, (int)systemDpi);
        percentFont = CreateFontIndirectA(&lf);
    }
    InvalidateRect(bar, NULL, FALSE);
}

static void ReleaseProgress(void)
{
    HGDIOBJ objects[] = {fillBrush, remainderBrush, lightFrameBrush, progressBitmap, percentFont};
    for (HGDIOBJ object : objects)
        if (object)
            DeleteObject(object);
    fillBrush = remainderBrush = lightFrameBrush = NULL;
    progressBitmap = NULL;
    percentFont = NULL;
}

static void RepaintNow(HWND bar)
{
    InvalidateRect(bar, NULL, FALSE);
    UpdateWindow(bar);
}

static void Advance(HWND bar, uint32_t units)
{
    DWORD now = GetTickCount();
    sfx.progressPos += units;
    int64_t total = (int64_t)sfx.progressTotal;
    BOOL large = sfx.progressPos == sfx.progressTotal ||
                 (total > 0 && ((int64_t)(sfx.progressPos - lastPaintPos) * 100) / total > LARGE_STEP_PERCENT);
    if (large || now - lastPaintTick > REPAINT_MS) {
        RepaintNow(bar);
    } else if (!timerArmed) {
        SetTimer(bar, REPAINT_TIMER, REPAINT_MS, NULL);
        timerArmed = TRUE;
    }
}

static void DrawBar(HDC dc)
{
    int w = progressWidth, h = progressHeight;
    int64_t pos = (int64_t)sfx.progressPos;
    int64_t total = (int64_t)sfx.progressTotal;
    if (total <= 0)
        total = 1;      // the bar is shown only after the entries were counted; never divide by zero
    if (pos > total)
        pos = total;    // an archive whose entries hold more than they claim still shows a full bar
    RECT r = {0, 0, w, h};
    FrameRect(dc, &r, darkFrameBrush);
    r = {1, 1, w - 1, h - 1};
    FrameRect(dc, &r, lightFrameBrush);
    int fill = 2 + (int)(((int64_t)(w - 4) * pos) / total);
    r = {2, 2, fill, h - 2};
    FillRect(dc, &r, fillBrush);
    if (fill < w - 2) {
        r = {fill, 2, w - 2, h - 2};
        FillRect(dc, &r, remainderBrush);
    }

    char text[16];
    wsprintfA(text, "%d %%", ((int)((pos * 1000) / total) + 5) / 10);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = percentFont ? SelectObject(dc, percentFont) : NULL;
    RECT inside = {2, 2, w - 2, h - 2};
    SetTextColor(dc, BAR_COLOR);
    DrawTextA(dc, text, -1, &inside, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    HRGN done = CreateRectRgn(2, 2, fill, h - 2);
    if (done) {
        ExtSelectClipRgn(dc, done, RGN_AND);
        SetTextColor(dc, WHITE);
        DrawTextA(dc, text, -1, &inside, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        DeleteObject(done);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
}

static void PaintProgress(HWND bar)
{
    lastPaintTick = GetTickCount();
    lastPaintPos = sfx.progressPos;
    timerArmed = FALSE;
    PAINTSTRUCT ps;
    HDC paint = BeginPaint(bar, &ps);
    HDC memory = progressBitmap ? CreateCompatibleDC(paint) : NULL;
    HGDIOBJ previous = memory ? SelectObject(memory, progressBitmap) : NULL;
    if (fillBrush && remainderBrush && darkFrameBrush && lightFrameBrush)
        DrawBar(memory ? memory : paint);
    if (memory) {
        BitBlt(paint, 0, 0, progressWidth, progressHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(bar, &ps);
}

static LRESULT CALLBACK ProgressWndProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintProgress(bar);
        return 0;
    case WM_TIMER:
        if (wParam == REPAINT_TIMER) {
            KillTimer(bar, REPAINT_TIMER);
            RepaintNow(bar);
        }
        return 0;
    case PROGRESS_ADVANCE:
        Advance(bar, (uint32_t)wParam);
        return 0;
    case PROGRESS_SETPOS:
        sfx.progressPos = *(const uint64_t *)lParam;
        RepaintNow(bar);
        return 0;
    case PROGRESS_INIT:
        InitProgress(bar);
        return 0;
    case PROGRESS_DPI:
        ScaleProgress(bar, (UINT)wParam);
        return 0;
    case PROGRESS_RELEASE:
        ReleaseProgress();
        break;
    }
    return CallWindowProcA(sfx.progressSavedProc, bar, message, wParam, lParam);
}

void SubclassProgressBar(HWND bar)
{
    sfx.progressSavedProc = (WNDPROC)SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)ProgressWndProc);
}

void UnsubclassProgressBar(HWND bar)
{
    SendMessageA(bar, PROGRESS_RELEASE, 0, 0);
    SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)sfx.progressSavedProc);
}
