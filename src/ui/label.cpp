// LabelWndProc: static controls that show paths are drawn on one line and
// shortened in the middle, so a long path keeps its file name readable; the
// main dialog's link label is drawn underlined in blue and opens its text.
// All labels are static controls of one system class, so one saved window
// procedure serves them all.
#include "ui/ui.h"
#include "app/state.h"
#include "app/syslib.h"
#include "resource.h"

enum {
    LABEL_TEXT_SIZE = 260,
    LINK_COLOR = 0xC00000,
    LINK_FORMAT = DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX,
    PATH_FORMAT = DT_LEFT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS
};

static LRESULT CALLBACK LabelWndProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam);

void SubclassLabel(HWND label)
{
    sfx.labelSavedProc = (WNDPROC)SetWindowLongPtrA(label, GWLP_WNDPROC, (LONG_PTR)LabelWndProc);
}

void UnsubclassLabel(HWND label)
{
    SetWindowLongPtrA(label, GWLP_WNDPROC, (LONG_PTR)sfx.labelSavedProc);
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
    char text[LABEL_TEXT_SIZE];
    int length = GetWindowTextA(label, text, LABEL_TEXT_SIZE);
    DrawTextA(dc, text, length, &client, format);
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
    return CallWindowProcA(sfx.labelSavedProc, label, message, wParam, lParam);
}
