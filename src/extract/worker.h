// Pieces of the extraction worker shared between its files.
#ifndef SFX_WORKER_H
#define SFX_WORKER_H

#include <windows.h>
#include <stdint.h>
#include "base/fspath.h"

// The entry the worker extracts, handed down to the steps that make its
// file, so none of them asks the worker back.  Path and name are the same
// text (targetPath, or wideTargetPath for a name the ANSI code page cannot
// hold or a path too long for the ANSI calls); the other fields hold while
// the file's data is written.
struct EntryOutput {
    FsPath path;                    // as the file calls take it
    FsPath name;                    // below the target folder, for reports and the log
    HANDLE file;                    // the output file
    uint32_t crc;                   // CRC-32 of the output so far
    uint32_t room;                  // bytes the entry may still produce
};

// The entry's file (or folder) with its parents, after asking about an
// existing file.  A handle, or INVALID_HANDLE_VALUE when not created.
HANDLE CreateOutputFile(const EntryOutput *entry, DWORD attributes, const FILETIME *entryTime, BOOL timeValid,
                        uint32_t size);

// Holds the worker at a check point while the main dialog asks whether to
// stop.  The worker is never suspended at an arbitrary point: it could hold
// the heap's lock that the question's message box needs.
void WaitWhileHeld(void);

// The one step each piece of an entry's output takes, stored or decoded
// alike: the hold gate and the stop check first, so a stop writes nothing
// more; the entry's room, so no entry writes past what it declares; then
// the progress bar, the CRC and the write.  A DECODE_ result, as the
// decoders' flush hook returns it.
int WriteOutput(EntryOutput *out, const uint8_t *data, uint32_t count);

// Each reads the entry's data at file offset `data` through sfx.dataPiece
// into out->file; 0, or 1 after a report or a stop.
int StoreEntry(EntryOutput *out, uint64_t data, uint32_t length);
// Decodes into the output file; output other than `declared` bytes is
// damaged data: an excess is reported before any of it is written, a
// shortfall once the stream has ended.
int InflateEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared);
// The same for an LZMA entry, whose stream ends with a marker when
// `endMarker` says so.  A dictionary the run may not take is reported as a
// method this program does not support.
int LzmaEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared, BOOL endMarker);

#endif
