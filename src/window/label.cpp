// LabelWndProc: static controls that show paths are drawn on one line and
// shortened in the middle, so a long path keeps its file name readable; the
// main dialog's link label is drawn underlined in blue and opens its text.
// All labels are static controls of one system class, so one saved window
// procedure serves them all.  On the NT family the labels are Unicode windows
// and draw their text in UTF-16, so a name the ANSI code page cannot hold
// still reads as itself.  A name's text passes through UTF-16 on every
// system, where characters that would hide or reorder it become '?'
// (util/visible.h): also those an ANSI code page holds (1255 and 1256 have
// U+200E and U+200F, 1256 also U+200C and U+200D).
#include "window/window.h"
#include "base/state.h"
#include "base/syslib.h"
#include "port/port.h"
#include "resource.h"
#include "util/bytes.h"
#include "util/visible.h"

enum {
    LABEL_TEXT_SIZE = 260,
    LINK_COLOR = 0xC00000,
    LINK_FORMAT = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX,
    PATH_FORMAT = DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS
};

// Windows 95/98/Me have only stubs of the wide window calls.
static BOOL LabelsAreWide(void)
{
    return sfx.osKind != OS_WINDOWS_9X;
}

static LRESULT CALLBACK LabelWndProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam);

void SubclassLabel(HWND label)
{
    // Installed through the wide call, the procedure makes the control a
    // Unicode window: wide text set on it then reaches the control whole.
    if (LabelsAreWide())
        sfx.labelSavedProc = (WNDPROC)SetWindowLongPtrW(label, GWLP_WNDPROC, (LONG_PTR)LabelWndProc);
    else
        sfx.labelSavedProc = (WNDPROC)SetWindowLongPtrA(label, GWLP_WNDPROC, (LONG_PTR)LabelWndProc);
}

void UnsubclassLabel(HWND label)
{
    if (LabelsAreWide())
        SetWindowLongPtrW(label, GWLP_WNDPROC, (LONG_PTR)sfx.labelSavedProc);
    else
        SetWindowLongPtrA(label, GWLP_WNDPROC, (LONG_PTR)sfx.labelSavedProc);
}

WCHAR *ShownText(const char *text, const WCHAR *wideText)
{
    if (!text && !wideText)
        text = "";
    int units = wideText ? lstrlenW(wideText) + 1 : MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    WCHAR *shown = (WCHAR *)PortAlloc((units > 0 ? units : 1) * sizeof(WCHAR));
    if (!shown)
        return NULL;
    if (wideText)
        MoveBytes(shown, wideText, units * sizeof(WCHAR));     // lstrcpyW is a stub on Windows 95/98/Me
    else if (units <= 0 || MultiByteToWideChar(CP_ACP, 0, text, -1, shown, units) <= 0)
        units = 1;
    uint32_t length = MaskHiddenCharacters((uint16_t *)shown, (uint32_t)(units - 1));
    shown[length] = 0;
    return shown;
}

// Windows 95/98/Me draw the masked text in the code page again; the masks
// are '?', which every code page holds.
static void SetAnsiLabelText(HWND label, const WCHAR *shown)
{
    int size = WideCharToMultiByte(CP_ACP, 0, shown, -1, NULL, 0, NULL, NULL);
    char *ansi = (char *)PortAlloc(size > 0 ? size : 1);
    if (!ansi) {
        SetWindowTextA(label, "");
        return;
    }
    if (size <= 0 || WideCharToMultiByte(CP_ACP, 0, shown, -1, ansi, size, NULL, NULL) <= 0)
        ansi[0] = 0;
    SetWindowTextA(label, ansi);
    PortFree(ansi);
}

// Every label that shows a name gets its text here, so the masking of
// hidden characters cannot be missed by a new caller.  Out of memory, the
// label stays empty rather than show a name unmasked.
void SetLabelText(HWND label, const char *text, const WCHAR *wideText)
{
    WCHAR *shown = ShownText(text, wideText);
    if (!shown)
        SetWindowTextA(label, "");
    else if (LabelsAreWide())
        SetWindowTextW(label, shown);
    else
        SetAnsiLabelText(label, shown);
    PortFree(shown);
}

static void DrawLabelText(HWND label, HDC dc, RECT *client, UINT format)
{
    if (LabelsAreWide()) {
        WCHAR text[LABEL_TEXT_SIZE];
        int length = GetWindowTextW(label, text, LABEL_TEXT_SIZE);
        DrawTextW(dc, text, length, client, format);
    } else {
        char text[LABEL_TEXT_SIZE];
        int length = GetWindowTextA(label, text, LABEL_TEXT_SIZE);
        DrawTextA(dc, text, length, client, format);
    }
}

static void PaintLabel(HWND label)
{
    RECT client;
    PAINTSTRUCT ps;
    GetClientRect(label, &client);
    HDC dc = BeginPaint(label, &ps);

    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (face) {
        FillRect(dc, &client, face);
        DeleteObject(face);
    }

    HFONT font = (HFONT)SendMessageA(label, WM_GETFONT, 0, 0);
    HFONT linkFont = NULL;
    COLORREF color = GetSysColor(COLOR_BTNTEXT);
    UINT format = PATH_FORMAT;
    if (label == sfx.linkLabel) {
        LOGFONTA lf;
        if (GetObjectA(font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT), sizeof lf, &lf)) {
            lf.lfUnderline = 1;
            linkFont = CreateFontIndirectA(&lf);
        }
        color = LINK_COLOR;
        format = LINK_FORMAT;
    }

    HGDIOBJ oldFont = SelectObject(dc, linkFont ? linkFont : font);
    SetTextColor(dc, color);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawLabelText(label, dc, &client, format);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    if (linkFont)
        DeleteObject(linkFont);
    EndPaint(label, &ps);
}

static LRESULT CALLBACK LabelWndProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        PaintLabel(label);
        return 0;
    case WM_SETCURSOR:
        if (label != sfx.linkLabel || !IsWindowVisible(label))
            break;
        SetCursor(LoadCursorA(sfx.instance, MAKEINTRESOURCEA(IDR_HAND)));
        return 0;
    case WM_LBUTTONDOWN: {
        // Only the link label takes the mouse; a path label, whose text can
        // come from the archive, is never opened.
        if (label != sfx.linkLabel || !IsWindowVisible(label))
            break;
        char text[LABEL_TEXT_SIZE];
        GetWindowTextA(label, text, LABEL_TEXT_SIZE);
        ShellOpenSys(text);
        break;
    }
    }
    if (LabelsAreWide())
        return CallWindowProcW(sfx.labelSavedProc, label, message, wParam, lParam);
    return CallWindowProcA(sfx.labelSavedProc, label, message, wParam, lParam);
}
