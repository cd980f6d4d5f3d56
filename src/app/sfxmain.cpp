// SfxMain: start-up, archive, prompt, extraction with or without the main
// dialog, summary, command, clean-up.  Every failure on the way has been
// reported by the time it gets here; this only decides whether to go on and
// which exit code to return.
#include "app/sfxmain.h"
#include "app/options.h"
#include "app/state.h"
#include "archive/archive.h"
#include "archive/image.h"
#include "archive/sfxheader.h"
#include "extract/extract.h"
#include "launch/launch.h"
#include "port/port.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "resource.h"
#include "ui/ui.h"
#include "util/bytes.h"
#include "util/numfmt.h"
#include "util/paths.h"

SfxState sfx;

enum {
    SUMMARY_SIZE = 500,
    SKIPPED_LINE_SIZE = 64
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

// The options, then the archive in the running image.  0 when open; 1
// after the usage text or a reported failure.
static int OpenOwnArchive(void)
{
    FsPath image;
    if (!GetImagePath(&image)) {
        DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY)
            return ReportError(MSG_LOW_MEMORY, 0, NULL, NULL, 0, FALSE);
        return ReportError(MSG_OPEN_ARCHIVE, error, NULL, NULL, 0, FALSE);
    }
    int result = 1;
    int options = ReadOptions(&image);
    if (options == OPTIONS_NO_MEMORY) {
        ReportError(MSG_LOW_MEMORY, 0, NULL, NULL, 0, FALSE);
    } else if (options == OPTIONS_UNKNOWN) {
        MessageBoxA(NULL, MessageTable[MSG_USAGE], sfx.title, MB_SETFOREGROUND | MB_ICONINFORMATION);
    } else {
        sfx.safeMode = options == OPTIONS_SAFE_MODE;
        result = OpenArchive(&image) != 0 ? 1 : 0;
    }
    FreeImagePath(&image);
    return result;
}

static void ShowSummary(void)
{
    char skipped[SKIPPED_LINE_SIZE];
    char size[NUMBER_TEXT_SIZE];
    char text[SUMMARY_SIZE];
    skipped[0] = 0;
    if (sfx.skippedCount)
        wsprintfA(skipped, MessageTable[MSG_SKIPPED_LINE], sfx.skippedCount);
    FormatNumber(size, (uint32_t)sfx.extractedBytes, (uint32_t)(sfx.extractedBytes >> 32));
    if (sfx.extractedCount == 0)
        lstrcpyA(text, MessageTable[MSG_NOTHING_EXTRACTED]);
    else
        wsprintfA(text, MessageTable[MSG_SUMMARY], sfx.extractedCount, skipped, size);
    MessageBoxA(NULL, text, sfx.title, MB_SETFOREGROUND | MB_ICONINFORMATION);
}

// Quiet mode: no window of our own while the worker runs.
static int RunQuiet(void)
{
    int result = StartExtraction();
    if (result != 0)
        return result;
    if (WaitForSingleObject(sfx.workerThread, INFINITE) == WAIT_FAILED)
        return ReportError(MSG_WAIT_THREAD, GetLastError(), NULL, NULL, 0, FALSE);
    DWORD code = 1;
    GetExitCodeThread(sfx.workerThread, &code);
    return (int)code;
}

int SfxMain(void)
{
    sfx.instance = GetModuleHandleA(NULL);
    sfx.title = MessageTable[MSG_DEFAULT_TITLE];
    sfx.osKind = QueryOsKind();
    sfx.heap = GetProcessHeap();
    sfx.outputFile = INVALID_HANDLE_VALUE;

    sfx.targetPath = (char *)PortAlloc(PATH_SIZE);
    sfx.headerFolder = (char *)PortAlloc(PATH_SIZE);
    if (!sfx.targetPath || !sfx.headerFolder)
        return ReportError(MSG_LOW_MEMORY, 0, NULL, NULL, 0, FALSE);
    if (OpenOwnArchive() != 0)
        return 1;
    if (!RunPrompt()) {
        CloseArchive();
        return 1;
    }

    uint32_t flags = HeaderFlags();
    BOOL summaryWanted = (flags & SFXF_SUMMARY) != 0;
    if (flags & SFXF_OVERWRITE_ALL)
        sfx.policy |= POL_OVERWRITE | POL_OVERWRITE_PROTECTED;

    int runResult;
    if ((flags & SFXF_NO_DIALOG) && !sfx.safeMode) {
        runResult = RunQuiet();
    } else {
        runResult = (int)DialogBoxParamA(sfx.instance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDlgProc, 0);
        if (runResult == -1)
            return ReportError(MSG_CREATE_DIALOG, GetLastError(), NULL, NULL, 0, FALSE);
    }

    CloseWorker();
    if (summaryWanted)
        ShowSummary();
    if (runResult == 0 && LoadLe16(sfx.header + SFXH_HAS_COMMAND) != 0)
        runResult = RunCommand();
    if (sfx.deleteTempAfter)
        RemoveTempFolder();
    if (runResult == 0)
        CloseArchive();
    return runResult;
}
