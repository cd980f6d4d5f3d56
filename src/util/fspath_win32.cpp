// FsPath calls: the ANSI or the wide form of each file-system call, chosen by
// the form the path is held in.
#include "util/fspath.h"
#include "app/state.h"
#include "util/paths.h"

// A wide path on Windows 95/98/Me, whose wide calls are stubs: its ANSI form
// (every name such a system gives out fits its code page).  FALSE when it
// does not convert.
static BOOL AnsiOf(const WCHAR *wide, char *ansi)
{
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, PATH_SIZE, NULL, NULL) > 0;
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

DWORD FsGetAttributes(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    return ansi ? GetFileAttributesA(ansi) : GetFileAttributesW(path->wide);
}

BOOL FsSetAttributes(const FsPath *path, DWORD attributes)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    return ansi ? SetFileAttributesA(ansi, attributes) : SetFileAttributesW(path->wide, attributes);
}

HANDLE FsCreateFile(const FsPath *path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    if (ansi)
        return CreateFileA(ansi, access, share, NULL, disposition, flags, NULL);
    return CreateFileW(path->wide, access, share, NULL, disposition, flags, NULL);
}

BOOL FsCreateFolder(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    return ansi ? CreateDirectoryA(ansi, NULL) : CreateDirectoryW(path->wide, NULL);
}

BOOL FsDeleteFile(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    return ansi ? DeleteFileA(ansi) : DeleteFileW(path->wide);
}

BOOL FsRemoveFolder(const FsPath *path)
{
    char scratch[PATH_SIZE];
    const char *ansi = AnsiCallPath(path, scratch);
    return ansi ? RemoveDirectoryA(ansi) : RemoveDirectoryW(path->wide);
}

int FsParentEnd(const FsPath *path)
{
    if (path->ansi) {
        int length = lstrlenA(path->ansi);
        if (length < 2)
            return -1;
        char *slash = FindLastChar(path->ansi, path->ansi + length - 1, '\\');
        return slash ? (int)(slash - path->ansi) : -1;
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
    if (sfx.osKind != OS_WINDOWS_9X)
        return FindFirstFileW(pattern, found);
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
