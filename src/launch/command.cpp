// RunCommand: after a complete extraction, the header's command is started
// through the shell: .inf files through the setup library, anything else
// (programs, batch files, documents) with the arguments written after it.
// A file of the target folder that this run did not write is not started
// unasked.  When the files sit in a temporary folder that is to be removed,
// the run waits for the command, and for whatever it started, to end first;
// so it does with /wait, and keeps the command's exit code.
#include "launch/launch.h"
#include "launch/job.h"
#include "launch/program.h"
#include "archive/archive.h"
#include "archive/sfxheader.h"
#include "base/fspath.h"
#include "base/state.h"
#include "base/syslib.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/report.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "util/tokens.h"
#include "window/window.h"

enum {
    FORM_TEXT_SIZE = 64,        // the fixed text of the .inf and Open With forms
    WAKE_ON_ANY_INPUT = 0xFF,
    JOB_POLL_MS = 250,          // between looks at the job once the command itself has ended
    QUESTION_SIZE = 512         // message 62 with a path
};

static const char SESSION_CLASS[] = "MainWindowWndClass";

static int UnitCount(const WCHAR *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

// Appends `text` to `path` (lstrcatW is a stub on Windows 95/98/Me); the
// caller has made sure of the room.
static void AppendUnits(WCHAR *path, const WCHAR *text)
{
    int length = UnitCount(path);
    MoveBytes(path + length, text, (UnitCount(text) + 1) * sizeof(WCHAR));
}

// The rundll program's full path, into PATH_SIZE units.
static void GetRundllPath(WCHAR *path)
{
    DWORD length = FsQueryFolder(FS_WINDOWS_FOLDER, path);
    if (length == 0 || length >= PATH_SIZE)
        path[0] = 0;
    WCHAR *end = AppendBackslash(path);
    const WCHAR *name = sfx.osKind != OS_WINDOWS_9X ? L"System32\\rundll32.exe" : L"rundll.exe";
    if (end - path + UnitCount(name) < PATH_SIZE)
        AppendUnits(end, name);
}

// ".inf", in any case.
static BOOL IsInfFile(const WCHAR *path)
{
    int length = UnitCount(path);
    const char *inf = ".inf";
    if (length < 4)
        return FALSE;
    for (int i = 0; i < 4; i++) {
        WCHAR unit = path[length - 4 + i];
        if ((unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit) != inf[i])
            return FALSE;
    }
    return TRUE;
}

// The file to run and its parameters.  Only the setup library's form has no
// room for arguments (sfxpack refuses such a command); programs, batch files
// and documents get them, documents as the shell's parameters.
// `parameters` has room for the arguments or for a path in either form.
static void ChooseProgramAndParameters(WCHAR *path, const char *args, WCHAR *parameters, int size)
{
    parameters[0] = 0;
    if (IsInfFile(path)) {
        AppendUnits(parameters, sfx.osKind != OS_WINDOWS_9X ? L"setupapi" : L"setupx.dll");
        AppendUnits(parameters, L",InstallHinfSection DefaultInstall 132 ");
        AppendUnits(parameters, path);
        GetRundllPath(path);
    } else if (MultiByteToWideChar(CP_ACP, 0, args, -1, parameters, size) <= 0) {
        parameters[0] = 0;
    }
}

// Waits for the command, and then for what it started (an installer that
// hands over to a child and ends, a batch file's `start`), while a hidden
// window watches for the end of the Windows session; sent messages reach it
// during PeekMessageA.  Without a job only the command itself is waited for.
static int WaitForCommand(HANDLE *process, HANDLE job)
{
    WNDCLASSA windowClass;
    ZeroBytes(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = SessionWndProc;
    windowClass.hInstance = sfx.instance;
    windowClass.hbrBackground = (HBRUSH)(COLOR_BACKGROUND + 1);   // never shown: the window stays hidden
    windowClass.lpszClassName = SESSION_CLASS;
    RegisterClassA(&windowClass);
    sfx.launchedJob = job;
    HWND window = CreateWindowExA(0, SESSION_CLASS, "", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, NULL, NULL, sfx.instance, process);
    int result = 0;
    DWORD handles = 1;      // the process until it has ended; then only the job, looked at now and then
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(handles, process, FALSE, handles ? INFINITE : (DWORD)JOB_POLL_MS,
                                                WAKE_ON_ANY_INPUT);
        if (woken == WAIT_OBJECT_0 + handles) {
            MSG message;
            PeekMessageA(&message, NULL, 0, 0, PM_REMOVE);
            if (handles)
                continue;
        } else if (woken == WAIT_FAILED) {
            result = ReportStop(MSG_WAIT_PROCESS, GetLastError());
            break;
        }
        if (!job || !JobHasProcesses(job))
            break;
        handles = 0;
    }
    // The window must not outlive the handles it points to.
    if (window)
        DestroyWindow(window);
    sfx.launchedProcess = NULL;
    sfx.launchedJob = NULL;
    return result;
}

// The command's own exit code, once it (and what it started) ended.
static void KeepExitCode(HANDLE process)
{
    DWORD code;
    if (process && GetExitCodeProcess(process, &code)) {
        sfx.commandExitCode = code;
        sfx.commandEnded = TRUE;
        LogFormat("command ended: exit code %lu", (unsigned long)code);
    }
}

// Starts the command, offering Open With for a document nothing opens (not
// in a quiet run: it is a window), and waits for it when the folder it runs
// in is to be removed, or when its exit code is to be the run's.
// `expandNames`: environment references in the path are expanded; not for a
// path that was checked as it stands.
static int Execute(WCHAR *path, WCHAR *parameters, BOOL expandNames)
{
    SHELLEXECUTEINFOW execute;
    ZeroBytes(&execute, sizeof execute);
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | (expandNames ? SEE_MASK_DOENVSUBST : 0);
    execute.lpFile = path;
    execute.lpParameters = parameters;
    execute.nShow = SW_SHOWDEFAULT;
    BOOL triedOpenWith = FALSE;
    if (LogIsOpen()) {
        LogAnsi("command: ");
        LogWide(path);
        LogAnsi(" ");
        LogWide(parameters);
        LogEndLine();
    }
    while (!ShellExecuteExSys(&execute)) {
        DWORD error = GetLastError();
        if (error == ERROR_NO_ASSOCIATION && !sfx.deleteTempAfter && !triedOpenWith && !sfx.quiet) {
            // No program for this document: offer the shell's Open With.
            triedOpenWith = TRUE;
            parameters[0] = 0;
            AppendUnits(parameters, L"shell32.dll,OpenAs_RunDLL ");
            AppendUnits(parameters, path);
            GetRundllPath(path);
            continue;
        }
        int result = ReportErrorWide(MSG_COMMAND_FAILED, error, path, NULL, 0, TRUE);
        CloseArchive();
        return result;
    }
    int result = 0;
    // A document handed to a program that was running already has no
    // process of its own: there is nothing to wait for but the folder.
    if (sfx.deleteTempAfter || (sfx.waitForCommand && execute.hProcess)) {
        // At once, before the command has had the time to start anything.
        HANDLE job = PutIntoJob(execute.hProcess);
        result = WaitForCommand(&execute.hProcess, job);
        if (job)
            CloseHandle(job);
        if (result == 0)
            KeepExitCode(execute.hProcess);
    } else {
        LogFormat("command started");
    }
    if (execute.hProcess)
        CloseHandle(execute.hProcess);
    return result;
}

// Message 62 with `path` in place of its %s, into QUESTION_SIZE units.
static void BuildQuestion(WCHAR *question, const WCHAR *path)
{
    const char *format = MessageTable[MSG_NOT_WRITTEN_QUESTION];
    int before = (int)(FindChar(format, '%') - format);
    int units = MultiByteToWideChar(CP_ACP, 0, format, before, question, QUESTION_SIZE);
    question[units > 0 ? units : 0] = 0;
    WCHAR *shown = ShownText(NULL, path);
    if (shown && UnitCount(question) + UnitCount(shown) < QUESTION_SIZE)
        AppendUnits(question, shown);
    PortFree(shown);
    int length = UnitCount(question);
    if (MultiByteToWideChar(CP_ACP, 0, format + before + 2, -1, question + length, QUESTION_SIZE - length) <= 0)
        question[length] = 0;
}

// A run with the main dialog asks before it starts a file this run did not
// write; a run without it, which nobody may be watching, refuses it.  TRUE to
// start it.  No is the default answer: Enter alone must not run it.
static BOOL ConfirmNotWritten(const WCHAR *path)
{
    if (RunsWithoutDialog()) {
        ReportErrorWide(MSG_NOT_WRITTEN, 0, path, NULL, 0, TRUE);
        return FALSE;
    }
    WCHAR question[QUESTION_SIZE], title[CAPTION_SIZE];
    BuildQuestion(question, path);
    if (MultiByteToWideChar(CP_ACP, 0, sfx.title, -1, title, CAPTION_SIZE) <= 0)
        title[0] = 0;
    if (MessageBoxW(NULL, question, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) == IDYES)
        return TRUE;
    NoteFailure(EXIT_CANCELLED);
    LogAnsi("command: not run, the user declined a file this run did not write: ");
    LogWide(path);
    LogEndLine();
    return FALSE;
}

// The file to start, settled: 0 to start it, or 1 after a report or a No.
static int SettleProgram(WCHAR *path, const char *token, BOOL *expandNames)
{
    int kind = ResolveCommandProgram(path, token);
    *expandNames = kind == PROGRAM_OUTSIDE;
    if (kind == PROGRAM_MISSING) {
        // Never handed to the shell, which would try endings and folders of
        // its own.
        ReportErrorWide(MSG_COMMAND_FAILED, ERROR_FILE_NOT_FOUND, path, NULL, 0, TRUE);
        return 1;
    }
    if (kind == PROGRAM_NOT_WRITTEN && !ConfirmNotWritten(path))
        return 1;
    return 0;
}

int RunCommand(void)
{
    char program[TOKEN_MAX + 1];
    const char *args;
    WCHAR path[PATH_SIZE];
    if (!CommandProgramPath(path, program, &args, sfx.targetFolder))
        return ReportStop(MSG_COMMAND_TOO_LONG, 0);
    BOOL expandNames;
    if (SettleProgram(path, program, &expandNames) != 0) {
        CloseArchive();
        return 1;
    }

    // The arguments pass as they stand, however long: the system, not a
    // buffer of ours, sets the limit of a command line.
    int argsLength = lstrlenA(args);
    int size = (argsLength > PATH_SIZE ? argsLength : PATH_SIZE) + FORM_TEXT_SIZE;
    WCHAR *parameters = (WCHAR *)PortAlloc(size * sizeof(WCHAR));
    if (!parameters)
        return ReportStop(MSG_LOW_MEMORY, 0);
    ChooseProgramAndParameters(path, args, parameters, size);
    int result = Execute(path, parameters, expandNames);
    PortFree(parameters);
    return result;
}
