// Removal of a temporary target folder at the end of a run.  Nothing is
// reported: a file still in use simply stays, with the folders above it.
#include "launch/launch.h"
#include "app/state.h"
#include "extract/overwrite.h"
#include "util/paths.h"

enum {
    REMOVE_PASSES = 8,
    REMOVE_PAUSE_MS = 250
};

static BOOL IsDotEntry(const char *name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

static BOOL IsLink(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction or symbolic link that the launched program (or anyone else)
// left in the folder points outside it: only the link itself goes, and its
// attributes are left alone, as resetting them would reach the target.
static void DeleteLink(const char *path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryA(path);
    else
        DeleteFileA(path);
}

void DeleteTree(const char *folder)
{
    char path[PATH_SIZE];
    int length = lstrlenA(folder);
    if (length + 4 >= PATH_SIZE)
        return;     // no room for "\*.*": leave the folder as it is
    lstrcpyA(path, folder);
    char *name = AppendBackslash(path);
    lstrcpyA(name, "*.*");

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(found.cFileName))
                continue;
            if ((name - path) + lstrlenA(found.cFileName) >= PATH_SIZE)
                continue;   // a name that does not fit is left alone, never written past the buffer
            lstrcpyA(name, found.cFileName);
            DWORD attributes = found.dwFileAttributes;
            if (IsLink(attributes)) {
                DeleteLink(path, attributes);
                continue;
            }
            if (attributes & PROTECTED_ATTRIBUTES)
                SetFileAttributesA(path, FILE_ATTRIBUTE_ARCHIVE);
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(path);
            else
                DeleteFileA(path);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    name[-1] = 0;   // the folder itself, without its trailing backslash
    RemoveDirectoryA(path);
}

// One pass over the folder; TRUE once it is gone.
static BOOL RemoveFolderOnce(void)
{
    DeleteTree(sfx.targetPath);
    DWORD attributes = GetFileAttributesA(sfx.targetPath);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    if (attributes & PROTECTED_ATTRIBUTES)
        SetFileAttributesA(sfx.targetPath, FILE_ATTRIBUTE_ARCHIVE);
    return RemoveDirectoryA(sfx.targetPath);
}

void RemoveTempFolder(void)
{
    // The worker made the folder the current directory; while it is, the
    // folder cannot go.
    char system[PATH_SIZE];
    UINT length = GetSystemDirectoryA(system, PATH_SIZE);
    if (length && length < PATH_SIZE)
        SetCurrentDirectoryA(system);
    // The folder itself may have been replaced by a link meanwhile.
    DWORD attributes = GetFileAttributesA(sfx.targetPath);
    if (IsLink(attributes)) {
        DeleteLink(sfx.targetPath, attributes);
        return;
    }
    // A process the command started, or a virus scanner, may hold a file a
    // moment after the command ended: a few more passes, a little apart.
    for (int pass = 0; pass < REMOVE_PASSES && !RemoveFolderOnce(); pass++)
        Sleep(REMOVE_PAUSE_MS);
}

LRESULT CALLBACK SessionWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
        sfx.launchedProcess = (HANDLE *)((const CREATESTRUCTA *)lParam)->lpCreateParams;
    if (message == WM_ENDSESSION && wParam && sfx.launchedProcess) {
        // Windows ends the stub too; the command's files must not outlive it.
        TerminateProcess(*sfx.launchedProcess, 0);
        RemoveTempFolder();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
