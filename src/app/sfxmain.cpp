// SfxMain: start-up, switches, archive, prompt, extraction with or without
// the main dialog, summary, command, clean-up.  Every failure on the way has
// been reported (and its exit code noted) by the time it gets here; this
// only decides whether to go on and which exit code to return.
#include "app/sfxmain.h"
#include "app/options.h"
#include "app/usage.h"
#include "app/version.h"
#include "archive/archive.h"
#include "archive/image.h"
#include "archive/sfxheader.h"
#include "base/state.h"
#include "extract/extract.h"
#include "launch/launch.h"
#include "port/port.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "resource.h"
#include "ui/ui.h"
#include "util/bytes.h"
#include "util/numfmt.h"
#include "util/paths.h"
#include "window/window.h"

SfxState sfx;

enum {
    SUMMARY_SIZE = 1024,    // the counts, the folder and the command (cut to fit)
    SKIPPED_LINE_SIZE = 64,
    LOG_NOTE_SIZE = 300
};

static int QueryOsKind(void)
{
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof version;
    static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record the system expects");
    GetVersionExA(&version);
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return OS_WINDOWS_9X;
    return version.dwMajorVersion > 4 ? OS_NT5_OR_LATER : OS_NT4;
}

enum { RUN_GOES_ON = -1 };   // not an exit code: the run goes on

// The exit code of a run that failed: the first failure's, or 1 when the
// failure was told without one (see NoteFailure).
static int FailureCode(void)
{
    return sfx.exitCode ? sfx.exitCode : EXIT_FAILED;
}

// The log's first lines: when, which file, which stub, which switches.
static void LogStart(const FsPath *image)
{
    if (!LogIsOpen())
        return;
    LogStamp();
    LogAnsi("start: ");
    LogPath(image);
    LogAnsi(sizeof(void *) == 4 ? " (stub " SFX_STUB_VERSION ", 32-bit)" : " (stub " SFX_STUB_VERSION ", 64-bit)");
    LogEndLine();
    LogAnsi("command line: ");
    if (sfx.osKind != OS_WINDOWS_9X)
        LogWide(GetCommandLineW());
    else
        LogAnsi(GetCommandLineA());
    LogEndLine();
}

// The switch list in its box names whose list it is: the archive's title
// when the archive opens.  Whether it does is not this box's business, so
// the open is tried without a word and leaves neither an exit code nor the
// archive behind.
static void ShowUsageForArchive(const FsPath *image)
{
    BOOL opened = FALSE;
    if (!sfx.quiet) {
        sfx.quiet = TRUE;
        opened = OpenArchive(image) == 0;
        sfx.quiet = FALSE;
        sfx.exitCode = 0;
        sfx.stopRequested = FALSE;
    }
    ShowUsage();
    if (opened)
        CloseArchive();
}

// The switches that act before the archive is opened: the list for /? or a
// command line the stub does not understand (shown before the log is
// opened, so that nothing but the console can take the list's place), the
// quiet mode, and the log.  RUN_GOES_ON, or the run's exit code.
static int TakeSwitches(const FsPath *image, RunOptions *options)
{
    const SwitchOptions *switches = &options->switches;
    sfx.quiet = switches->quiet;
    sfx.safeMode = switches->safeMode;
    sfx.extractOnly = switches->extractOnly;
    if (switches->help || switches->result != SWITCHES_OK)
        ShowUsageForArchive(image);
    if (options->logPath.ansi || options->logPath.wide)
        OpenLog(&options->logPath);
    LogStart(image);
    if (switches->result != SWITCHES_OK) {
        LogAnsi(switches->result == SWITCHES_UNKNOWN ? "failed: unknown on the command line: "
                                                     : "failed: without the value it needs: ");
        if (options->utf8)
            LogUtf8(switches->fault);
        else
            LogAnsi(switches->fault);
        LogEndLine();
        return switches->result == SWITCHES_BAD_VALUE ? EXIT_BAD_COMMAND_LINE : EXIT_FAILED;
    }
    return switches->help ? (int)EXIT_OK : (int)RUN_GOES_ON;
}

// The switches, then the archive in the running image.  RUN_GOES_ON when
// open, else the exit code.
static int OpenOwnArchive(RunOptions *options)
{
    FsPath image;
    if (!GetImagePath(&image)) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY)
            ReportStop(MSG_LOW_MEMORY, 0);
        else
            ReportStop(MSG_OPEN_ARCHIVE, error);
        return FailureCode();
    }
    int result;
    if (ReadOptions(&image, options) != OPTIONS_READ) {
        ReportStop(MSG_LOW_MEMORY, 0);
        result = FailureCode();
    } else {
        result = TakeSwitches(&image, options);
        if (result == RUN_GOES_ON && OpenArchive(&image) != 0)
            result = FailureCode();
    }
    FreeImagePath(&image);
    return result;
}

