// FsPath calls: the ANSI or the wide form of each file-system call, chosen by
// the form the path is held in.
#include "base/fspath.h"
#include "base/state.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"

BOOL FsWiden(const char *text, WCHAR *wide, int units)
{
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, units) > 0;
}

BOOL FsNarrow(const WCHAR *text, char *ansi, int size)
{
    int32_t length = PortWideToAnsi((const uint16_t *)text, lstrlenW(text), ansi, size - 1);
    if (length < 0) {
        SetLastError(length == PORT_UNMAPPABLE ? ERROR_NO_UNICODE_TRANSLATION : ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    ansi[length] = 0;
    return TRUE;
}

// A wide path on Windows 95/98/Me, whose wide calls are stubs: its ANSI form
// (every name such a system gives out fits its code page, and the target
// folder came from ANSI text there).  FALSE when it does not convert.
static BOOL AnsiOf(const WCHAR *wide, char *ansi)
{
    return FsNarrow(wide, ansi, PATH_SIZE);
}

// The path the ANSI call of Windows 95/98/Me takes, or null when the wide
// call is to be made (into `scratch`, PATH_SIZE bytes).
static const char *AnsiCallPath(const FsPath *path, char *scratch)
{
    if (path->ansi)
        return path->ansi;
    if (sfx.osKind != OS_WINDOWS_9X)
        return NULL;
    return AnsiOf(path->wide, scratch) ? scratch : "";
}

// A wide path as the wide call takes it: itself while the plain calls can
// take it (or it already names its form), else a heap copy in the "\\?\"
// form, which the caller frees with EndWide.  Per call, for long paths only:
// the common short path costs nothing, and no state is shared between the
// threads.
struct WideCall {
    const WCHAR *path;              // what the wide call is given
    WCHAR *block;                   // the long form's heap copy, or null
};

static BOOL BeginWide(const WCHAR *wide, WideCall *call)
{
    call->path = wide;
    call->block = NULL;
    int length = lstrlenW(wide);
    if (length <= FS_PLAIN_PATH_MAX ||
        (wide[0] == '\\' && wide[1] == '\\' && (wide[2] == '?' || wide[2] == '.') && wide[3] == '\\'))
        return TRUE;
    BOOL share = wide[0] == '\\' && wide[1] == '\\';
    const WCHAR *prefix = share ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    const WCHAR *rest = share ? wide + 2 : wide;
    int prefixLength = share ? 8 : 4;
    int restLength = share ? length - 2 : length;
    WCHAR *block = (WCHAR *)PortAlloc((SIZE_T)(prefixLength + restLength + 1) * sizeof(WCHAR));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    MoveBytes(block, prefix, prefixLength * sizeof(WCHAR));
    MoveBytes(block + prefixLength, rest, (restLength + 1) * sizeof(WCHAR));
    call->path = block;
    call->block = block;
    return TRUE;
}

// Frees the long form; the call's error code stays for the caller.
static void EndWide(WideCall *call)
{
    if (call->block) {
        DWORD error = GetLastError();
        PortFree(call->block);
        SetLastError(error);
    }
}

DWORD FsGetAttributes(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return GetFileAttributesA(ansi);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = GetFileAttributesW(call.path);
    EndWide(&call);
    return attributes;
}

BOOL FsSetAttributes(const FsPath *path, DWORD attributes)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return SetFileAttributesA(ansi, attributes);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return FALSE;
    BOOL done = SetFileAttributesW(call.path, attributes);
    EndWide(&call);
    return done;
}

HANDLE FsCreateFile(const FsPath *path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    if (sfx.osKind != OS_NT5_OR_LATER)
        flags &= ~(DWORD)FILE_FLAG_OPEN_REPARSE_POINT;
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return CreateFileA(ansi, access, share, NULL, disposition, flags, NULL);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileW(call.path, access, share, NULL, disposition, flags, NULL);
    EndWide(&call);
    return file;
}

BOOL FsCreateFolder(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return CreateDirectoryA(ansi, NULL);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return FALSE;
    BOOL done = CreateDirectoryW(call.path, NULL);
    EndWide(&call);
    return done;
}

BOOL FsDeleteFile(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return DeleteFileA(ansi);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return FALSE;
    BOOL done = DeleteFileW(call.path);
    EndWide(&call);
    return done;
}

BOOL FsRemoveFolder(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return RemoveDirectoryA(ansi);
    WideCall call;
    if (!BeginWide(path->wide, &call))
        return FALSE;
    BOOL done = RemoveDirectoryW(call.path);
    EndWide(&call);
    return done;
}

int FsParentEnd(const FsPath *path)
{
    if (path->ansi) {
        int length = lstrlenA(path->ansi);
        if (length < 2)
            return -1;
        return LastSeparator(path->ansi, length - 1);
    }
    int index = lstrlenW(path->wide) - 1;
    while (--index >= 0)
        if (path->wide[index] == '\\')
            return index;
    return -1;
}

void FsPutUnit(const FsPath *path, int index, char unit)
{
    if (path->ansi)
        path->ansi[index] = unit;
    else
        path->wide[index] = (WCHAR)unit;
}

// The ANSI find data as the wide walk reads it.
static BOOL WidenFound(const WIN32_FIND_DATAA *ansi, WIN32_FIND_DATAW *found)
{
    found->dwFileAttributes = ansi->dwFileAttributes;
    return MultiByteToWideChar(CP_ACP, 0, ansi->cFileName, -1, found->cFileName, MAX_PATH) > 0;
}

HANDLE FsFindFirst(const WCHAR *pattern, WIN32_FIND_DATAW *found)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        WideCall call;
        if (!BeginWide(pattern, &call))
            return INVALID_HANDLE_VALUE;
        HANDLE search = FindFirstFileW(call.path, found);
        EndWide(&call);
        return search;
    }
    char ansiPattern[PATH_SIZE];
    WIN32_FIND_DATAA ansi;
    HANDLE search = AnsiOf(pattern, ansiPattern) ? FindFirstFileA(ansiPattern, &ansi) : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE && !WidenFound(&ansi, found)) {
        FindClose(search);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FsFindNext(HANDLE search, WIN32_FIND_DATAW *found)
{
    if (sfx.osKind != OS_WINDOWS_9X)
        return FindNextFileW(search, found);
    WIN32_FIND_DATAA ansi;
    while (FindNextFileA(search, &ansi))
        if (WidenFound(&ansi, found))
            return TRUE;
    return FALSE;
}

BOOL FsReplaceName(const FsPath *from, const FsPath *to)
{
    if (from->ansi && to->ansi)
        return MoveFileExA(from->ansi, to->ansi, MOVEFILE_REPLACE_EXISTING);
    WideCall source, target;
    if (!from->wide || !to->wide || !BeginWide(from->wide, &source))
        return FALSE;
    BOOL done = FALSE;
    if (BeginWide(to->wide, &target)) {
        done = MoveFileExW(source.path, target.path, MOVEFILE_REPLACE_EXISTING);
        EndWide(&target);
    }
    EndWide(&source);
    return done;
}

// The ANSI call's answer on Windows 95/98/Me, in UTF-16: its length in
// units, or the answer itself when the call failed or did not fit.
static DWORD WidenAnswer(DWORD length, const char *ansi, WCHAR *folder)
{
    if (length == 0 || length >= PATH_SIZE)
        return length;
    return FsWiden(ansi, folder, PATH_SIZE) ? (DWORD)lstrlenW(folder) : 0;
}

DWORD FsQueryFolder(int which, WCHAR *folder)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        switch (which) {
        case FS_TEMP_FOLDER:
            return GetTempPathW(PATH_SIZE, folder);
        case FS_WINDOWS_FOLDER:
            return GetWindowsDirectoryW(folder, PATH_SIZE);
        case FS_SYSTEM_FOLDER:
            return GetSystemDirectoryW(folder, PATH_SIZE);
        default:
            return GetCurrentDirectoryW(PATH_SIZE, folder);
        }
    }
    char ansi[PATH_SIZE];
    DWORD length;
    switch (which) {
    case FS_TEMP_FOLDER:
        length = GetTempPathA(PATH_SIZE, ansi);
        break;
    case FS_WINDOWS_FOLDER:
        length = GetWindowsDirectoryA(ansi, PATH_SIZE);
        break;
    case FS_SYSTEM_FOLDER:
        length = GetSystemDirectoryA(ansi, PATH_SIZE);
        break;
    default:
        length = GetCurrentDirectoryA(PATH_SIZE, ansi);
        break;
    }
    return WidenAnswer(length, ansi, folder);
}

