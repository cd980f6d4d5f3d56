// StartExtraction: the one gate between choosing a target folder and
// extracting into it.  Every refusal is a question the user answered or a
// message already shown, so callers only decide whether the run goes on.
#include "extract/extract.h"
#include "extract/worker.h"
#include "archive/archive.h"
#include "archive/sfxheader.h"
#include "base/fspath.h"
#include "base/state.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/report.h"
#include "resource.h"
#include "ui/ui.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "window/window.h"

enum { TEMP_NAME_ROOM = 14 };    // a backslash, "SFXnnnn.TMP" and the terminator, as GetTempFileNameA counts

static int Warn(int messageIndex)
{
    LogFormat("failed: %s", MessageTable[messageIndex]);
    if (sfx.quiet)
        return IDOK;
    return MessageBoxA(sfx.mainDialog, MessageTable[messageIndex], BoxCaption(MessageTable[MSG_ERROR]),
                       MB_ICONWARNING | MB_OK | MB_SETFOREGROUND);
}

static int Ask(int messageIndex)
{
    return MessageBoxA(sfx.mainDialog, MessageTable[messageIndex], BoxCaption(MessageTable[MSG_QUESTION]),
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
}

// With the main dialog the typed folder counts, resolved against the current
// directory; in quiet mode targetFolder stays as the header resolved it.
static BOOL TakeTypedFolder(void)
{
    WCHAR typed[PATH_SIZE];
    DWORD length = FsQueryFolder(FS_CURRENT_FOLDER, sfx.targetFolder);
    if (length == 0 || length >= PATH_SIZE)
        sfx.targetFolder[0] = 0;
    if (!GetFolderText(typed) || !CombinePath(sfx.targetFolder, typed)) {
        Warn(MSG_NAME_TOO_LONG);
        return FALSE;
    }
    TrimFolderNames(sfx.targetFolder);
    return TRUE;
}

// The attributes of the folder that the target folder's first `end` units
// name (all of them: the target folder itself).
static DWORD TargetAttributes(int end)
{
    WCHAR kept = sfx.targetFolder[end];
    sfx.targetFolder[end] = 0;
    FsPath folder = {NULL, sfx.targetFolder};
    DWORD attributes = FsGetAttributes(&folder);
    sfx.targetFolder[end] = kept;
    return attributes;
}

// The drive or share the folder is on; none (\\ alone, a single backslash)
// or a device is no place for a folder.
static BOOL DriveExists(void)
{
    WCHAR root[PATH_SIZE];
    MoveBytes(root, sfx.targetFolder, sizeof root);
    root[PATH_SIZE - 2] = 0;    // room for the backslash GetRootPath may add
    GetRootPath(root);
    FsPath path = {NULL, root};
    if (!HasFolderRoot(sfx.targetFolder) || FsGetAttributes(&path) == INVALID_FILE_ATTRIBUTES) {
        Warn(MSG_BAD_DRIVE);
        return FALSE;
    }
    return TRUE;
}

// Unit for unit: the locale's collation may take two texts as equal.
static BOOL SameText(const WCHAR *a, const WCHAR *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Where the folders the header's folder text adds begin: the backslash after
// the resolved base (the temporary folder, Program Files and the like may be
// links the system made, and are followed), or after the root when the text
// left the base.
static int HeaderFolderStart(void)
{
    const WCHAR *folder = sfx.targetFolder;
    int base = sfx.headerBaseLength;
    if (base > 0 && folder[base - 1] == '\\')
        base--;
    for (int i = 0; i < base; i++)
        if (folder[i] != sfx.headerFolder[i])
            base = 0;
    if (base > 0 && (folder[base] == '\\' || folder[base] == 0))
        return base;
    return GetRootLength(folder) - 1;
}

// A folder that the user typed or browsed to is theirs, a link or not.  One
// the header chose (no main dialog, or its folder text left as the header
// resolved it) must not pass through a link below its base: a folder others
// can write into (a reused temporary folder, a shared data folder) may hold
// a link that nobody chose, pointing anywhere.  The folders that exist are
// looked at on themselves, from the top down.  Skip returns to the main
// dialog; without one there is nothing to go on with, so none is offered.
// FALSE when refused (reported).
static BOOL HeaderFolderSafe(void)
{
    if (!SameText(sfx.targetFolder, sfx.headerFolder))
        return TRUE;
    WCHAR *folder = sfx.targetFolder;
    int length = lstrlenW(folder);
    for (int at = HeaderFolderStart(); at >= 0 && at < length;) {
        int next = at + 1;
        while (next < length && folder[next] != '\\')
            next++;
        DWORD attributes = TargetAttributes(next);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            break;          // this folder and those below are this run's to make
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            BYTE retry;
            WCHAR kept = folder[next];
            folder[next] = 0;
            ReportErrorWide(MSG_LINK_REFUSED, 0, folder, &retry, 0, !sfx.mainDialog);
            folder[next] = kept;
            if (!retry)
                return FALSE;
            continue;       // look at the same folder again
        }
        at = next;
    }
    return TRUE;
}

// A missing folder is made without asking when the publisher said so, or
// when nobody is there to answer.  0 when ready, else the exit code of the
// refusal (a report that refused it noted its own).
static int TargetFolderReady(void)
{
    if (!HeaderFolderSafe())
        return EXIT_WRITE_FAILED;
    int length = lstrlenW(sfx.targetFolder);
    DWORD attributes = TargetAttributes(length);
    // A file by the folder's name is no missing folder: asking whether to
    // create it would only lead to this report after a Yes.
    while (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        BYTE retry;
        ReportErrorWide(MSG_DIR_IS_FILE, 0, sfx.targetFolder, &retry, 0, TRUE);
        if (!retry)
            return EXIT_WRITE_FAILED;
        attributes = TargetAttributes(length);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return 0;
    if (!(HeaderFlags() & SFXF_CREATE_FOLDER) && !sfx.quiet && Ask(MSG_CREATE_TARGET) != IDYES)
        return EXIT_CANCELLED;
    return CreateDirectoryPath(sfx.targetFolder, TRUE) != -1 ? 0 : EXIT_WRITE_FAILED;
}

// A new folder "SFXnnnn.TMP" inside the chosen one receives the files.
static BOOL MakeTempFolder(void)
{
    WCHAR base[PATH_SIZE];
    MoveBytes(base, sfx.targetFolder, sizeof base);
    // The system takes a folder of at most MAX_PATH - 14 characters here.
    // Windows refuses a longer one; Wine makes a file by a name too long to
    // delete again, so the length is checked first, alike everywhere.
    if (lstrlenW(base) > PATH_SIZE - TEMP_NAME_ROOM) {
        ReportStop(MSG_TEMP_NAME, ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (!FsTempFileName(base, sfx.targetFolder)) {
        ReportStop(MSG_TEMP_NAME, GetLastError());
        return FALSE;
    }
    FsPath made = {NULL, sfx.targetFolder};
    if (!FsDeleteFile(&made)) {
        ReportStop(MSG_TEMP_DELETE, GetLastError());
        return FALSE;
    }
    if (!FsCreateFolder(&made)) {
        ReportStop(MSG_TEMP_CREATE, GetLastError());
        return FALSE;
    }
    if (sfx.mainDialog)
        SetFolderText(sfx.targetFolder);
    sfx.deleteTempAfter = (HeaderFlags() & SFXF_DELETE_TEMP) != 0;
    return TRUE;
}

static void ShowProgressFace(void)
{
    HWND dialog = sfx.mainDialog;
    SendMessageA(dialog, DM_SETDEFID, IDCANCEL, 0);
    SetFocus(GetDlgItem(dialog, IDCANCEL));
    SetFolderEditable(0);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    SendDlgItemMessageA(dialog, IDC_FOLDER_EDIT, EM_SETREADONLY, 1, 0);
    SetDlgItemTextA(dialog, IDCANCEL, MessageTable[MSG_STOP]);
    ShowWindow(GetDlgItem(dialog, IDC_DESCRIPTION), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_FILE_CAPTION), SW_SHOW);
    ShowWindow(sfx.fileNameLabel, SW_SHOW);
    ShowWindow(sfx.progressBar, SW_SHOW);
    InvalidateRect(dialog, NULL, FALSE);
    UpdateWindow(dialog);
}

// Without the main dialog, or after a stop, a rejection ends the run, with
// `code` as its exit code unless a report noted one; with the main dialog
// the user may correct the folder and start again.
static int Rejected(int code)
{
    if (!sfx.mainDialog || sfx.stopRequested) {
        NoteFailure(code);
        CloseArchive();
        return 1;
    }
    SetFolderEditable(1);
    return 0;
}

// The folder receives the files itself unless the header asks for a
// temporary folder inside it, which /x declines.
static BOOL UsesTempFolder(void)
{
    return (HeaderFlags() & SFXF_TEMP_FOLDER) && !sfx.extractOnly;
}

int StartExtraction(void)
{
    if (sfx.workerThread)
        return 0;   // a second start (a repeated SFXM_START) while the first run goes on
    if (sfx.mainDialog && !TakeTypedFolder())
        return Rejected(EXIT_FAILED);
    if (!DriveExists())
        return Rejected(EXIT_WRITE_FAILED);
    int refusal = TargetFolderReady();
    if (refusal)
        return Rejected(refusal);

    BOOL proceed;
    if (CheckFreeSpace(&proceed) != 0)
        return 1;
    if (!proceed)
        return Rejected(EXIT_CANCELLED);
    if (UsesTempFolder() && !MakeTempFolder())
        return Rejected(EXIT_WRITE_FAILED);
    FsPath target = {NULL, sfx.targetFolder};
    LogName("target", &target, NULL);

    if (sfx.mainDialog)
        ShowProgressFace();
    sfx.workerGate = CreateEventA(NULL, TRUE, TRUE, NULL);   // without it the stop question just does not hold the worker
    DWORD id;
    sfx.workerThread = CreateThread(NULL, 0, ExtractThreadProc, NULL, 0, &id);
    if (!sfx.workerThread)
        return ReportStop(MSG_NEW_THREAD, GetLastError());
    return 0;
}

// The flag spares the worker a kernel call at every check point: it waits
// on the gate only once a hold was asked for.  The gate is reset before the
// flag is raised, so a worker that sees the flag always finds the gate shut.
void WaitWhileHeld(void)
{
    if (sfx.holdRequested && sfx.workerGate)
        WaitForSingleObject(sfx.workerGate, INFINITE);
}

void HoldWorker(BOOL hold)
{
    if (!sfx.workerGate)
        return;
    if (hold) {
        ResetEvent(sfx.workerGate);
        sfx.holdRequested = TRUE;
    } else {
        sfx.holdRequested = FALSE;
        SetEvent(sfx.workerGate);
    }
}

void CloseWorker(void)
{
    if (sfx.workerThread) {
        WaitForSingleObject(sfx.workerThread, INFINITE);
        CloseHandle(sfx.workerThread);
        sfx.workerThread = NULL;
    }
    if (sfx.workerGate) {
        CloseHandle(sfx.workerGate);
        sfx.workerGate = NULL;
    }
}
