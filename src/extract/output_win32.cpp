// Output files and folders: an entry's file is created inside the target
// folder with its missing parents; an existing file is replaced only after
// the user (or a remembered answer) said so.  Files are always created with
// CREATE_NEW, so nothing is ever overwritten by accident.  An entry path is
// ANSI text or, for a name only UTF-16 holds or a long path, wide
// (base/fspath.h).
//
// Below the target folder nothing that this run did not make is followed:
// others may write into a target folder (a shared or reused one), and a link
// they left there must not lead a write outside it.  A folder on an entry's
// way that is a reparse point (a junction, a symbolic link) refuses the
// entry; an existing file is replaced by removing its name first, never
// written through: a link goes itself, and a hard link's other names keep
// their content.
#include "extract/extract.h"
#include "extract/overwrite.h"
#include "extract/worker.h"
#include "base/state.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/policy.h"
#include "port/port.h"
#include "report/report.h"
#include "util/paths.h"
#include "resource.h"

enum { SOURCE_NAME_SIZE = 520 };

// Results of making one folder on an entry's way.
enum { FOLDER_READY = 1, FOLDER_GIVEN_UP = -1, FOLDER_LINK = -2 };

static BOOL IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static BOOL IsLink(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The last folder an entry's file went into, made sure of (every folder on
// its way below the target folder looked at, none a link): the next file of
// the same folder (the usual order in an archive) needs no call, and one in
// a folder below it looks only at the folders it adds.  One memo per form
// of path; the wide one is sfx.wideKnownFolder.  Cleared for every run, and
// whenever a create finds its path gone.
static char knownFolder[PATH_SIZE];

void ForgetKnownFolder(void)
{
    knownFolder[0] = 0;
    if (sfx.wideKnownFolder)
        sfx.wideKnownFolder[0] = 0;
}

static int UnitAt(const FsPath *path, int index)
{
    return path->ansi ? (unsigned char)path->ansi[index] : path->wide[index];
}

static int MemoUnitAt(const FsPath *path, int index)
{
    return path->ansi ? (unsigned char)knownFolder[index] : sfx.wideKnownFolder[index];
}

static int PathLength(const FsPath *path)
{
    return path->ansi ? lstrlenA(path->ansi) : lstrlenW(path->wide);
}

// The index of the backslash that ends the target folder in an entry path.
static int TargetEnd(const FsPath *path)
{
    return (path->ansi ? sfx.targetLength : sfx.wideTargetLength) - 1;
}

// How much of the folder `path` names up to `end` is made sure of through
// the memo: an index at a component's end (`end` itself when the whole), or
// -1.  Byte for byte: the locale's collation may take two names as equal.
static int KnownPrefix(const FsPath *path, int end)
{
    if (MemoUnitAt(path, 0) == 0)
        return -1;
    int i = 0;
    while (i < end && MemoUnitAt(path, i) != 0 && MemoUnitAt(path, i) == UnitAt(path, i))
        i++;
    if (MemoUnitAt(path, i) == 0 && (i == end || UnitAt(path, i) == '\\'))
        return i;                       // the memo's folder, or one on the path's way below it
    if (i == end && MemoUnitAt(path, i) == '\\')
        return i;                       // a folder above the memo's
    // The last folder both share is above the memo's, so made sure of too.
    if (path->ansi)
        return LastSeparator(path->ansi, i);
    while (--i >= 0)
        if (UnitAt(path, i) == '\\')
            return i;
    return -1;
}

static void RememberFolder(const FsPath *path, int end)
{
    if (path->ansi) {
        lstrcpynA(knownFolder, path->ansi, end + 1);
    } else {
        for (int i = 0; i < end; i++)
            sfx.wideKnownFolder[i] = path->wide[i];
        sfx.wideKnownFolder[end] = 0;
    }
}

// The target folder itself, which StartExtraction made sure of: made again
// when it went away meanwhile.  Above it, the path is the user's or the
// header's, and followed.
static int MakeTargetFolder(void)
{
    return CreateDirectoryPath(sfx.targetFolder, FALSE);
}

// One folder below the target folder, whose parents are made sure of, so
// its attributes are its own and not a link's target.  `fresh`: a folder
// above was made just now, so this one cannot exist yet (one call saved);
// set when this one is made.
static int MakeOneFolder(const FsPath *folder, BOOL *fresh)
{
    BOOL looked = !*fresh;
    DWORD attributes = looked ? FsGetAttributes(folder) : INVALID_FILE_ATTRIBUTES;
    for (;;) {
        BYTE retry;
        if (IsLink(attributes))
            return FOLDER_LINK;
        if (IsFolder(attributes))
            return FOLDER_READY;
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            ReportPathError(MSG_DIR_IS_FILE, 0, folder, &retry, POL_SKIP_CREATE, FALSE);
        } else if (FsCreateFolder(folder)) {
            *fresh = TRUE;
            return FOLDER_READY;
        } else {
            DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS && !looked) {
                looked = TRUE;      // made by someone else meanwhile: look at what it is
                attributes = FsGetAttributes(folder);
                continue;
            }
            ReportPathError(MSG_CREATE_DIR, error, folder, &retry, POL_SKIP_CREATE, FALSE);
        }
        if (!retry)
            return FOLDER_GIVEN_UP;
        looked = TRUE;
        attributes = FsGetAttributes(folder);
    }
}

