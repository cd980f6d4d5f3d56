// The progress bar (control 105 of the main dialog): a framed bar filling
// left to right with a centred percentage, blue on white and white on blue.
// Everything is drawn into an off-screen bitmap and copied in one step, and
// repaints are throttled to about ten a second however often the worker
// reports progress.
#include "ui/ui.h"
#include "base/state.h"
#include "port/port.h"
#include "util/bytes.h"
#include "window/protocol.h"

enum {
    BAR_COLOR = 0xC00000,
    WHITE = 0xFFFFFF,
    REPAINT_TIMER = 1,
    REPAINT_MS = 100,
    LARGE_STEP_PERCENT = 10
};

// The bar's own state, kept with the bar (GWLP_USERDATA) from its
// subclassing to its removal: the drawing objects live from PROGRESS_INIT
// to PROGRESS_RELEASE, as long as the dialog.
struct ProgressBarState {
    WNDPROC savedProc;          // the static control's procedure before SubclassProgressBar
    int width, height;          // the client area in pixels, the bitmap's size
    HBITMAP bitmap;             // the off-screen picture, or NULL
    HBRUSH fillBrush;           // the part done
    HBRUSH remainderBrush;      // the part to do
    HBRUSH darkFrameBrush;      // the outer frame; the system's, never deleted
    HBRUSH lightFrameBrush;     // the inner frame
    HFONT percentFont;          // the system font scaled to a monitor of another resolution, or NULL
    DWORD lastPaintTick;        // GetTickCount at the last paint
    uint64_t lastPaintPos;      // progressPos at the last paint
    BOOL timerArmed;            // REPAINT_TIMER runs
};

static ProgressBarState *BarState(HWND bar)
{
    return (ProgressBarState *)GetWindowLongPtrA(bar, GWLP_USERDATA);
}

// The off-screen bitmap at the bar's size.
static void MakeBitmap(HWND bar, ProgressBarState *state)
{
    RECT r;
    GetClientRect(bar, &r);
    state->width = r.right;
    state->height = r.bottom;
    state->bitmap = NULL;
    HDC dc = GetDC(bar);
    if (dc) {
        state->bitmap = CreateCompatibleBitmap(dc, state->width, state->height);
        ReleaseDC(bar, dc);
    }
}

static void InitProgress(HWND bar, ProgressBarState *state)
{
    sfx.progressPos = 0;
    state->fillBrush = CreateSolidBrush(BAR_COLOR);
    state->remainderBrush = CreateSolidBrush(WHITE);
    state->darkFrameBrush = GetSysColorBrush(COLOR_3DDKSHADOW);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (light == WHITE)
        light = GetSysColor(COLOR_3DLIGHT);     // a white inner frame would vanish against the white remainder
    state->lightFrameBrush = CreateSolidBrush(light);
    MakeBitmap(bar, state);
    state->timerArmed = FALSE;
    state->lastPaintPos = 0;
    state->lastPaintTick = 0;
}

// The system has resized the bar for a monitor of another resolution: the
// bitmap follows, and the percentage keeps the system font's look at the
// new size (the stock font stays made for the system's resolution).
static void ScaleProgress(HWND bar, ProgressBarState *state, UINT dpi)
{
    if (state->bitmap)
        DeleteObject(state->bitmap);
    MakeBitmap(bar, state);
    if (state->percentFont)
        DeleteObject(state->percentFont);
    state->percentFont = NULL;
    UINT systemDpi = WindowDpi(NULL);
    LOGFONTA lf;
    if (dpi != systemDpi && GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf)) {
        lf.lfHeight = MulDiv(lf.lfHeight, (int)dpi, (int)systemDpi);
        lf.lfWidth = MulDiv(lf.lfWidth, (int)dpi, (int)systemDpi);
        state->percentFont = CreateFontIndirectA(&lf);
    }
    InvalidateRect(bar, NULL, FALSE);
}

static void ReleaseProgress(ProgressBarState *state)
{
    HGDIOBJ objects[] = {state->fillBrush, state->remainderBrush, state->lightFrameBrush, state->bitmap,
                         state->percentFont};
    for (HGDIOBJ object : objects)
        if (object)
            DeleteObject(object);
}

static void RepaintNow(HWND bar)
{
    InvalidateRect(bar, NULL, FALSE);
    UpdateWindow(bar);
}

