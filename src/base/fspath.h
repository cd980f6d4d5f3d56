// File-system calls on a path held as ANSI text or as UTF-16.  Names the ANSI
// code page holds keep the ANSI calls; a UTF-8 name it cannot hold is created
// through the wide calls, which only the NT family has.  On Windows 95/98/Me
// the wide calls are stubs that fail, so a wide path there goes through the
// ANSI call after an exact conversion: the target folder, which is held in
// UTF-16 on every system, and the temporary folder's removal take that way.
//
// Beside them, the folders the system names (temporary files, Windows,
// system, current, environment variables) in UTF-16: the wide calls on the
// NT family, where a folder's name may hold any character; on Windows
// 95/98/Me the ANSI calls, whose text is converted exactly.
#ifndef SFX_FSPATH_H
#define SFX_FSPATH_H

#include <windows.h>

#include "util/paths.h"

// The longest path the plain (not "\\?\") calls take on the NT family:
// CreateDirectory keeps room for an 8.3 name below the folder, so its full
// path must leave 12 of MAX_PATH's characters free.  A wide path longer than
// this goes to the system in its "\\?\" form (\\?\UNC\ for a share),
// which lifts the limit to WIDE_PATH_SIZE without any setting; that form is
// taken literally, so such a path must already be in the system's normal
// form (backslashes only, no empty, "." or ".." component, no trailing dots
// or blanks on a component).  Callers never build the prefix themselves.
enum { FS_PLAIN_PATH_MAX = MAX_PATH - 12 - 1 };

// Attributes that protect an existing file: overwriting one takes an answer of
// its own, and removing one takes clearing them first.
enum { PROTECTED_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM };

// One of the two is set.
struct FsPath {
    char *ansi;                     // ANSI path text, or null
    WCHAR *wide;                    // UTF-16 path text, or null
};

DWORD FsGetAttributes(const FsPath *path);
BOOL FsSetAttributes(const FsPath *path, DWORD attributes);
// FILE_FLAG_OPEN_REPARSE_POINT in `flags` is given to the systems that know
// it (Windows 2000 and later) and left out elsewhere, where no links exist.
HANDLE FsCreateFile(const FsPath *path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL FsCreateFolder(const FsPath *path);
BOOL FsDeleteFile(const FsPath *path);
BOOL FsRemoveFolder(const FsPath *path);

// The index of the backslash before the path's last character that ends its
// parent folder, or -1; FsPutUnit cuts the text there and puts it back.
int FsParentEnd(const FsPath *path);
void FsPutUnit(const FsPath *path, int index, char unit);

// MoveFileEx with MOVEFILE_REPLACE_EXISTING (NT family): `to` becomes the
// file named `from`.  The rename replaces the name `to` itself, never what
// a link by that name points to, on Windows and under Wine alike.
BOOL FsReplaceName(const FsPath *from, const FsPath *to);

// FindFirstFileW and FindNextFileW, with only the attributes and the name
// filled in on Windows 95/98/Me.
HANDLE FsFindFirst(const WCHAR *pattern, WIN32_FIND_DATAW *found);
BOOL FsFindNext(HANDLE search, WIN32_FIND_DATAW *found);

// ANSI text in UTF-16, into `units` units, and back into `size` bytes:
// exactly, or not at all.  A byte sequence the code page does not define,
// and a character it cannot hold (no look-alike stands in), give FALSE with
// ERROR_NO_UNICODE_TRANSLATION; a text that does not fit gives FALSE too.
BOOL FsWiden(const char *text, WCHAR *wide, int units);
BOOL FsNarrow(const WCHAR *text, char *ansi, int size);

// A folder the system names, into PATH_SIZE units (FS_ folder below): the
// call's answer, its length, or PATH_SIZE or more when it did not fit, or 0
// on failure with the last error set.
enum { FS_TEMP_FOLDER, FS_WINDOWS_FOLDER, FS_SYSTEM_FOLDER, FS_CURRENT_FOLDER };
DWORD FsQueryFolder(int which, WCHAR *folder);
// The value of the environment variable `name` (ANSI), the same way.
DWORD FsEnvironmentFolder(const char *name, WCHAR *folder);
// `text` with its environment references expanded, the same way.
DWORD FsExpandFolder(const WCHAR *text, WCHAR *folder);
// SetCurrentDirectory, GetTempFileName (prefix "SFX", into PATH_SIZE units)
// and GetFullPathName (into PATH_SIZE units; its length, or 0) on UTF-16
// paths of at most PATH_SIZE - 1 characters.
BOOL FsSetCurrentFolder(const WCHAR *folder);
BOOL FsTempFileName(const WCHAR *folder, WCHAR *name);
DWORD FsFullPath(const WCHAR *path, WCHAR *full);

// The path text operations of util/paths.h on the stub's UTF-16 text.
inline int GetRootLength(const WCHAR *path) { return GetRootLength((const uint16_t *)path); }
inline WCHAR *AppendBackslash(WCHAR *path) { return (WCHAR *)AppendBackslash((uint16_t *)path); }
inline void RemoveBackslash(WCHAR *path) { RemoveBackslash((uint16_t *)path); }
inline int GetRootPath(WCHAR *path) { return GetRootPath((uint16_t *)path); }
inline int CombinePath(WCHAR *folder, const WCHAR *relative)
{
    return CombinePath((uint16_t *)folder, (const uint16_t *)relative);
}
inline void JoinPath(WCHAR *folder, const WCHAR *component)
{
    JoinPath((uint16_t *)folder, (const uint16_t *)component);
}
inline int TrimFolderNames(WCHAR *folder) { return TrimFolderNames((uint16_t *)folder); }
inline bool HasFolderRoot(const WCHAR *folder) { return HasFolderRoot((const uint16_t *)folder); }

#endif
