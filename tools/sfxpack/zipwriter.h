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

// How files are compressed.  Level 0 stores every file.  Otherwise each file
// is deflated at that level, or with `lzma` first compressed by LZMA at the
// preset of that number, and kept in whichever form is smallest: LZMA only
// where it beats deflate, deflate only where it beats storing the file.
struct ZipCompression {
    bool lzma;
    int level;                       // 0-9
};

// Writes the archive at the stream's current position, which becomes the
// archive start that all its offsets count from.
bool WriteFolderZip(FILE *out, const std::vector<FolderItem> &items, ZipCompression compression,
                    ZipSummary *summary);

// The same for items that come one at a time: `next` fills the next item and
// returns 1, returns 0 after the last, or -1 after it printed an error.  The
// item's file is read before `next` is called again, so one scratch file
// may serve every item.
typedef int (*NextZipItem)(void *context, FolderItem *item);
bool WriteZip(FILE *out, NextZipItem next, void *context, ZipCompression compression, ZipSummary *summary);

#endif