static void Advance(HWND bar, ProgressBarState *state, uint32_t units)
{
    DWORD now = GetTickCount();
    sfx.progressPos += units;
    int64_t total = (int64_t)sfx.progressTotal;
    BOOL large = sfx.progressPos == sfx.progressTotal ||
                 (total > 0 && ((int64_t)(sfx.progressPos - state->lastPaintPos) * 100) / total > LARGE_STEP_PERCENT);
    if (large || now - state->lastPaintTick > REPAINT_MS) {
        RepaintNow(bar);
    } else if (!state->timerArmed) {
        SetTimer(bar, REPAINT_TIMER, REPAINT_MS, NULL);
        state->timerArmed = TRUE;
    }
}

static void DrawBar(const ProgressBarState *state, HDC dc)
{
    int w = state->width, h = state->height;
    int64_t pos = (int64_t)sfx.progressPos;
    int64_t total = (int64_t)sfx.progressTotal;
    if (total <= 0)
        total = 1;      // the bar is shown only after the entries were counted; never divide by zero
    if (pos > total)
        pos = total;    // an archive whose entries hold more than they claim still shows a full bar
    RECT r = {0, 0, w, h};
    FrameRect(dc, &r, state->darkFrameBrush);
    r = {1, 1, w - 1, h - 1};
    FrameRect(dc, &r, state->lightFrameBrush);
    int fill = 2 + (int)(((int64_t)(w - 4) * pos) / total);
    r = {2, 2, fill, h - 2};
    FillRect(dc, &r, state->fillBrush);
    if (fill < w - 2) {
        r = {fill, 2, w - 2, h - 2};
        FillRect(dc, &r, state->remainderBrush);
    }

    char text[16];
    wsprintfA(text, "%d %%", ((int)((pos * 1000) / total) + 5) / 10);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = state->percentFont ? SelectObject(dc, state->percentFont) : NULL;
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

static void PaintProgress(HWND bar, ProgressBarState *state)
{
    state->lastPaintTick = GetTickCount();
    state->lastPaintPos = sfx.progressPos;
    state->timerArmed = FALSE;
    PAINTSTRUCT ps;
    HDC paint = BeginPaint(bar, &ps);
    HDC memory = state->bitmap ? CreateCompatibleDC(paint) : NULL;
    HGDIOBJ previous = memory ? SelectObject(memory, state->bitmap) : NULL;
    if (state->fillBrush && state->remainderBrush && state->darkFrameBrush && state->lightFrameBrush)
        DrawBar(state, memory ? memory : paint);
    if (memory) {
        BitBlt(paint, 0, 0, state->width, state->height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(bar, &ps);
}

static LRESULT CALLBACK ProgressWndProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    ProgressBarState *state = BarState(bar);
    switch (message) {
    case WM_PAINT:
        PaintProgress(bar, state);
        return 0;
    case WM_TIMER:
        if (wParam == REPAINT_TIMER) {
            KillTimer(bar, REPAINT_TIMER);
            RepaintNow(bar);
        }
        return 0;
    case PROGRESS_ADVANCE:
        Advance(bar, state, (uint32_t)wParam);
        return 0;
    case PROGRESS_SETPOS:
        sfx.progressPos = *(const uint64_t *)lParam;
        RepaintNow(bar);
        return 0;
    case PROGRESS_INIT:
        InitProgress(bar, state);
        return 0;
    case PROGRESS_DPI:
        ScaleProgress(bar, state, (UINT)wParam);
        return 0;
    case PROGRESS_RELEASE:
        ReleaseProgress(state);
        break;
    }
    return CallWindowProcA(state->savedProc, bar, message, wParam, lParam);
}

// Without its state the bar stays the plain frame of the template.
void SubclassProgressBar(HWND bar)
{
    ProgressBarState *state = (ProgressBarState *)PortAlloc(sizeof *state);
    if (!state)
        return;
    ZeroBytes(state, sizeof *state);
    SetWindowLongPtrA(bar, GWLP_USERDATA, (LONG_PTR)state);
    state->savedProc = (WNDPROC)SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)ProgressWndProc);
}

// Once, as the dialog goes: the old procedure is back before the state is
// freed, so nothing reads the state again.
void UnsubclassProgressBar(HWND bar)
{
    ProgressBarState *state = BarState(bar);
    if (!state)
        return;
    SendMessageA(bar, PROGRESS_RELEASE, 0, 0);
    SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)state->savedProc);
    PortFree(state);
}
