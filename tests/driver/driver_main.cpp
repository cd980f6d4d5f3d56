// sfxdriver: starts one program under test and operates its windows on
// behalf of the Python harness, one command line in, one JSON line out.
// Everything that must happen inside Wine (CreateProcess with an exact
// command line, reading texts of another process, posting clicks and keys,
// waiting for the exit code) lives here; all judgement stays in Python.
//
// Commands (handles are written as the dump gives them, "0x..."):
//   cwd DIR               working directory for the next start
//   app PATH              application name for the next start (else taken
//                         from the command line, as the shell would)
//   setenv NAME[=VALUE]   set, or without '=' remove, a variable the
//                         program will inherit
//   start CMDLINE         start the program with exactly this command line
//   dump [all]            its visible (or all) top-level windows, with controls
//   wait MS [skip=H,H..] [CAPTION]
//                         wait for a settled, visible, enabled top-level
//                         window (not one of the skipped handles) whose
//                         caption contains CAPTION; answers it
//   gone MS HWND          wait until the window is destroyed or hidden
//   click ID [HWND]       click control ID of the active (or given) window
//   command ID [HWND]     post WM_COMMAND ID to the active (or given) window
//   key VK [HWND]         press a key (number, or escape/enter/tab/space)
//   settext ID TEXT       set the text of control ID (\n \t \\ escapes)
//   close [HWND]          the close box (WM_SYSCOMMAND SC_CLOSE)
//   exit MS [nowindow]    wait for the program's end: its exit code; after
//                         MS it is killed and the answer is a timeout; with
//                         nowindow a window of the program fails at once
//                         (answer "window", then the program is killed)
//   kill                  end the program now
//   shot X Y W H PATH     write that rectangle of the screen to PATH (BMP)
//   move HWND X Y         move a top-level window (to look at what it covers)
//   dpi HWND DPI          post WM_DPICHANGED as a move to a monitor of that
//                         resolution would, without the suggested rectangle
//                         (a pointer does not cross processes)
//   hold PATH             open the file PATH and keep it open, shared with
//                         nobody, as a program that has it in use does
//   release               close every file hold opened
//   reset                 end the program if running, forget cwd and app,
//                         put back every variable setenv changed and release
//                         held files, so the next case starts as with a new
//                         driver
//   quit                  end the program if running, then the driver
// Every answer has "ok"; a failure has "error" and, where it helps to
// understand a failing test, the windows at that moment.
#include "driver.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// How often waiting commands look again.
static const DWORD DRIVER_POLL_MS = 25;

// The program under test and the settings for its start.
struct DriverState {
    PROCESS_INFORMATION child;  // valid while `started`
    bool started;               // a program was started and not yet reaped
    std::wstring nextCwd;       // working directory for the next start
    std::wstring nextApp;       // application name for the next start
    std::vector<std::pair<std::wstring, std::wstring>> changedVariables;  // name, value before (empty: unset)
    std::vector<bool> variableExisted;  // per changed variable: it was set before
    std::vector<HANDLE> held;   // files opened by hold
};

static DriverState state;

// ---- small parsing helpers --------------------------------------------------

static std::string NextWord(const char *&cursor)
{
    while (*cursor == ' ')
        ++cursor;
    const char *start = cursor;
    while (*cursor && *cursor != ' ')
        ++cursor;
    std::string word(start, cursor);
    while (*cursor == ' ')
        ++cursor;
    return word;
}

static HWND ParseHandle(const std::string &word)
{
    return (HWND)(ULONG_PTR)strtoull(word.c_str(), nullptr, 0);
}

static std::string Unescape(const char *text)
{
    std::string out;
    for (; *text; ++text) {
        if (*text == '\\' && text[1]) {
            ++text;
            out += *text == 'n' ? '\n' : *text == 't' ? '\t' : *text == 'r' ? '\r' : *text;
        } else {
            out += *text;
        }
    }
    return out;
}

