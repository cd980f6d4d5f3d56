// An existing .zip given as INPUT: appended unchanged (or rewritten by
// --repack), so what the packer needs first is where its end record lies.
#ifndef SFXPACK_ZIPINPUT_H
#define SFXPACK_ZIPINPUT_H

#include "platform.h"

#include <stdint.h>
#include <string>

struct ZipFileInfo {
    uint64_t size;                   // bytes of the whole file
    uint32_t endRecordOffset;        // from the file's start
    uint32_t entryCount;             // as the directory counts them
};

// The end record among the last bytes of `data` (`size` bytes, the whole
// file): the last "PK\5\6" whose comment length reaches exactly to the end
// of the file and whose directory starts with a central header (or which
// counts no entries at all); failing that, the last one whose directory
// starts with a central header (bytes after the record, a comment length
// that is off); failing that, the last whose comment length fits.  So a
// "PK\5\6" inside a comment or inside stored data is not taken for the
// record.  False when there is none.
bool FindEndRecord(const uint8_t *data, uint64_t size, uint32_t *endRecordOffset);

// A read-only view of a whole file of less than 4 GiB.
struct InputFile {
    const uint8_t *data;
    uint64_t size;
    PlatformMapping mapping;
};
bool MapInputFile(const std::string &path, InputFile *file);
void UnmapInputFile(InputFile *file);

// Finds the end record of the ZIP at `path` and reads its count.  Refuses
// files without one and files of 4 GiB or more.  Whether the stub can read
// what the record points at is judged on the written distributable
// (zipcheck.h).
bool ReadZipInput(const std::string &path, ZipFileInfo *info);

#endif
