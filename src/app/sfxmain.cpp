// SfxMain: start-up, archive, prompt, extraction with or without the main
// dialog, summary, command, clean-up.  Every failure on the way has been
// reported by the time it gets here; this only decides whether to go on and
// which exit code to return.
#include "app/sfxmain.h"
#include "app/state.h"
#include "archive/archive.h"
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
#include "util/tokens.h"

SfxState sfx;

enum {
    OWN_NAME_SIZE = TOKEN_MAX + 1 + 4,  // a token, its terminator and an appended ".exe"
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

// The name the executable was started under; ".exe" is added unless the
// name already ends in a three-letter extension.
static void AddExeExtension(char *ownName, int length)
{
    if (length < 5 || ownName[length - 4] != '.')
        lstrcatA(ownName, ".exe");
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

    char ownName[OWN_NAME_SIZE];
    const char *rest;
    AddExeExtension(ownName, ParseToken(ownName, &rest, GetCommandLineA()));

    sfx.targetPath = (char *)PortAlloc(PATH_SIZE);
    sfx.headerFolder = (char *)PortAlloc(PATH_SIZE);
    if (!sfx.targetPath || !sfx.headerFolder)
        return ReportError(MSG_LOW_MEMORY, 0, NULL, NULL, 0, FALSE);

    if (*rest) {
        if (rest[0] != '-' || rest[1] != 's') {
            MessageBoxA(NULL, MessageTable[MSG_USAGE], sfx.title, MB_SETFOREGROUND | MB_ICONINFORMATION);
            return 1;
        }
        sfx.safeMode = TRUE;
    }

    if (OpenArchive(ownName) != 0)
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