static int ParseKey(const std::string &word)
{
    if (word == "escape" || word == "esc")
        return VK_ESCAPE;
    if (word == "enter" || word == "return")
        return VK_RETURN;
    if (word == "tab")
        return VK_TAB;
    if (word == "space")
        return VK_SPACE;
    return (int)strtol(word.c_str(), nullptr, 0);
}

// ---- answers ----------------------------------------------------------------

static void Send(JsonWriter &json)
{
    json.text += '\n';
    fwrite(json.text.data(), 1, json.text.size(), stdout);
    fflush(stdout);
}

static void AnswerOk()
{
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, true);
    JsonClose(json, '}');
    Send(json);
}

static bool ChildRunning()
{
    return state.started && WaitForSingleObject(state.child.hProcess, 0) == WAIT_TIMEOUT;
}

static std::vector<DWORD> ChildTree()
{
    if (!state.started)
        return {};
    return CollectProcessTree(state.child.dwProcessId);
}

static void WriteWindowList(JsonWriter &json, bool includeHidden)
{
    JsonKey(json, "windows");
    JsonOpen(json, '[');
    for (HWND window : ListTopWindows(ChildTree(), includeHidden))
        WriteWindow(json, window);
    JsonClose(json, ']');
}

// A failure answer; with `withWindows` the current windows are attached.
static void AnswerError(const char *error, bool withWindows)
{
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, false);
    JsonKey(json, "error");
    JsonAscii(json, error);
    if (withWindows)
        WriteWindowList(json, false);
    JsonClose(json, '}');
    Send(json);
}

static void AnswerExitCode(const char *error)
{
    DWORD code = 0;
    GetExitCodeProcess(state.child.hProcess, &code);
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, error == nullptr);
    if (error) {
        JsonKey(json, "error");
        JsonAscii(json, error);
    }
    JsonKey(json, "exitCode");
    JsonNumber(json, (long long)code);
    JsonClose(json, '}');
    Send(json);
}

// ---- the program under test -------------------------------------------------

static void ReapChild()
{
    if (!state.started)
        return;
    CloseHandle(state.child.hThread);
    CloseHandle(state.child.hProcess);
    state.started = false;
}

static void KillChild()
{
    if (ChildRunning()) {
        TerminateProcess(state.child.hProcess, 255);
        WaitForSingleObject(state.child.hProcess, 5000);
    }
}