// Makes sure that the entry path's text up to `end` is a folder, every
// folder below the target folder looked at from the top down, on itself:
// one that is a link refuses the entry, which the report names.  1, or -1
// when given up.
static int MakeEntryFolders(const FsPath *path, int end)
{
    int targetEnd = TargetEnd(path);
    if (end == targetEnd + 1)
        end = targetEnd;                // an empty name: the target folder itself
    int from = KnownPrefix(path, end);
    if (from == end)
        return 1;
    if (from < targetEnd) {
        if (MakeTargetFolder() == -1)
            return -1;
        from = targetEnd;
    }
    BOOL fresh = FALSE;
    for (int at = from; at < end;) {
        int next = at + 1;
        if (path->ansi)
            next = NextSeparator(path->ansi, next, end);
        while (next < end && UnitAt(path, next) != '\\')
            next++;
        int kept = UnitAt(path, next);
        FsPutUnit(path, next, 0);
        int result = MakeOneFolder(path, &fresh);
        FsPutUnit(path, next, (char)kept);
        if (result == FOLDER_LINK) {
            ReportPathError(MSG_LINK_REFUSED, 0, path, NULL, POL_SKIP_CREATE, FALSE);
            return -1;
        }
        if (result == FOLDER_GIVEN_UP)
            return -1;
        at = next;
    }
    RememberFolder(path, end);
    return 1;
}

// The folders of a file entry's path.
static int CreateParent(const FsPath *path)
{
    int slash = FsParentEnd(path);
    return slash < 0 ? 1 : MakeEntryFolders(path, slash);
}

int CreateDirectoryPath(WCHAR *path, BOOL noSkip)
{
    // A root such as D: or \\server\share is never created.
    if (GetRootLength(path) > lstrlenW(path))
        return 1;
    FsPath folder = {NULL, path};
    DWORD attributes = FsGetAttributes(&folder);
    if (IsFolder(attributes))
        return 1;
    int slash = FsParentEnd(&folder);
    if (slash >= 0) {
        path[slash] = 0;
        int parent = CreateDirectoryPath(path, FALSE);
        path[slash] = '\\';
        if (parent == -1)
            return -1;
    }
    for (;;) {
        BYTE retry;
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ReportPathError(MSG_DIR_IS_FILE, 0, &folder, &retry, POL_SKIP_CREATE, noSkip);
        } else {
            if (FsCreateFolder(&folder))
                return 1;
            ReportPathError(MSG_CREATE_DIR, GetLastError(), &folder, &retry, POL_SKIP_CREATE, noSkip);
        }
        if (!retry)
            return -1;
        attributes = FsGetAttributes(&folder);
    }
}

// The archive's own name with the entry's name below the target folder: the
// "file from the archive" of the question, in the entry path's form.
static void BuildSourceName(const FsPath *path, char *sourceName, WCHAR *wideSourceName, FsPath *source)
{
    if (path->wide) {
        DWORD length = GetModuleFileNameW(NULL, wideSourceName, PATH_SIZE - 1);
        wideSourceName[length] = 0;
        lstrcpynW(wideSourceName + length, path->wide + sfx.wideTargetLength - 1, SOURCE_NAME_SIZE - length);
        source->ansi = NULL;
        source->wide = wideSourceName;
    } else {
        DWORD length = GetModuleFileNameA(NULL, sourceName, PATH_SIZE - 1);
        sourceName[length] = 0;
        lstrcpynA(sourceName + length, path->ansi + sfx.targetLength - 1, SOURCE_NAME_SIZE - length);
        source->ansi = sourceName;
        source->wide = NULL;
    }
}

