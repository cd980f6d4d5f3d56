// Finding and describing the windows of the program under test.  The
// tests assert on what a user would see, so the dump reports what the
// window manager knows (visibility, enabled state, styles, rectangles, the
// default button and the focus) rather than anything the stub says itself.
#include "driver.h"

#include <tlhelp32.h>

#include <algorithm>

// Time allowed for a cross-process WM_GETTEXT or DM_GETDEFID; a hung program
// gives an empty answer instead of a hung driver.  Generous, because in the
// emulated guest on a busy machine a healthy thread can take seconds.  (Without
// SMTO_ABORTIFHUNG, runs in the guest ended on their own while the driver
// waited for an answer.)
static const UINT DRIVER_SEND_TIMEOUT = 10000;

std::vector<DWORD> CollectProcessTree(DWORD rootPid)
{
    std::vector<DWORD> pids{rootPid};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return pids;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        all.push_back(entry);
    CloseHandle(snapshot);
    // Parents come first in the list we build, so one pass per generation.
    for (size_t done = 0; done < pids.size(); ++done)
        for (const PROCESSENTRY32W &p : all)
            if (p.th32ParentProcessID == pids[done] && p.th32ProcessID != pids[done] &&
                std::find(pids.begin(), pids.end(), p.th32ProcessID) == pids.end())
                pids.push_back(p.th32ProcessID);
    return pids;
}

struct WindowSearch {
    const std::vector<DWORD> *pids;  // processes whose windows count
    bool includeHidden;              // also invisible windows
    std::vector<HWND> found;         // topmost first
};

static BOOL CALLBACK CollectTopWindow(HWND window, LPARAM param)
{
    WindowSearch *search = (WindowSearch *)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (std::find(search->pids->begin(), search->pids->end(), pid) == search->pids->end())
        return TRUE;
    if (search->includeHidden || IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> ListTopWindows(const std::vector<DWORD> &pids, bool includeHidden)
{
    WindowSearch search{&pids, includeHidden, {}};
    EnumWindows(CollectTopWindow, (LPARAM)&search);
    return search.found;
}

HWND FindActiveWindow(const std::vector<DWORD> &pids)
{
    for (HWND window : ListTopWindows(pids, false))
        if (IsWindowEnabled(window))
            return window;
    return nullptr;
}

static int ControlId(HWND control)
{
    return (int)(GetWindowLongPtrW(control, GWLP_ID) & 0xFFFF);
}

HWND FindControl(HWND window, int id)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlId(child) == (id & 0xFFFF))
            return child;
    return nullptr;
}

std::wstring ReadWindowText(HWND window)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, DRIVER_SEND_TIMEOUT, &length)) {
        // The owning thread does not answer (it may be suspended); the
        // caption the system keeps is still worth reporting.
        wchar_t caption[512];
        int got = GetWindowTextW(window, caption, 512);
        return std::wstring(caption, got > 0 ? got : 0);
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, (LPARAM)&text[0], SMTO_ABORTIFHUNG,
                             DRIVER_SEND_TIMEOUT, &got))
        got = 0;
    text.resize(std::min<size_t>(got, length));
    return text;
}

static std::wstring ReadClassName(HWND window)
{
    wchar_t name[256];
    int got = GetClassNameW(window, name, 256);
    return std::wstring(name, got > 0 ? got : 0);
}

static void WriteRect(JsonWriter &json, HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    JsonKey(json, "rect");
    JsonOpen(json, '[');
    JsonNumber(json, rect.left);
    JsonNumber(json, rect.top);
    JsonNumber(json, rect.right);
    JsonNumber(json, rect.bottom);
    JsonClose(json, ']');
}

// Fields common to top-level windows and controls.
static void WriteCommon(JsonWriter &json, HWND window)
{
    JsonKey(json, "hwnd");
    JsonHandle(json, window);
    JsonKey(json, "class");
    JsonString(json, ReadClassName(window));
    JsonKey(json, "text");
    JsonString(json, ReadWindowText(window));
    JsonKey(json, "visible");
    JsonBool(json, IsWindowVisible(window) != FALSE);
    JsonKey(json, "enabled");
    JsonBool(json, IsWindowEnabled(window) != FALSE);
    JsonKey(json, "style");
    JsonNumber(json, (long long)(DWORD)GetWindowLongW(window, GWL_STYLE));
    JsonKey(json, "exStyle");
    JsonNumber(json, (long long)(DWORD)GetWindowLongW(window, GWL_EXSTYLE));
    WriteRect(json, window);
}

static void WriteControl(JsonWriter &json, HWND control)
{
    JsonOpen(json, '{');
    JsonKey(json, "id");
    JsonNumber(json, ControlId(control));
    WriteCommon(json, control);
    if ((GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(control) &&
        ReadClassName(control) == L"Static") {
        const char *icon = IdentifyIcon(control);
        JsonKey(json, "icon");
        if (icon)
            JsonAscii(json, icon);
        else
            JsonNull(json);
    }
    JsonClose(json, '}');
}

// Identifier of the dialog's default push button, or -1 (DM_GETDEFID is
// answered only by dialogs; message boxes are dialogs too).
static int DefaultButtonId(HWND window)
{
    DWORD_PTR answer = 0;
    if (ReadClassName(window) != L"#32770")
        return -1;
    if (!SendMessageTimeoutW(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, DRIVER_SEND_TIMEOUT, &answer))
        return -1;
    if (HIWORD(answer) != DC_HASDEFID)
        return -1;
    return LOWORD(answer);
}

// The control of `window` that has the keyboard focus, or null.
static HWND FocusedControl(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) || !info.hwndFocus)
        return nullptr;
    if (!IsChild(window, info.hwndFocus))
        return nullptr;
    HWND control = info.hwndFocus;
    while (GetParent(control) != window)
        control = GetParent(control);
    return control;
}

void WriteWindow(JsonWriter &json, HWND window)
{
    JsonOpen(json, '{');
    WriteCommon(json, window);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    JsonKey(json, "pid");
    JsonNumber(json, pid);
    JsonKey(json, "owner");
    JsonHandle(json, GetWindow(window, GW_OWNER));
    JsonKey(json, "foreground");
    JsonBool(json, GetForegroundWindow() == window);
    JsonKey(json, "defId");
    JsonNumber(json, DefaultButtonId(window));
    JsonKey(json, "focusId");
    HWND focus = FocusedControl(window);
    if (focus)
        JsonNumber(json, ControlId(focus));
    else
        JsonNull(json);
    JsonKey(json, "controls");
    JsonOpen(json, '[');
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        WriteControl(json, child);
    JsonClose(json, ']');
    JsonClose(json, '}');
}

static int CountControls(HWND window)
{
    int count = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

bool WindowSettled(HWND window)
{
    if (!IsWindowVisible(window) || !IsWindowEnabled(window))
        return false;
    int count = CountControls(window);
    std::wstring caption = ReadWindowText(window);
    if (count == 0)
        return false;
    Sleep(30);
    return IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window) &&
           CountControls(window) == count && ReadWindowText(window) == caption;
}
