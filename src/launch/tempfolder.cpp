// Removal of a temporary target folder at the end of a run.  Nothing is
// reported: a file still in use simply stays, with the folders above it.
// The walk below the folder uses the wide calls on the NT family, so that it
// reaches every name; Windows 95/98/Me go through the ANSI calls.
#include "launch/launch.h"
#include "launch/job.h"
#include "base/fspath.h"
#include "base/state.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"

enum {
    REMOVE_PASSES = 8,
    REMOVE_PAUSE_MS = 250,
    // Folders deeper than this stay: each level holds a search's record on
    // the stack, and a tree of 32,767 characters may be 16,000 levels deep.
    REMOVE_DEPTH_MAX = 400
};

static BOOL IsDotEntry(const WCHAR *name)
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
static void DeleteLink(const FsPath *path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        FsRemoveFolder(path);
    else
        FsDeleteFile(path);
}

// Copies a found name after the folder text; its length.  (lstrcpyW is a
// stub that fails on Windows 95/98/Me.)
static int CopyFoundName(WCHAR *dest, const WCHAR *name)
{
    int length = 0;
    while ((dest[length] = name[length]) != 0)
        length++;
    return length;
}

// Empties and removes the folder whose `length` units are in `path`
// (WIDE_PATH_SIZE units, shared by the whole walk).  The walk is in UTF-16:
// the extracted files, or those the launched program made, may have names
// the ANSI code page cannot hold, or paths longer than the ANSI calls take,
// which only the wide calls reach.
static void DeleteTreeAt(WCHAR *path, int length, int depth)
{
    if (length + 4 >= WIDE_PATH_SIZE || depth > REMOVE_DEPTH_MAX)
        return;     // no room for "\*.*", or too deep: leave the folder as it is
    WCHAR *name = path + length + 1;
    path[length] = '\\';
    CopyFoundName(name, L"*.*");
    FsPath entry = {NULL, path};

    WIN32_FIND_DATAW found;
    HANDLE search = FsFindFirst(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(found.cFileName))
                continue;
            int nameLength = 0;
            while (found.cFileName[nameLength])
                nameLength++;
            if ((name - path) + nameLength >= WIDE_PATH_SIZE)
                continue;   // a name that does not fit is left alone, never written past the buffer
            CopyFoundName(name, found.cFileName);
            DWORD attributes = found.dwFileAttributes;
            if (IsLink(attributes)) {
                DeleteLink(&entry, attributes);
                continue;
            }
            if (attributes & PROTECTED_ATTRIBUTES)
                FsSetAttributes(&entry, FILE_ATTRIBUTE_ARCHIVE);
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTreeAt(path, (int)(name - path) + nameLength, depth + 1);
            else
                FsDeleteFile(&entry);
        } while (FsFindNext(search, &found));
        FindClose(search);
    }
    path[length] = 0;   // the folder itself, without its trailing backslash
    FsRemoveFolder(&entry);
}

void DeleteTree(const WCHAR *folder)
{
    // The walk's path.  On the NT family the folder is taken in the system's
    // full form, as a long path below it is given to the system literally.
    WCHAR *path = (WCHAR *)PortAlloc(WIDE_PATH_SIZE * sizeof(WCHAR));
    if (!path)
        return;
    int length = lstrlenW(folder);
    if (length > 0 && sfx.osKind != OS_WINDOWS_9X) {
        DWORD full = GetFullPathNameW(folder, WIDE_PATH_SIZE, path, NULL);
        length = full > 0 && full < WIDE_PATH_SIZE ? (int)full : 0;
    } else if (length > 0) {
        MoveBytes(path, folder, (length + 1) * sizeof(WCHAR));     // a folder's text, shorter than PATH_SIZE
    }
    if (length > 0 && path[length - 1] == '\\')
        path[--length] = 0;
    if (length > 0)
        DeleteTreeAt(path, length, 0);
    PortFree(path);
}

// One pass over the folder; TRUE once it is gone.
static BOOL RemoveFolderOnce(void)
{
    FsPath folder = {NULL, sfx.targetFolder};
    DeleteTree(sfx.targetFolder);
    DWORD attributes = FsGetAttributes(&folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return TRUE;
    if (attributes & PROTECTED_ATTRIBUTES)
        FsSetAttributes(&folder, FILE_ATTRIBUTE_ARCHIVE);
    return FsRemoveFolder(&folder);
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
    FsPath folder = {NULL, sfx.targetFolder};
    DWORD attributes = FsGetAttributes(&folder);
    if (IsLink(attributes)) {
        DeleteLink(&folder, attributes);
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
    // Only a temporary folder's files are ours to end: a command that /wait
    // waits for in the target folder goes on with the session's end.
    if (message == WM_ENDSESSION && wParam && sfx.launchedProcess && sfx.deleteTempAfter) {
        // Windows ends the stub too; the command's files must not outlive it,
        // nor be held open by what the command started.
        TerminateProcess(*sfx.launchedProcess, 0);
        if (sfx.launchedJob)
            EndJob(sfx.launchedJob);
        RemoveTempFolder();
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
