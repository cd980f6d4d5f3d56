// SystemRoutine, RestrictDllSearch, Common Controls and the shell routines
// behind LoadLibrary: every library the stub loads and every routine it looks
// up by name once the loader is done.  A distributable is usually run from a
// Downloads folder into which any web page can drop a DLL, and Windows looks
// for a library in the program's own folder before the system folder.  The
// libraries the image imports are resolved before any code of ours runs, so
// only system libraries that pull in nothing from the program's folder are
// imported; shell32 (which brings shlwapi, shcore, comctl32, uxtheme,
// propsys and more) is loaded after the search has been narrowed, by its full
// path in the system folder.
#include "base/syslib.h"
#include "base/fspath.h"
#include "base/state.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"

#ifndef ICC_STANDARD_CLASSES
#define ICC_STANDARD_CLASSES 0x4000
#endif

static_assert(sizeof(BROWSEINFOA) == sizeof(BROWSEINFOW), "the browser's records differ in their texts' type alone");

// Windows 8, and 7 and Vista with update KB2533623, search the system folder
// only; elsewhere loads by name still start in the program's folder.
static BOOL searchRestricted;

void *SystemRoutine(int library, const char *name)
{
    HMODULE module = GetModuleHandleA(library == SYSLIB_USER32 ? "user32.dll" : "kernel32.dll");
    return module ? (void *)GetProcAddress(module, name) : NULL;
}

// The same narrowing that the load-configuration record (loadconfig.cpp)
// asks Windows 10 to apply before the entry point, for what the imports pull in.
void RestrictDllSearch(void)
{
    SetDefaultDllDirectoriesFn setDefault =
        (SetDefaultDllDirectoriesFn)SystemRoutine(SYSLIB_KERNEL32, "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        searchRestricted = TRUE;
        return;
    }
    // Windows XP SP1 to 7 without the update: at least the current folder
    // leaves the search.  Windows 9x has neither routine.
    SetDllDirectoryFn setDirectory = (SetDllDirectoryFn)SystemRoutine(SYSLIB_KERNEL32, "SetDllDirectoryA");
    if (setDirectory)
        setDirectory("");
}

// By its name, not its path: the name is what the manifest's side-by-side
// redirection matches, and it comes before every folder of the search, the
// program's too.  The redirection exists from Windows XP on; a system that
// does not say it is NT 5.1 or later is left alone.
void LoadCommonControls(void)
{
    DWORD version = GetVersion();
    DWORD major = LOBYTE(LOWORD(version)), minor = HIBYTE(LOWORD(version));
    if ((version & 0x80000000u) || major < 5 || (major == 5 && minor < 1))
        return;
    HMODULE controls = LoadLibraryA("comctl32.dll");
    InitCommonControlsExFn init =
        controls ? (InitCommonControlsExFn)(void *)GetProcAddress(controls, "InitCommonControlsEx") : NULL;
    if (init) {
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_STANDARD_CLASSES};
        init(&classes);
    }
}

// A system library by its full path.  Without the narrowed search, the
// altered search order makes the library's own imports come from its folder
// too; with it, that flag would bring the current folder and PATH back.
static HMODULE LoadSystemLibrary(const char *name)
{
    char path[PATH_SIZE];
    UINT length = GetSystemDirectoryA(path, PATH_SIZE - 16);
    if (length == 0 || length >= PATH_SIZE - 16)
        return NULL;
    lstrcpyA(AppendBackslash(path), name);
    HMODULE module = NULL;
    if (!searchRestricted)
        module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module ? module : LoadLibraryA(path);
}

// shell32 is loaded once and stays loaded: the folder browser's objects and
// the shell's threads may outlive any one call.
static void *ShellRoutine(const char *name)
{
    static HMODULE shell;
    if (!shell)
        shell = LoadSystemLibrary("shell32.dll");
    void *routine = shell ? (void *)GetProcAddress(shell, name) : NULL;
    if (!routine)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return routine;
}

// A UTF-16 text in a heap block of ANSI text; null when the heap is out or
// the text does not convert (the command's texts came from ANSI there).
static char *AnsiBlock(const WCHAR *text)
{
    if (!text)
        return NULL;
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    char *block = size > 0 ? (char *)PortAlloc(size) : NULL;
    if (block && WideCharToMultiByte(CP_ACP, 0, text, -1, block, size, NULL, NULL) <= 0) {
        PortFree(block);
        block = NULL;
    }
    return block;
}

BOOL ShellExecuteExSys(SHELLEXECUTEINFOW *info)
{
    BOOL wide = sfx.osKind != OS_WINDOWS_9X;
    ShellExecuteExFn execute = (ShellExecuteExFn)ShellRoutine(wide ? "ShellExecuteExW" : "ShellExecuteExA");
    if (!execute)
        return FALSE;
    if (wide)
        return execute(info);
    // The records differ in their texts' type alone.
    static_assert(sizeof(SHELLEXECUTEINFOA) == sizeof(SHELLEXECUTEINFOW), "the records' layout");
    SHELLEXECUTEINFOA ansi;
    MoveBytes(&ansi, info, sizeof ansi);
    ansi.lpFile = AnsiBlock(info->lpFile);
    ansi.lpParameters = AnsiBlock(info->lpParameters);
    BOOL done = FALSE;
    if (!ansi.lpFile || (info->lpParameters && !ansi.lpParameters))
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    else
        done = execute(&ansi);
    DWORD error = GetLastError();
    PortFree((void *)ansi.lpFile);
    PortFree((void *)ansi.lpParameters);
    info->hInstApp = ansi.hInstApp;
    info->hProcess = ansi.hProcess;
    SetLastError(error);
    return done;
}

void ShellOpenSys(const char *file)
{
    ShellExecuteFn execute = (ShellExecuteFn)ShellRoutine("ShellExecuteA");
    if (execute)
        execute(NULL, NULL, file, NULL, NULL, SW_HIDE);
}

LPITEMIDLIST ShellBrowseForFolderSys(BROWSEINFOW *info)
{
    BOOL wide = sfx.osKind != OS_WINDOWS_9X;
    BrowseForFolderFn browse = (BrowseForFolderFn)ShellRoutine(wide ? "SHBrowseForFolderW" : "SHBrowseForFolderA");
    return browse ? browse(info) : NULL;
}

BOOL ShellGetPathFromIdListSys(LPCITEMIDLIST list, WCHAR *path)
{
    BOOL wide = sfx.osKind != OS_WINDOWS_9X;
    GetPathFromIdListFn getPath =
        (GetPathFromIdListFn)ShellRoutine(wide ? "SHGetPathFromIDListW" : "SHGetPathFromIDListA");
    if (!getPath)
        return FALSE;
    if (wide)
        return getPath(list, path);
    char ansi[PATH_SIZE];
    return getPath(list, ansi) && FsWiden(ansi, path, PATH_SIZE);
}

// The identifier list belongs to the shell's task allocator; the shell
// hands it out itself, so ole32 need not be loaded for it.
void ShellFreeIdListSys(LPITEMIDLIST list)
{
    GetMallocFn getMalloc = (GetMallocFn)ShellRoutine("SHGetMalloc");
    IMalloc *allocator;
    if (!list || !getMalloc || getMalloc(&allocator) != S_OK)
        return;
    if (allocator->DidAlloc(list) == 1)
        allocator->Free(list);
    allocator->Release();
}
