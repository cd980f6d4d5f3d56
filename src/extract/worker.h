// Pieces of the extraction worker shared between its files.
#ifndef SFX_WORKER_H
#define SFX_WORKER_H

#include <windows.h>
#include <stdint.h>
#include "base/fspath.h"

// The current entry's output path, and its name below the target folder, in
// the form its file calls take: ANSI in targetPath, or UTF-16 in
// wideTargetPath for a name the ANSI code page cannot hold.
FsPath EntryPath(void);
FsPath EntryName(void);

// Holds the worker at a check point while the main dialog asks whether to
// stop.  The worker is never suspended at an arbitrary point: it could hold
// the heap's lock that the question's message box needs.
void WaitWhileHeld(void);

// Both read the entry's data at file offset `data` through sfx.dataPiece.
int StoreEntry(uint64_t data, uint32_t length);
// Decodes into the output file; output other than `declared` bytes is
// damaged data: an excess is reported before any of it is written, a
// shortfall once the stream has ended.
int InflateEntry(uint64_t data, uint32_t length, uint32_t declared);
// The same for an LZMA entry, whose stream ends with a marker when
// `endMarker` says so.  A dictionary the run may not take is reported as a
// method this program does not support.
int LzmaEntry(uint64_t data, uint32_t length, uint32_t declared, BOOL endMarker);
int WriteWithRetry(HANDLE file, const void *buffer, uint32_t count);

#endif