static void CommandStart(const char *rest)
{
    if (ChildRunning()) {
        AnswerError("a program is already running", false);
        return;
    }
    ReapChild();
    std::wstring commandLine = Utf8ToWide(rest);
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const wchar_t *app = state.nextApp.empty() ? nullptr : state.nextApp.c_str();
    const wchar_t *cwd = state.nextCwd.empty() ? nullptr : state.nextCwd.c_str();
    // Detached: a console program started by the stub (a launched command)
    // must not inherit our stdout and write into the answers.
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR right after
    // the file was written; a moment later the same start succeeds.
    BOOL created = FALSE;
    for (int attempt = 0; attempt < 5 && !created; attempt++) {
        if (attempt)
            Sleep(200);
        created = CreateProcessW(app, &commandLine[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, cwd,
                                 &startup, &state.child);
        if (!created && GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    state.nextApp.clear();
    state.nextCwd.clear();
    if (!created) {
        char error[64];
        snprintf(error, sizeof error, "CreateProcess failed with %lu", GetLastError());
        AnswerError(error, false);
        return;
    }
    state.started = true;
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, true);
    JsonKey(json, "pid");
    JsonNumber(json, state.child.dwProcessId);
    JsonClose(json, '}');
    Send(json);
}

// Keeps a variable's first value, for reset.
static void RememberVariable(const std::wstring &name)
{
    for (const auto &changed : state.changedVariables)
        if (lstrcmpiW(changed.first.c_str(), name.c_str()) == 0)
            return;
    DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    std::wstring value(size, L'\0');
    if (size)
        value.resize(GetEnvironmentVariableW(name.c_str(), &value[0], size));
    state.changedVariables.emplace_back(name, value);
    state.variableExisted.push_back(size != 0);
}

static void CommandHold(const char *rest)
{
    HANDLE file = CreateFileW(Utf8ToWide(rest).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        char error[64];
        snprintf(error, sizeof error, "CreateFile failed with %lu", GetLastError());
        AnswerError(error, false);
        return;
    }
    state.held.push_back(file);
    AnswerOk();
}

static void ReleaseHeld()
{
    for (HANDLE file : state.held)
        CloseHandle(file);
    state.held.clear();
}

static void CommandReset()
{
    ReleaseHeld();
    KillChild();
    ReapChild();
    state.nextApp.clear();
    state.nextCwd.clear();
    for (size_t i = 0; i < state.changedVariables.size(); i++)
        SetEnvironmentVariableW(state.changedVariables[i].first.c_str(),
                                state.variableExisted[i] ? state.changedVariables[i].second.c_str() : nullptr);
    state.changedVariables.clear();
    state.variableExisted.clear();
    AnswerOk();
}

static void CommandSetEnv(const char *rest)
{
    const char *equals = strchr(rest, '=');
    std::wstring name = Utf8ToWide(equals ? std::string(rest, equals) : std::string(rest));
    RememberVariable(name);
    if (equals)
        SetEnvironmentVariableW(name.c_str(), Utf8ToWide(equals + 1).c_str());
    else
        SetEnvironmentVariableW(name.c_str(), nullptr);
    AnswerOk();
}

static void CommandExit(const char *rest)
{
    if (!state.started) {
        AnswerError("no program started", false);
        return;
    }
    DWORD timeout = (DWORD)strtoul(NextWord(rest).c_str(), nullptr, 0);
    bool noWindow = strcmp(rest, "nowindow") == 0;
    DWORD begin = GetTickCount();
    for (;;) {
        DWORD slice = noWindow ? DRIVER_POLL_MS : timeout;
        if (WaitForSingleObject(state.child.hProcess, slice) != WAIT_TIMEOUT) {
            AnswerExitCode(nullptr);
            return;
        }
        if (noWindow && FindActiveWindow(ChildTree())) {
            AnswerError("window", true);
            KillChild();
            return;
        }
        if (GetTickCount() - begin >= timeout) {
            AnswerError("timeout", true);
            KillChild();
            return;
        }
    }
}

// ---- windows ----------------------------------------------------------------

static bool Skipped(HWND window, const std::vector<HWND> &skip)
{
    for (HWND s : skip)
        if (s == window)
            return true;
    return false;
}

static std::vector<HWND> ParseSkipList(const std::string &word)
{
    std::vector<HWND> skip;
    const char *p = word.c_str() + 5;  // past "skip="
    while (*p) {
        char *end = nullptr;
        skip.push_back((HWND)(ULONG_PTR)strtoull(p, &end, 0));
        if (end == p)
            break;
        p = *end == ',' ? end + 1 : end;
    }
    return skip;
}

static HWND FindWaitedWindow(const std::wstring &caption, const std::vector<HWND> &skip)
{
    for (HWND window : ListTopWindows(ChildTree(), false)) {
        if (Skipped(window, skip) || !IsWindowEnabled(window))
            continue;
        if (!caption.empty() && ReadWindowText(window).find(caption) == std::wstring::npos)
            continue;
        if (WindowSettled(window))
            return window;
    }
    return nullptr;
}

static void CommandWait(const char *rest)
{
    DWORD timeout = (DWORD)strtoul(NextWord(rest).c_str(), nullptr, 0);
    std::vector<HWND> skip;
    if (strncmp(rest, "skip=", 5) == 0)
        skip = ParseSkipList(NextWord(rest));
    std::wstring caption = Utf8ToWide(rest);
    DWORD begin = GetTickCount();
    for (;;) {
        HWND window = FindWaitedWindow(caption, skip);
        if (window) {
            JsonWriter json;
            JsonOpen(json, '{');
            JsonKey(json, "ok");
            JsonBool(json, true);
            JsonKey(json, "window");
            WriteWindow(json, window);
            JsonClose(json, '}');
            Send(json);
            return;
        }
        if (!ChildRunning()) {
            AnswerExitCode("exited");
            return;
        }
        if (GetTickCount() - begin >= timeout) {
            AnswerError("timeout", true);
            return;
        }
        Sleep(DRIVER_POLL_MS);
    }
}

static void CommandGone(const char *rest)
{
    DWORD timeout = (DWORD)strtoul(NextWord(rest).c_str(), nullptr, 0);
    HWND window = ParseHandle(NextWord(rest));
    DWORD begin = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - begin >= timeout) {
            AnswerError("timeout", true);
            return;
        }
        Sleep(DRIVER_POLL_MS);
    }
    AnswerOk();
}