// Asks about the existing file, last written at `written`, of
// `existingSize` bytes.  6 overwrite, 112 skip, anything else stop.
static INT_PTR AskOverwrite(const FsPath *path, const FILETIME *written, uint64_t existingSize,
                            const FILETIME *entryTime, BOOL timeValid, uint32_t size)
{
    char targetInfo[FILE_INFO_SIZE], sourceInfo[FILE_INFO_SIZE], sourceName[SOURCE_NAME_SIZE];
    WCHAR wideSourceName[SOURCE_NAME_SIZE];
    FormatFileInfo(targetInfo, written, existingSize);
    // An entry without a valid time keeps its creation time; show the
    // existing file's time for it rather than an invented one.
    FormatFileInfo(sourceInfo, timeValid ? entryTime : written, size);
    FsPath source;
    BuildSourceName(path, sourceName, wideSourceName, &source);
    return ConfirmOverwrite(&source, sourceInfo, path, targetInfo);
}

// The existing name's time and size for the question, from the name itself,
// opened without following a link.  FALSE when it cannot be opened so: for
// a link (`attributes` are the name's own) that means the system followed
// it, as Wine does whatever the flag says; such a link can be neither
// described nor removed safely.
static BOOL ExistingInfo(const FsPath *path, DWORD attributes, FILETIME *written, uint64_t *size)
{
    HANDLE probe = FsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (probe == INVALID_HANDLE_VALUE)
        return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL known = GetFileInformationByHandle(probe, &info);
    CloseHandle(probe);
    if (!known)
        info.ftLastWriteTime.dwLowDateTime = info.ftLastWriteTime.dwHighDateTime = info.nFileSizeHigh =
            info.nFileSizeLow = info.dwFileAttributes = 0;
    if (IsLink(attributes) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FALSE;
    *written = info.ftLastWriteTime;
    *size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    return TRUE;
}

enum { ASIDE_NAME_UNITS = 16, ASIDE_TRIES = 16 };   // "~SFXxxxxxxxx.TMP"

// Writes the name "~SFXxxxxxxxx.TMP" after the folder text that ends at `at`.
static void PutAsideName(const FsPath *aside, int at, DWORD number)
{
    char name[ASIDE_NAME_UNITS + 1];
    wsprintfA(name, "~SFX%08lX.TMP", (unsigned long)number);
    for (int i = 0; i <= ASIDE_NAME_UNITS; i++)
        FsPutUnit(aside, at + i, name[i]);
}

// The new file for an existing name the user said to overwrite, with
// nothing written through that name: a file made fresh under a unique name
// beside it, then renamed over it while held open.  The rename replaces the
// name itself, so a link there goes (never its target: deleting or
// truncating through a Unix link reaches the target under Wine, which
// cannot even tell a link to a file), and a hard link's other names keep the
// old content.  Read-only is cleared only when the rename meets it, and never
// on a name known to be a link.  A handle, or INVALID_HANDLE_VALUE with the
// system's error.
static HANDLE ReplaceExisting(const FsPath *path, DWORD attributes)
{
    int at = FsParentEnd(path) + 1;
    char ansi[PATH_SIZE];
    FsPath aside = {NULL, NULL};
    if (path->ansi) {
        if (at + ASIDE_NAME_UNITS >= PATH_SIZE) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        lstrcpynA(ansi, path->ansi, at + 1);
        aside.ansi = ansi;
    } else {
        aside.wide = (WCHAR *)PortAlloc((SIZE_T)(at + ASIDE_NAME_UNITS + 1) * sizeof(WCHAR));
        if (!aside.wide) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return INVALID_HANDLE_VALUE;
        }
        for (int i = 0; i < at; i++)
            aside.wide[i] = path->wide[i];
    }
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD number = GetTickCount() ^ (GetCurrentThreadId() << 16);
    for (int attempt = 0; attempt < ASIDE_TRIES && file == INVALID_HANDLE_VALUE; attempt++, number += 0x9E3779B9u) {
        PutAsideName(&aside, at, number);
        // Shared for deletion, so the rename may move it while it is open.
        file = FsCreateFile(&aside, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        DWORD error = GetLastError();
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file != INVALID_HANDLE_VALUE) {
        BOOL moved = FsReplaceName(&aside, path);
        if (!moved && GetLastError() == ERROR_ACCESS_DENIED && !IsLink(attributes) &&
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            FsSetAttributes(path, FILE_ATTRIBUTE_NORMAL);
            moved = FsReplaceName(&aside, path);
        }
        if (!moved) {
            DWORD error = GetLastError();
            CloseHandle(file);
            FsDeleteFile(&aside);
            SetLastError(error);
            file = INVALID_HANDLE_VALUE;
        }
    }
    if (aside.wide) {
        DWORD error = GetLastError();
        PortFree(aside.wide);
        SetLastError(error);
    }
    return file;
}

// Why replacing `path` failed.  A rename over a file that another program
// holds open, not shared for deletion, fails as access denied, which reads
// as a matter of rights: a look at the name tells the program's hold apart.
static DWORD ReplaceError(const FsPath *path)
{
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED)
        return error;
    HANDLE probe = FsCreateFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return error;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : error;
}

