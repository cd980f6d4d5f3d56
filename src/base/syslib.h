// What the stub loads at run time, and from where.  The image imports only
// kernel32, user32, gdi32 and advapi32, which the system resolves before the
// entry point from its own folder (KnownDLLs); the shell is loaded here after
// the library search has been narrowed to the system folder.
#ifndef SFX_SYSLIB_H
#define SFX_SYSLIB_H

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

// Called first at the entry point: later loads by name, including the ones
// system code makes for itself, no longer look in the program's folder.
void RestrictDllSearch(void);

// Loads Common Controls 6 and registers its window classes, before the
// first window: the manifest redirects the dialogs' buttons, edit boxes and
// static controls to it from Windows XP on.  Nothing on older systems, which
// ignore the manifest and would look for the library in the program's folder.
void LoadCommonControls(void);

// The shell's routines, loaded from the system folder on first use.  When
// shell32 or the routine cannot be found they fail as the routine would:
// FALSE with the last error set, or NULL.  The paths are UTF-16, as the
// target folder is held: the wide routines on the NT family, the ANSI ones
// on Windows 95/98/Me after an exact conversion.
BOOL ShellExecuteExSys(SHELLEXECUTEINFOW *info);
void ShellOpenSys(const char *file);
// The record's texts are ANSI on Windows 95/98/Me (the two records differ
// only in their texts' type).
LPITEMIDLIST ShellBrowseForFolderSys(BROWSEINFOW *info);
BOOL ShellGetPathFromIdListSys(LPCITEMIDLIST list, WCHAR *path);    // PATH_SIZE units
void ShellFreeIdListSys(LPITEMIDLIST list);

#endif