static void CommandDump(const char *rest)
{
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, true);
    JsonKey(json, "running");
    JsonBool(json, ChildRunning());
    WriteWindowList(json, strcmp(rest, "all") == 0);
    JsonClose(json, '}');
    Send(json);
}

// The window a command acts on: the given handle, else the active one.
static HWND TargetWindow(const std::string &word)
{
    if (!word.empty())
        return ParseHandle(word);
    return FindActiveWindow(ChildTree());
}

// Finds control `id` of the target and checks that a user could reach it.
static HWND ReachableControl(HWND window, int id)
{
    if (!window || !IsWindow(window)) {
        AnswerError("no window", true);
        return nullptr;
    }
    HWND control = FindControl(window, id);
    if (!control)
        AnswerError("no such control", true);
    else if (!IsWindowVisible(control))
        AnswerError("control hidden", true);
    else if (!IsWindowEnabled(control))
        AnswerError("control disabled", true);
    else
        return control;
    return nullptr;
}

static bool IsPushLikeButton(HWND control)
{
    wchar_t name[32];
    GetClassNameW(control, name, 32);
    return lstrcmpiW(name, L"Button") == 0;
}

// Everything is posted, never sent: a click that opens a modal box must
// not block the driver until that box is answered.
static void CommandClick(const char *rest)
{
    int id = (int)strtol(NextWord(rest).c_str(), nullptr, 0);
    HWND window = TargetWindow(NextWord(rest));
    HWND control = ReachableControl(window, id);
    if (!control)
        return;
    if (IsPushLikeButton(control))
        PostMessageW(control, BM_CLICK, 0, 0);
    else
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)control);
    AnswerOk();
}

static void CommandCommand(const char *rest)
{
    int id = (int)strtol(NextWord(rest).c_str(), nullptr, 0);
    HWND window = TargetWindow(NextWord(rest));
    if (!window) {
        AnswerError("no window", true);
        return;
    }
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)FindControl(window, id));
    AnswerOk();
}

// The dialog manager reads keys from the focused control's queue, so the
// key goes there (or to the window itself when nothing has the focus).
static void CommandKey(const char *rest)
{
    int key = ParseKey(NextWord(rest));
    HWND window = TargetWindow(NextWord(rest));
    if (!window) {
        AnswerError("no window", true);
        return;
    }
    HWND target = window;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus &&
        IsChild(window, info.hwndFocus))
        target = info.hwndFocus;
    UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(target, WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageW(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    AnswerOk();
}

static void CommandSetText(const char *rest)
{
    int id = (int)strtol(NextWord(rest).c_str(), nullptr, 0);
    HWND window = FindActiveWindow(ChildTree());
    HWND control = ReachableControl(window, id);
    if (!control)
        return;
    std::wstring text = Utf8ToWide(Unescape(rest));
    DWORD_PTR result = 0;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 10000, &result);
    AnswerOk();
}

