// After extraction: the configured command and the temporary target
// folder's removal.
#ifndef SFX_LAUNCH_H
#define SFX_LAUNCH_H

#include <windows.h>

#include "base/fspath.h"

// Starts the header's command; with a temporary folder to remove, or with
// /wait, waits for it to end (commandExitCode, commandEnded).  0, or 1
// after a reported failure.
int RunCommand(void);

// The worker, for every file it extracted whole (CRC checked), with its name
// below the target folder: notes whether it is the command's program.
void NoteExtractedFile(FsPath name);

// The hidden window that ends the command and removes the temporary folder
// when the Windows session ends while the run waits.
LRESULT CALLBACK SessionWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Deletes every file and folder below `folder` (UTF-16, as the target
// folder is held), then `folder` itself; whatever cannot be deleted stays,
// silently.
void DeleteTree(const WCHAR *folder);

// Removes the temporary folder named by targetFolder, after moving the
// current directory out of it.
void RemoveTempFolder(void);

#endif