// Windows 95/98/Me have neither links nor a rename over an open file: the
// existing file is deleted (read-only cleared first) and made anew.
static HANDLE ReplaceExisting9x(const FsPath *path, DWORD attributes)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        FsSetAttributes(path, FILE_ATTRIBUTE_NORMAL);
    if (!FsDeleteFile(path) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return INVALID_HANDLE_VALUE;
    return FsCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

HANDLE CreateOutputFile(const EntryOutput *entry, DWORD attributes, const FILETIME *entryTime, BOOL timeValid,
                        uint32_t size)
{
    const FsPath *path = &entry->path;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        MakeEntryFolders(path, PathLength(path));
        return INVALID_HANDLE_VALUE;
    }
    if (CreateParent(path) == -1)
        return INVALID_HANDLE_VALUE;

    // The file is created first and looked at only when that fails: a new
    // name (the usual case) costs one call.  A link by the name is never
    // followed, not even a dangling one.
    BOOL remade = FALSE;
    for (;;) {
        BYTE retry;
        HANDLE file = FsCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND && !remade) {
            // The folder went away since it was made: make it again, once.
            remade = TRUE;
            ForgetKnownFolder();
            if (CreateParent(path) == -1)
                return INVALID_HANDLE_VALUE;
            continue;
        }
        DWORD existing = FsGetAttributes(path);
        if (IsFolder(existing)) {
            ReportPathError(MSG_FILE_IS_DIR, 0, path, &retry, POL_SKIP_CREATE, FALSE);
            if (retry)
                continue;
            return INVALID_HANDLE_VALUE;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            ReportPathError(MSG_CREATE_FILE, error, path, &retry, POL_SKIP_CREATE, FALSE);
            if (retry)
                continue;
            return INVALID_HANDLE_VALUE;
        }
        // Keeping the file needs nothing of it, so one that another program
        // holds open is kept like any other.  The question describes the
        // name itself (a link's own time and size), and a link is replaced
        // only once known as itself.
        INT_PTR answer = KnownOverwriteAnswer(existing);
        if (answer != IDC_SKIP && (answer == 0 || IsLink(existing))) {
            FILETIME written;
            uint64_t existingSize;
            if (!ExistingInfo(path, existing, &written, &existingSize)) {
                if (IsLink(existing))
                    ReportPathError(MSG_LINK_REFUSED, 0, path, &retry, POL_SKIP_CREATE, FALSE);
                else
                    ReportPathError(MSG_CREATE_FILE, GetLastError(), path, &retry, POL_SKIP_CREATE, FALSE);
                if (retry)
                    continue;
                return INVALID_HANDLE_VALUE;
            }
            if (answer == 0)
                answer = AskOverwrite(path, &written, existingSize, entryTime, timeValid, size);
        }
        while (answer == IDYES) {
            file = sfx.osKind == OS_WINDOWS_9X ? ReplaceExisting9x(path, existing) : ReplaceExisting(path, existing);
            if (file != INVALID_HANDLE_VALUE)
                return file;
            // In use, or refused: Retry tries the replacement again.
            ReportPathError(MSG_CREATE_FILE, ReplaceError(path), path, &retry, POL_SKIP_CREATE, FALSE);
            if (!retry)
                return INVALID_HANDLE_VALUE;
            existing = FsGetAttributes(path);
        }
        if (answer == IDC_SKIP) {
            LogName("skipped", &entry->name, "the file exists and is kept");
        } else {
            NoteFailure(answer == IDCANCEL ? EXIT_CANCELLED : EXIT_FAILED);
            sfx.stopRequested = TRUE;
        }
        return INVALID_HANDLE_VALUE;
    }
}
