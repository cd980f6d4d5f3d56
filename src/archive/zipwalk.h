// The directory walk as the free-space check and the worker use it: the
// portable reader plus the reports of its failures.
#ifndef SFX_ZIPWALK_H
#define SFX_ZIPWALK_H

#include "base/piece.h"
#include "archive/zipdir.h"

enum {
    WALK_OK = 0,            // the entry's path, if one was asked for, is in the ANSI buffer
    WALK_END = 1,           // reported; the walk must end
    WALK_REFUSED = 2,       // this entry's name was refused and reported; skip it, the walk goes on
    WALK_WIDE = 3           // the entry's path is in the UTF-16 buffer
};

// Maps the central directory with the end record into `directory` and
// points `zip` at it.  0, or 1 after a reported failure.  Every walk ends
// with CloseZipView, whatever happened.
int OpenZipView(ZipView *zip, ArchivePiece *directory);
void CloseZipView(ArchivePiece *directory);
// Each step fills `entry` with the header's fields before anything can be
// reported, so the caller never reads the archive after a stop closed it.
// With buffers, the entry's path is built in them (ZipBuildPath) and a
// refused name reported.
int FindFirstCentralEntry(const ZipView *zip, ZipEntry *entry, uint32_t *count, const ZipPathBuffers *buffers);
int FindNextCentralEntry(const ZipView *zip, ZipEntry *entry, const ZipPathBuffers *buffers);
// After each entry: whether the walk goes on.  The end record's count leads;
// once it is used up (or when it was 0), a central header that follows
// within the directory's stated size is walked too, so that every walk of
// the run visits the same entries, and no entry a wrong or wrapped count
// leaves out is lost.
bool MoreCentralEntries(const ZipView *zip, const ZipEntry *entry, uint32_t *count);

#endif
