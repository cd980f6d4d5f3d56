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
    SUMMARY_SIZE = 1024,    // units: the counts, the folder and the command (cut to fit)
    COUNTS_SIZE = 320,      // rows 68 and 42 with their numbers
    SKIPPED_LINE_SIZE = 64,
    LOG_NOTE_SIZE = 300,
    REFUSAL_SIZE = 300      // a message row and the system's text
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

// /x declines the temporary folder.  Without /d the files then go where
// the distributable is, rather than loose into the temporary folder's base
// (%TEMP%, usually), where nothing would take them away.  RUN_GOES_ON, or
// the exit code of an image's folder too long for the target.
static int TakeImageFolder(const FsPath *image, const RunOptions *options)
{
    if (!sfx.extractOnly || options->switches.folder || !(HeaderFlags() & SFXF_TEMP_FOLDER))
        return RUN_GOES_ON;
    // The image's path up to its file name, in the target folder's form.
    FsPath name = ImageFileName(image);
    int length = image->wide ? (int)(name.wide - image->wide) : (int)(name.ansi - image->ansi);
    BOOL fits = length < PATH_SIZE;
    if (fits && image->wide) {
        MoveBytes(sfx.targetFolder, image->wide, length * sizeof(WCHAR));
        sfx.targetFolder[length] = 0;
    } else if (fits) {
        char ansi[PATH_SIZE];
        lstrcpynA(ansi, image->ansi, length + 1);
        fits = FsWiden(ansi, sfx.targetFolder, PATH_SIZE);
    }
    if (!fits) {
        ReportStop(MSG_NAME_TOO_LONG, 0);
        return FailureCode();
    }
    RemoveBackslash(sfx.targetFolder);
    return RUN_GOES_ON;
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
        if (result == RUN_GOES_ON)
            result = OpenArchive(&image) != 0 ? FailureCode() : TakeImageFolder(&image, options);
    }
    FreeImagePath(&image);
    return result;
}

