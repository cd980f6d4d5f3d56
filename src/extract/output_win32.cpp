// Output files and folders: an entry's file is created inside the target
// folder with its missing parents; an existing file is replaced only after
// the user (or a remembered answer) said so.  Files are always created with
// CREATE_NEW first, so nothing is ever overwritten by accident.  An entry
// path is ANSI text or, for a name only UTF-16 holds, wide (util/fspath.h).
#include "extract/extract.h"
#include "extract/overwrite.h"
#include "app/state.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "util/paths.h"
#include "resource.h"

enum { SOURCE_NAME_SIZE = 520 };

static BOOL IsFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The last folder an entry's file went into, known to exist: the next file
// of the same folder (the usual order in an archive) needs no look at it.
// Cleared for every run, and whenever a create finds its path gone.
static char knownFolder[PATH_SIZE];

static int CreateFolderChain(const FsPath *path, BOOL noSkip);

void ForgetKnownFolder(void)
{
    knownFolder[0] = 0;
}

// Byte for byte: lstrcmpA compares by the locale's collation, under which
// two different names can sort as equal.
static BOOL SameText(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The folder an ANSI path names, through the memo: the next file of the same
// folder needs no look at it.
static int CreateKnownFolder(char *folder)
{
    if (SameText(folder, knownFolder))
        return 1;
    int result = CreateDirectoryPath(folder, FALSE);
    if (result == 1)
        lstrcpyA(knownFolder, folder);
    return result;
}

// Makes the text up to the last backslash before the path's final character
// a folder, then puts the backslash back.  1 when there is no parent.  A
// wide path's parents below the target folder are made in UTF-16; the target
// folder itself is ANSI text, and made as such.
static int CreateParent(const FsPath *path)
{
    int slash = FsParentEnd(path);
    if (slash < 0)
        return 1;
    int result;
    if (path->wide && slash < sfx.wideTargetLength) {
        char *folderEnd = sfx.targetPath + sfx.targetLength - 1;
        *folderEnd = 0;
        result = CreateKnownFolder(sfx.targetPath);
        *folderEnd = '\\';
        return result;
    }
    FsPutUnit(path, slash, 0);
    result = path->wide ? CreateFolderChain(path, FALSE) : CreateKnownFolder(path->ansi);
    FsPutUnit(path, slash, '\\');
    return result;
}

static int CreateFolderChain(const FsPath *path, BOOL noSkip)
{
    // A root such as D: or \\server\share is never created; a wide path
    // never reaches one, as its parents end at the target folder.
    if (path->ansi && GetRootLength(path->ansi) > lstrlenA(path->ansi))
        return 1;
    DWORD attributes = FsGetAttributes(path);
    if (IsFolder(attributes))
        return 1;
    if (CreateParent(path) == -1)
        return -1;
    for (;;) {
        BYTE retry;
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ReportPathError(MSG_DIR_IS_FILE, 0, path, &retry, POL_SKIP_CREATE, noSkip);
        } else {
            if (FsCreateFolder(path))
                return 1;
            ReportPathError(MSG_CREATE_DIR, GetLastError(), path, &retry, POL_SKIP_CREATE, noSkip);
        }
        if (!retry)
            return -1;
        attributes = FsGetAttributes(path);
    }
}

int CreateDirectoryPath(char *path, BOOL noSkip)
{
    FsPath ansi = {path, NULL};
    return CreateFolderChain(&ansi, noSkip);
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

// Asks about the existing file open as `existingFile` (which this closes).
// 6 overwrite, 112 skip, anything else stop.
static INT_PTR AskOverwrite(const FsPath *path, HANDLE existingFile, DWORD attributes, const FILETIME *entryTime,
                            BOOL timeValid, uint32_t size)
{
    char targetInfo[FILE_INFO_SIZE], sourceInfo[FILE_INFO_SIZE], sourceName[SOURCE_NAME_SIZE];
    WCHAR wideSourceName[SOURCE_NAME_SIZE];
    FILETIME written = {0, 0};
    GetFileTime(existingFile, NULL, NULL, &written);
    DWORD sizeHigh = 0;
    DWORD sizeLow = GetFileSize(existingFile, &sizeHigh);
    uint64_t existingSize = sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR
                                ? 0 : ((uint64_t)sizeHigh << 32) | sizeLow;
    CloseHandle(existingFile);
    FormatFileInfo(targetInfo, &written, existingSize);
    // An entry without a valid time keeps its creation time; show the
    // existing file's time for it rather than an invented one.
    FormatFileInfo(sourceInfo, timeValid ? entryTime : &written, size);
    FsPath source;
    BuildSourceName(path, sourceName, wideSourceName, &source);
    return ConfirmOverwrite(&source, sourceInfo, path, targetInfo, attributes);
}

HANDLE CreateOutputFile(const FsPath *path, DWORD attributes, const FILETIME *entryTime, BOOL timeValid,
                        uint32_t size)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        CreateFolderChain(path, FALSE);
        return INVALID_HANDLE_VALUE;
    }
    if (CreateParent(path) == -1)
        return INVALID_HANDLE_VALUE;

    // The file is created first and looked at only when that fails: a new
    // name (the usual case) costs one call.
    DWORD disposition = CREATE_NEW;
    BOOL remade = FALSE;
    for (;;) {
        BYTE retry;
        HANDLE file = FsCreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, disposition,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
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
        HANDLE probe = FsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
        if (probe == INVALID_HANDLE_VALUE) {
            ReportPathError(MSG_CREATE_FILE, error, path, &retry, POL_SKIP_CREATE, FALSE);
            if (retry)
                continue;
            return INVALID_HANDLE_VALUE;
        }
        INT_PTR answer = AskOverwrite(path, probe, existing, entryTime, timeValid, size);
        if (answer == IDYES) {
            FsSetAttributes(path, FILE_ATTRIBUTE_NORMAL);   // so a read-only file can be replaced
            disposition = CREATE_ALWAYS;
            continue;
        }
        if (answer != IDC_SKIP)
            sfx.stopRequested = TRUE;
        return INVALID_HANDLE_VALUE;
    }
}
