// An existing .zip given as INPUT: appended unchanged, so all the packer needs
// is where its end record lies.
#ifndef SFXPACK_ZIPINPUT_H
#define SFXPACK_ZIPINPUT_H

#include <stdint.h>
#include <string>

struct ZipFileInfo {
    uint64_t size;                   // bytes of the whole file
    uint32_t endRecordOffset;        // from the file's start
    uint32_t entryCount;             // as the end record says
};

// Finds the end record: the last "PK\5\6" whose comment length reaches
// exactly to the end of the file.  Refuses files without one, archives that
// count no entries and files of 4 GiB or more.
bool ReadZipInput(const std::string &path, ZipFileInfo *info);

#endif