// A /d folder that cannot be taken ends the run as a bad command line,
// saying why (message row and the system's text, if any) in a box unless
// quiet, and in the log.
static int RefuseFolderSwitch(int messageIndex, DWORD systemError)
{
    char text[REFUSAL_SIZE];
    lstrcpyA(text, MessageTable[messageIndex]);
    AppendSystemText(text, REFUSAL_SIZE, systemError);
    int length = lstrlenA(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        text[--length] = 0;     // the line break the system's text ends in
    LogFormat("failed: /d: %s", text);
    if (!sfx.quiet) {
        char caption[CAPTION_SIZE];
        TitledCaption(caption, MessageTable[MSG_ERROR]);
        MessageBoxA(NULL, text, caption, MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
    }
    CloseArchive();
    return EXIT_BAD_COMMAND_LINE;
}

// /d: the folder an administrator gives, taken as a folder typed into the
// main dialog is (against the current folder), with environment references
// expanded, since no command interpreter may stand between a deployment
// tool and the stub.  A folder on no drive or share (\\ alone, as an empty
// variable in \\%SERVER%\share leaves it) or on a device is refused, not
// taken for the current drive's root.  RUN_GOES_ON, or the exit code of a
// folder that cannot be taken.
static int TakeFolderSwitch(const RunOptions *options)
{
    if (!options->folder)
        return RefuseFolderSwitch(MSG_FOLDER_NAME, options->folderError);
    WCHAR expanded[PATH_SIZE];
    DWORD length = FsExpandFolder(options->folder, expanded);
    BOOL fits = length != 0 && length < PATH_SIZE;
    if (fits) {
        DWORD current = FsQueryFolder(FS_CURRENT_FOLDER, sfx.targetFolder);
        if (current == 0 || current >= PATH_SIZE)
            sfx.targetFolder[0] = 0;
        fits = CombinePath(sfx.targetFolder, expanded);
    }
    if (!fits)
        return RefuseFolderSwitch(MSG_NAME_TOO_LONG, 0);
    TrimFolderNames(sfx.targetFolder);
    return HasFolderRoot(sfx.targetFolder) ? (int)RUN_GOES_ON : RefuseFolderSwitch(MSG_BAD_DRIVE, 0);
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

// Appends `piece` (UTF-16), then `ansiPiece` (ANSI) to the summary text,
// as much of them as fits.  The summary is UTF-16: it names the target
// folder, which the ANSI code page may not hold.
static void AppendSummary(WCHAR *text, const WCHAR *piece, const char *ansiPiece)
{
    int length = lstrlenW(text);
    for (; piece && *piece && length < SUMMARY_SIZE - 1; piece++)
        text[length++] = *piece;
    text[length] = 0;
    if (ansiPiece && length < SUMMARY_SIZE - 1) {
        int units = MultiByteToWideChar(CP_ACP, 0, ansiPiece, -1, text + length, SUMMARY_SIZE - length);
        text[units > 0 ? length + units - 1 : length] = 0;
    }
}

// The counts, under a first line that tells a complete run from one that
// stopped, and where the files are when they stay there.
static void BuildSummaryCounts(WCHAR *text, BOOL complete, const char *size)
{
    char skipped[SKIPPED_LINE_SIZE];
    char counts[COUNTS_SIZE];
    skipped[0] = 0;
    if (sfx.skippedCount)
        wsprintfA(skipped, MessageTable[MSG_SKIPPED_LINE], sfx.skippedCount);
    const char *format = MessageTable[MSG_SUMMARY];
    counts[0] = 0;
    if (!complete) {
        lstrcpyA(counts, MessageTable[MSG_SUMMARY_STOPPED]);
        format = FindChar(format, '\n');
    }
    wsprintfA(counts + lstrlenA(counts), format, sfx.extractedCount, skipped, size);
    AppendSummary(text, NULL, counts);
    if (!sfx.deleteTempAfter) {
        WCHAR *folder = ShownText(NULL, sfx.targetFolder);
        AppendSummary(text, NULL, MessageTable[MSG_SUMMARY_FOLDER]);
        AppendSummary(text, folder, NULL);
        PortFree(folder);
    }
}

// The summary box, and its figures in the log whether the box is shown or
// not.  It comes before the command, which it names, so that the user
// knows what the window that opens next is.  A log that could not be
// written is told here too.
static void ShowSummary(BOOL wanted, int runResult, BOOL commandFollows)
{
    char size[NUMBER_TEXT_SIZE];
    FormatNumber(size, (uint32_t)sfx.extractedBytes, (uint32_t)(sfx.extractedBytes >> 32));
    LogFormat("summary: %lu files extracted, %lu skipped, %s bytes", (unsigned long)sfx.extractedCount,
              (unsigned long)sfx.skippedCount, size);
    WCHAR *text = wanted && !sfx.quiet ? (WCHAR *)PortAlloc(SUMMARY_SIZE * sizeof(WCHAR)) : NULL;
    if (!text)
        return;
    text[0] = 0;
    if (sfx.extractedCount == 0)
        AppendSummary(text, NULL, MessageTable[MSG_NOTHING_EXTRACTED]);
    else
        BuildSummaryCounts(text, runResult == 0, size);
    if (commandFollows) {
        AppendSummary(text, NULL, MessageTable[MSG_SUMMARY_COMMAND]);
        AppendSummary(text, NULL, (const char *)sfx.header + SFXH_COMMAND_TEXT);
    }
    if (sfx.logError) {
        char note[LOG_NOTE_SIZE];
        lstrcpyA(note, MessageTable[MSG_LOG_FAILED]);
        AppendSystemText(note, LOG_NOTE_SIZE, sfx.logError);
        AppendSummary(text, L"\n\n", note);
    }
    WCHAR title[CAPTION_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, sfx.title, -1, title, CAPTION_SIZE) <= 0)
        title[0] = 0;
    MessageBoxW(NULL, text, title, MB_SETFOREGROUND | MB_ICONINFORMATION);
    PortFree(text);
}

// The main dialog is a Unicode window on the NT family, so its folder box
// holds a folder whose name the ANSI code page cannot; Windows 95/98/Me
// have only the ANSI dialog.
static int RunMainDialog(void)
{
    if (sfx.osKind != OS_WINDOWS_9X)
        return (int)DialogBoxParamW(sfx.instance, MAKEINTRESOURCEW(IDD_MAIN), NULL, MainDlgProc, 0);
    return (int)DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDlgProc, 0);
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

    // One block: the target folder, the header's, and the worker's ANSI path.
    sfx.targetFolder = (WCHAR *)PortAlloc(2 * PATH_SIZE * sizeof(WCHAR) + PATH_SIZE);
    if (!sfx.targetFolder) {
        ReportStop(MSG_LOW_MEMORY, 0);
        return FailureCode();
    }
    sfx.headerFolder = sfx.targetFolder + PATH_SIZE;
    sfx.targetPath = (char *)(sfx.headerFolder + PATH_SIZE);
    RunOptions options;
    int opened = OpenOwnArchive(&options);
    if (opened != RUN_GOES_ON)
        return Finish(opened);
    LogFormat("title: %s", sfx.title);
    if (options.folder || options.folderError) {
        int taken = TakeFolderSwitch(&options);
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
        runResult = RunMainDialog();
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
