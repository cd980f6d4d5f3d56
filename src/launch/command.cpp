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

enum {
    FORM_TEXT_SIZE = 64,        // the fixed text of the .inf and Open With forms
    WAKE_ON_ANY_INPUT = 0xFF,
    JOB_POLL_MS = 250,          // between looks at the job once the command itself has ended
    QUESTION_SIZE = 512         // message 62 with a path
};

static const char SESSION_CLASS[] = "MainWindowWndClass";

// The rundll program's full path, into a PATH_SIZE buffer.
static void GetRundllPath(char *path)
{
    UINT length = GetWindowsDirectoryA(path, PATH_SIZE);
    if (length == 0 || length >= PATH_SIZE)
        path[0] = 0;
    char *end = AppendBackslash(path);
    lstrcpynA(end, sfx.osKind != OS_WINDOWS_9X ? "System32\\rundll32.exe" : "rundll.exe",
              (int)(PATH_SIZE - (end - path)));
}

static BOOL EndsWith(const char *path, const char *extension)
{
    int length = lstrlenA(path);
    return length >= 4 && lstrcmpiA(path + length - 4, extension) == 0;
}

// The file to run and its parameters.  Only the setup library's form has no
// room for arguments (sfxpack refuses such a command); programs, batch files
// and documents get them, documents as the shell's parameters.
// `parameters` has room for the arguments or for a path in either form.
static void ChooseProgramAndParameters(char *path, const char *args, char *parameters)
{
    if (EndsWith(path, ".inf")) {
        wsprintfA(parameters, "%s,InstallHinfSection DefaultInstall 132 %s",
                  sfx.osKind != OS_WINDOWS_9X ? "setupapi" : "setupx.dll", path);
        GetRundllPath(path);
    } else {
        lstrcpyA(parameters, args);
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
static int Execute(char *path, char *parameters, BOOL expandNames)
{
    SHELLEXECUTEINFOA execute;
    ZeroBytes(&execute, sizeof execute);
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | (expandNames ? SEE_MASK_DOENVSUBST : 0);
    execute.lpFile = path;
    execute.lpParameters = parameters;
    execute.nShow = SW_SHOWDEFAULT;
    BOOL triedOpenWith = FALSE;
    if (LogIsOpen()) {
        LogAnsi("command: ");
        LogAnsi(path);
        LogAnsi(" ");
        LogAnsi(parameters);
        LogEndLine();
    }
    while (!ShellExecuteExSys(&execute)) {
        DWORD error = GetLastError();
        if (error == ERROR_NO_ASSOCIATION && !sfx.deleteTempAfter && !triedOpenWith && !sfx.quiet) {
            // No program for this document: offer the shell's Open With.
            triedOpenWith = TRUE;
            wsprintfA(parameters, "shell32.dll,OpenAs_RunDLL %s", path);
            GetRundllPath(path);
            continue;
        }
        int result = ReportError(MSG_COMMAND_FAILED, error, path, NULL, 0, TRUE);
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

// A run with the main dialog asks before it starts a file this run did not
// write; a run without it, which nobody may be watching, refuses it.  TRUE to
// start it.  No is the default answer: Enter alone must not run it.
static BOOL ConfirmNotWritten(const char *path)
{
    if (RunsWithoutDialog()) {
        ReportError(MSG_NOT_WRITTEN, 0, path, NULL, 0, TRUE);
        return FALSE;
    }
    char question[QUESTION_SIZE];
    wsprintfA(question, MessageTable[MSG_NOT_WRITTEN_QUESTION], path);
    if (MessageBoxA(NULL, question, sfx.title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND) ==
        IDYES)
        return TRUE;
    NoteFailure(EXIT_CANCELLED);
    LogFormat("command: not run, the user declined a file this run did not write: %s", path);
    return FALSE;
}

// The file to start, settled: 0 to start it, or 1 after a report or a No.
static int SettleProgram(char *path, const char *token, BOOL *expandNames)
{
    int kind = ResolveCommandProgram(path, token);
    *expandNames = kind == PROGRAM_OUTSIDE;
    if (kind == PROGRAM_MISSING) {
        // Never handed to the shell, which would try endings and folders of
        // its own.
        ReportError(MSG_COMMAND_FAILED, ERROR_FILE_NOT_FOUND, path, NULL, 0, TRUE);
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
    char path[PATH_SIZE];
    if (!CommandProgramPath(path, program, &args, sfx.targetPath))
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
    char *parameters = (char *)PortAlloc(size);
    if (!parameters)
        return ReportStop(MSG_LOW_MEMORY, 0);
    ChooseProgramAndParameters(path, args, parameters);
    int result = Execute(path, parameters, expandNames);
    PortFree(parameters);
    return result;
}
