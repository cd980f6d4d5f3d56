// What the stub loads and binds at run time, and from where.  The image
// imports only kernel32, user32, gdi32 and advapi32, which the system
// resolves before the entry point from its own folder (KnownDLLs); the shell
// is loaded here after the library search has been narrowed to the system
// folder.  Every routine the stub looks up by name is declared below, with
// the library it comes from, and looked up in base/syslib.cpp alone.
#ifndef SFX_SYSLIB_H
#define SFX_SYSLIB_H

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

// kernel32 and user32: routines that not every Windows the stub runs on has
// (an import would keep it from loading there), with the first that has
// each; every caller does without a missing one.
typedef BOOL(WINAPI *SetDefaultDllDirectoriesFn)(DWORD flags);     // 8; 7 and Vista with KB2533623
typedef BOOL(WINAPI *SetDllDirectoryFn)(const char *path);         // XP SP1
typedef BOOL(WINAPI *IsProcessorFeaturePresentFn)(DWORD feature);  // 98 and NT 4
typedef BOOL(WINAPI *AttachConsoleFn)(DWORD process);              // XP
typedef HANDLE(WINAPI *CreateJobObjectFn)(LPSECURITY_ATTRIBUTES attributes, LPCSTR name);    // 2000
typedef BOOL(WINAPI *AssignProcessToJobObjectFn)(HANDLE job, HANDLE process);               // 2000
typedef BOOL(WINAPI *QueryInformationJobObjectFn)(HANDLE job, JOBOBJECTINFOCLASS kind, LPVOID info, DWORD size,
                                                  LPDWORD returned);                        // 2000
typedef BOOL(WINAPI *TerminateJobObjectFn)(HANDLE job, UINT exitCode);                       // 2000
typedef UINT(WINAPI *GetDpiForWindowFn)(HWND window);              // user32, 10 1607
// comctl32, loaded by name for the manifest's redirection (LoadCommonControls).
typedef BOOL(WINAPI *InitCommonControlsExFn)(const INITCOMMONCONTROLSEX *classes);
// shell32, loaded by its full path (the Shell...Sys routines below).
typedef BOOL(WINAPI *ShellExecuteExFn)(void *info);                  // the A or W record
typedef HINSTANCE(WINAPI *ShellExecuteFn)(HWND, const char *, const char *, const char *, const char *, INT);
typedef LPITEMIDLIST(WINAPI *BrowseForFolderFn)(BROWSEINFOW *info);
typedef BOOL(WINAPI *GetPathFromIdListFn)(LPCITEMIDLIST list, void *path);   // char or WCHAR
typedef HRESULT(WINAPI *GetMallocFn)(IMalloc **allocator);

// The libraries SystemRoutine looks in.  The image imports both, so the
// system loaded them from its own folder before the entry point; the lookup
// finds a loaded library and never loads one.
enum { SYSLIB_KERNEL32, SYSLIB_USER32 };

// The routine `name` of kernel32 or user32 (SYSLIB_), or null where this
// Windows lacks it.
void *SystemRoutine(int library, const char *name);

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