// /d: the folder an administrator gives, taken as a folder typed into the
// main dialog is (against the current folder), with environment references
// expanded, since no command interpreter may stand between a deployment
// tool and the stub.  RUN_GOES_ON, or the exit code of a folder that does
// not fit.
static int TakeFolderSwitch(const char *folder)
{
    char expanded[PATH_SIZE];
    DWORD length = ExpandEnvironmentStringsA(folder, expanded, PATH_SIZE);
    BOOL fits = length != 0 && length <= PATH_SIZE;
    if (fits) {
        DWORD current = GetCurrentDirectoryA(PATH_SIZE, sfx.targetPath);
        if (current == 0 || current >= PATH_SIZE)
            sfx.targetPath[0] = 0;
        fits = CombinePath(sfx.targetPath, expanded);
    }
    if (fits)
        return RUN_GOES_ON;
    LogFormat("failed: /d: %s", MessageTable[MSG_NAME_TOO_LONG]);
    if (!sfx.quiet) {
        char caption[CAPTION_SIZE];
        TitledCaption(caption, MessageTable[MSG_ERROR]);
        MessageBoxA(NULL, MessageTable[MSG_NAME_TOO_LONG], caption, MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
    }
    CloseArchive();
    return EXIT_BAD_COMMAND_LINE;
}

// What an existing file meets: the header's flag, then a switch, which
// replaces every remembered answer about existing files.  A quiet run
// without either keeps them: it cannot ask.
static void SetOverwritePolicy(int choice, uint32_t flags)
{
    if (flags & SFXF_OVERWRITE_ALL)
        sfx.policy |= POL_OVERWRITE | POL_OVERWRITE_PROTECTED;
    else if (choice == OVERWRITE_ASK && sfx.quiet)
        choice = OVERWRITE_NEVER;
    if (choice == OVERWRITE_ASK)
        return;
    sfx.policy &= ~(DWORD)(POL_SKIP_EXISTING | POL_OVERWRITE | POL_OVERWRITE_PROTECTED | POL_SKIP_PROTECTED);
    if (choice == OVERWRITE_NEVER)
        sfx.policy |= POL_SKIP_EXISTING;
    else if (choice == OVERWRITE_ORDINARY)
        sfx.policy |= POL_OVERWRITE | POL_SKIP_PROTECTED;
    else
        sfx.policy |= POL_OVERWRITE | POL_OVERWRITE_PROTECTED;
}

// The run's last word: a log that could not be written is told on the
// console (never in a box: it must not stop a run nobody watches), and the
// exit code closes the log.
static int Finish(int code)
{
    if (sfx.logError) {
        char note[LOG_NOTE_SIZE];
        lstrcpyA(note, MessageTable[MSG_LOG_FAILED]);
        AppendSystemText(note, LOG_NOTE_SIZE, sfx.logError);
        WriteToConsole(note);
    }
    LogStamp();
    LogFormat("end: exit code %d", code);
    return code;
}

// Appends `piece` to the summary text, as much of it as fits.
static void AppendSummary(char *text, const char *piece)
{
    int length = lstrlenA(text);
    if (length < SUMMARY_SIZE - 1)
        lstrcpynA(text + length, piece, SUMMARY_SIZE - length);
}

// The counts, under a first line that tells a complete run from one that
// stopped, and where the files are when they stay there.
static void BuildSummaryCounts(char *text, BOOL complete, const char *size)
{
    char skipped[SKIPPED_LINE_SIZE];
    skipped[0] = 0;
    if (sfx.skippedCount)
        wsprintfA(skipped, MessageTable[MSG_SKIPPED_LINE], sfx.skippedCount);
    const char *counts = MessageTable[MSG_SUMMARY];
    text[0] = 0;
    if (!complete) {
        lstrcpyA(text, MessageTable[MSG_SUMMARY_STOPPED]);
        counts = FindChar(counts, '\n');
    }
    wsprintfA(text + lstrlenA(text), counts, sfx.extractedCount, skipped, size);
    if (!sfx.deleteTempAfter) {
        AppendSummary(text, MessageTable[MSG_SUMMARY_FOLDER]);
        AppendSummary(text, sfx.targetPath);
    }
}

// The summary box, and its figures in the log whether the box is shown or
// not.  It comes before the command, which it names, so that the user
// knows what the window that opens next is.  A log that could not be
// written is told here too.
static void ShowSummary(BOOL wanted, int runResult, BOOL commandFollows)
{
    char size[NUMBER_TEXT_SIZE];
    char text[SUMMARY_SIZE];
    FormatNumber(size, (uint32_t)sfx.extractedBytes, (uint32_t)(sfx.extractedBytes >> 32));
    LogFormat("summary: %lu files extracted, %lu skipped, %s bytes", (unsigned long)sfx.extractedCount,
              (unsigned long)sfx.skippedCount, size);
    if (!wanted || sfx.quiet)
        return;
    if (sfx.extractedCount == 0)
        lstrcpyA(text, MessageTable[MSG_NOTHING_EXTRACTED]);
    else
        BuildSummaryCounts(text, runResult == 0, size);
    if (commandFollows) {
        AppendSummary(text, MessageTable[MSG_SUMMARY_COMMAND]);
        AppendSummary(text, (const char *)sfx.header + SFXH_COMMAND_TEXT);
    }
    if (sfx.logError) {
        AppendSummary(text, "\n\n");
        AppendSummary(text, MessageTable[MSG_LOG_FAILED]);
        AppendSystemText(text, SUMMARY_SIZE, sfx.logError);
    }
    MessageBoxA(NULL, text, sfx.title, MB_SETFOREGROUND | MB_ICONINFORMATION);
}

// Without the main dialog: no window of our own while the worker runs.
static int RunQuiet(void)
{
    int result = StartExtraction();
    if (result != 0)
        return result;
    if (WaitForSingleObject(sfx.workerThread, INFINITE) == WAIT_FAILED)
        return ReportStop(MSG_WAIT_THREAD, GetLastError());
    DWORD code = 1;
    GetExitCodeThread(sfx.workerThread, &code);
    return (int)code;
}

// The command after a complete extraction, unless /x.  A quiet run that
// skipped a failed entry is not complete: an installer started with one of
// its files missing may half-install.  (Where the user chose the skip, the
// run counts as complete.)
static int RunCommandIfDue(BOOL incomplete)
{
    if (sfx.extractOnly) {
        LogFormat("command: not run (/x)");
        return 0;
    }
    if (incomplete) {
        LogFormat("command: not run (the extraction was incomplete)");
        return 0;
    }
    return RunCommand();
}

int SfxMain(void)
{
    sfx.instance = GetModuleHandleA(NULL);
    sfx.title = MessageTable[MSG_DEFAULT_TITLE];
    sfx.osKind = QueryOsKind();
    sfx.heap = GetProcessHeap();

    sfx.targetPath = (char *)PortAlloc(PATH_SIZE);
    sfx.headerFolder = (char *)PortAlloc(PATH_SIZE);
    if (!sfx.targetPath || !sfx.headerFolder) {
        ReportStop(MSG_LOW_MEMORY, 0);
        return FailureCode();
    }
    RunOptions options;
    int opened = OpenOwnArchive(&options);
    if (opened != RUN_GOES_ON)
        return Finish(opened);
    LogFormat("title: %s", sfx.title);
    if (options.folder) {
        int taken = TakeFolderSwitch(options.folder);
        if (taken != RUN_GOES_ON)
            return Finish(taken);
    }
    if (!RunPrompt()) {
        CloseArchive();
        return Finish(FailureCode());
    }

    uint32_t flags = HeaderFlags();
    BOOL summaryWanted = (flags & SFXF_SUMMARY) != 0;
    sfx.waitForCommand = options.switches.wait || (flags & SFXF_EXIT_CODE_FROM_COMMAND) != 0;
    SetOverwritePolicy(options.switches.overwrite, flags);

    int runResult;
    if (RunsWithoutDialog()) {
        runResult = RunQuiet();
    } else {
        runResult = (int)DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDlgProc, 0);
        if (runResult == -1) {
            ReportStop(MSG_CREATE_DIALOG, GetLastError());
            return Finish(FailureCode());
        }
    }

    CloseWorker();
    BOOL incomplete = runResult == 0 && sfx.exitCode != 0;     // a failure nobody chose to skip
    BOOL commandFollows = runResult == 0 && LoadLe16(sfx.header + SFXH_HAS_COMMAND) != 0;
    ShowSummary(summaryWanted, runResult, commandFollows && !sfx.extractOnly && !incomplete);
    if (commandFollows)
        runResult = RunCommandIfDue(incomplete);
    if (sfx.deleteTempAfter)
        RemoveTempFolder();
    if (runResult == 0)
        CloseArchive();
    // A failure decides; then, with /wait, the command's own code.
    int code = runResult != 0 ? FailureCode() : sfx.exitCode;
    if (code == 0 && sfx.waitForCommand && sfx.commandEnded)
        code = (int)sfx.commandExitCode;
    return Finish(code);
}
