// File-system calls on a path held as ANSI text or as UTF-16.  Names the ANSI
// code page holds keep the ANSI calls; a UTF-8 name it cannot hold is created
// through the wide calls, which only the NT family has.  On Windows 95/98/Me
// the wide calls are stubs that fail, so a wide path there goes through the
// ANSI call after conversion (only the temporary folder's removal asks that).
#ifndef SFX_FSPATH_H
#define SFX_FSPATH_H

#include <windows.h>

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

#endif
