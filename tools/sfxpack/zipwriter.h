// Writes the collected folder as a ZIP archive in the plain form the stub
// reads: no data descriptors, no extra fields, no ZIP64, 32-bit sizes.
#ifndef SFXPACK_ZIPWRITER_H
#define SFXPACK_ZIPWRITER_H

#include "foldertree.h"

#include <stdint.h>
#include <stdio.h>
#include <vector>

struct ZipSummary {
    uint32_t entryCount;
    uint32_t endRecordOffset;        // from the archive start
    uint64_t size;                   // bytes of the whole archive
};

// Writes the archive at the stream's current position, which becomes the
// archive start that all its offsets count from.  `level` 0 stores every file;
// otherwise a file that deflate cannot shrink is stored as well.
bool WriteFolderZip(FILE *out, const std::vector<FolderItem> &items, int level, ZipSummary *summary);

// The same for items that come one at a time: `next` fills the next item and
// returns 1, returns 0 after the last, or -1 after it printed an error.  The
// item's file is read before `next` is called again, so one scratch file
// may serve every item.
typedef int (*NextZipItem)(void *context, FolderItem *item);
bool WriteZip(FILE *out, NextZipItem next, void *context, int level, ZipSummary *summary);

#endif
