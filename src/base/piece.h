// A view of part of the archive file.  The stub never maps its whole file:
// the image with its header, the central directory and each entry's data
// are mapped as they are read, so a distributable of up to 4 GiB - 1 bytes
// extracts in a 32-bit address space and the stub's use of that space does
// not grow with the archive.
#ifndef SFX_PIECE_H
#define SFX_PIECE_H

#include <stdint.h>

enum {
#ifdef SFX_ARCHIVE_PIECE_SIZE
    ARCHIVE_PIECE_SIZE = SFX_ARCHIVE_PIECE_SIZE,    // a test build crosses every piece boundary
#else
    ARCHIVE_PIECE_SIZE = 0x1000000,                 // 16 MiB: many small entries share one view
#endif
    ARCHIVE_HEADER_VIEW = 0x800000                  // the image, the header and its texts lie in the first 8 MiB
};

struct ArchivePiece {
    const uint8_t *bytes;       // the file's byte at `start`; null while nothing is mapped
    uint64_t start;             // file offset of bytes[0]
    uint32_t size;              // bytes readable from `bytes`
    void *view;                 // the view itself, which starts at or before `bytes`
};

#endif