static void CommandClose(const char *rest)
{
    HWND window = TargetWindow(NextWord(rest));
    if (!window) {
        AnswerError("no window", true);
        return;
    }
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    AnswerOk();
}

static void CommandShot(const char *rest)
{
    int left = atoi(NextWord(rest).c_str());
    int top = atoi(NextWord(rest).c_str());
    int width = atoi(NextWord(rest).c_str());
    int height = atoi(NextWord(rest).c_str());
    if (WriteScreenBitmap(Utf8ToWide(rest), left, top, width, height))
        AnswerOk();
    else
        AnswerError("no picture", false);
}

static void CommandMove(const char *rest)
{
    HWND window = ParseHandle(NextWord(rest));
    int left = atoi(NextWord(rest).c_str());
    int top = atoi(NextWord(rest).c_str());
    if (!IsWindow(window) || !SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
        AnswerError("no window", true);
        return;
    }
    AnswerOk();
}

static void CommandDpi(const char *rest)
{
    HWND window = ParseHandle(NextWord(rest));
    WORD dpi = (WORD)atoi(NextWord(rest).c_str());
    if (!IsWindow(window) || !PostMessageW(window, 0x02E0, MAKEWPARAM(dpi, dpi), 0)) {
        AnswerError("no window", true);
        return;
    }
    AnswerOk();
}

// The Windows family the system claims to be (Wine claims what its prefix is
// set to): 1 for Windows 95/98/Me, 2 for the NT family.
static void CommandVersion()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    JsonWriter json;
    JsonOpen(json, '{');
    JsonKey(json, "ok");
    JsonBool(json, true);
    JsonKey(json, "platform");
    JsonNumber(json, (long long)info.dwPlatformId);
    JsonClose(json, '}');
    Send(json);
}

// ---- command loop -----------------------------------------------------------

static bool RunCommand(const char *line)
{
    const char *rest = line;
    std::string command = NextWord(rest);
    if (command.empty())
        return true;
    if (command == "quit") {
        KillChild();
        AnswerOk();
        return false;
    }
    if (command == "cwd") {
        state.nextCwd = Utf8ToWide(rest);
        AnswerOk();
    } else if (command == "app") {
        state.nextApp = Utf8ToWide(rest);
        AnswerOk();
    } else if (command == "setenv") {
        CommandSetEnv(rest);
    } else if (command == "start") {
        CommandStart(rest);
    } else if (command == "dump") {
        CommandDump(rest);
    } else if (command == "wait") {
        CommandWait(rest);
    } else if (command == "gone") {
        CommandGone(rest);
    } else if (command == "click") {
        CommandClick(rest);
    } else if (command == "command") {
        CommandCommand(rest);
    } else if (command == "key") {
        CommandKey(rest);
    } else if (command == "settext") {
        CommandSetText(rest);
    } else if (command == "close") {
        CommandClose(rest);
    } else if (command == "exit") {
        CommandExit(rest);
    } else if (command == "reset") {
        CommandReset();
    } else if (command == "move") {
        CommandMove(rest);
    } else if (command == "dpi") {
        CommandDpi(rest);
    } else if (command == "shot") {
        CommandShot(rest);
    } else if (command == "version") {
        CommandVersion();
    } else if (command == "hold") {
        CommandHold(rest);
    } else if (command == "release") {
        ReleaseHeld();
        AnswerOk();
    } else if (command == "kill") {
        KillChild();
        AnswerOk();
    } else {
        AnswerError("unknown command", false);
    }
    return true;
}

int main()
{
    // Binary streams: no CR LF translation in either direction.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::string line;
    int c;
    for (;;) {
        line.clear();
        while ((c = getchar()) != EOF && c != '\n')
            line += (char)c;
        if (c == EOF && line.empty())
            break;
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!RunCommand(line.c_str()))
            return 0;
        if (c == EOF)
            break;
    }
    // The harness went away: leave no program behind.
    KillChild();
    return 0;
}