DWORD FsEnvironmentFolder(const char *name, WCHAR *folder)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        WCHAR wideName[PATH_SIZE];
        return FsWiden(name, wideName, PATH_SIZE) ? GetEnvironmentVariableW(wideName, folder, PATH_SIZE) : 0;
    }
    char ansi[PATH_SIZE];
    return WidenAnswer(GetEnvironmentVariableA(name, ansi, PATH_SIZE), ansi, folder);
}

DWORD FsExpandFolder(const WCHAR *text, WCHAR *folder)
{
    // The calls count the terminator.
    if (sfx.osKind != OS_WINDOWS_9X) {
        DWORD units = ExpandEnvironmentStringsW(text, folder, PATH_SIZE);
        return units > PATH_SIZE ? units : units - (units != 0);
    }
    char ansi[PATH_SIZE], expanded[PATH_SIZE];
    if (!FsNarrow(text, ansi, PATH_SIZE))
        return 0;
    DWORD size = ExpandEnvironmentStringsA(ansi, expanded, PATH_SIZE);
    return WidenAnswer(size > PATH_SIZE ? size : size - (size != 0), expanded, folder);
}

BOOL FsSetCurrentFolder(const WCHAR *folder)
{
    char ansi[PATH_SIZE];
    if (sfx.osKind != OS_WINDOWS_9X)
        return SetCurrentDirectoryW(folder);
    return FsNarrow(folder, ansi, PATH_SIZE) && SetCurrentDirectoryA(ansi);
}

BOOL FsTempFileName(const WCHAR *folder, WCHAR *name)
{
    if (sfx.osKind != OS_WINDOWS_9X)
        return GetTempFileNameW(folder, L"SFX", 0, name);
    char ansiFolder[PATH_SIZE], ansiName[PATH_SIZE];
    return FsNarrow(folder, ansiFolder, PATH_SIZE) && GetTempFileNameA(ansiFolder, "SFX", 0, ansiName) &&
           FsWiden(ansiName, name, PATH_SIZE);
}

DWORD FsFullPath(const WCHAR *path, WCHAR *full)
{
    if (sfx.osKind != OS_WINDOWS_9X) {
        DWORD length = GetFullPathNameW(path, PATH_SIZE, full, NULL);
        return length < PATH_SIZE ? length : 0;
    }
    char ansiPath[PATH_SIZE], ansiFull[PATH_SIZE];
    if (!FsNarrow(path, ansiPath, PATH_SIZE))
        return 0;
    DWORD length = WidenAnswer(GetFullPathNameA(ansiPath, PATH_SIZE, ansiFull, NULL), ansiFull, full);
    return length < PATH_SIZE ? length : 0;
}
