// The extraction engine's entry points on the Win32 side.
#ifndef SFX_EXTRACT_H
#define SFX_EXTRACT_H

#include <windows.h>
#include <stdint.h>
#include "base/fspath.h"

// The gate between choosing the target folder and extracting into it.
// 0: the worker runs (workerThread holds it), or with a main dialog the folder
// was rejected and the dialog is back in its set-up face.  1: the run does not
// go on; the reason has been shown and the archive is closed.
int StartExtraction(void);
// Once the run is over: waits for the worker, if one was started, and
// closes its thread handle and its hold event.
void CloseWorker(void);
// Holds the worker at its next check point while the main dialog asks
// whether to stop (TRUE), or lets it go on (FALSE).
void HoldWorker(BOOL hold);

// The worker thread's entry.
DWORD WINAPI ExtractThreadProc(LPVOID parameter);

// Output folders: the target folder (UTF-16, as it is held) with its
// parents.  1 when the folder exists afterwards (or is a root), -1 when
// given up.
int CreateDirectoryPath(WCHAR *path, BOOL noSkip);
// Output files remember the last folder they made sure of; a run starts
// without one.
void ForgetKnownFolder(void);

// The free-space question; also counts progressTotal.
int CheckFreeSpace(BOOL *proceed);

// "size bytes, date, time" of a file for the overwrite dialog, into FILE_INFO_SIZE bytes.
enum { FILE_INFO_SIZE = 104 };
void FormatFileInfo(char *output, const FILETIME *fileTime, uint64_t size);

#endif
