// End-record search for an appended .zip (see zipinput.h).  Only the tail can
// hold the record: 22 bytes plus a comment of at most 65535 bytes, and
// whatever a tool or a transfer added after it.  A candidate counts when
// the directory it names starts where it says, read as the stub reads it,
// Zip64 records included.
#include "zipinput.h"

#include "archive/zipdir.h"
#include "diag.h"
#include "util/bytes.h"

#include "platform.h"

enum {
    // Bytes after the record that are still looked through: a signature or
    // padding a transfer added, not a second archive.
    ZIP_TAIL_SLACK = 1024 * 1024
};

// The view of `data` as an archive that starts at the file's start and ends
// with the record at `at`.
static void ViewAt(const uint8_t *data, uint64_t size, uint64_t at, ZipView *zip)
{
    ZipSetView(zip, data, 0, (uint32_t)size, (uint32_t)size);
    zip->archiveStart = 0;
    zip->endRecordOffset = (uint32_t)at;
}

// The directory the record at `at` names starts with a central header, or
// the record counts no entries and no directory bytes.
static bool LeadsToDirectory(const uint8_t *data, uint64_t size, uint64_t at)
{
    ZipView zip;
    ViewAt(data, size, at, &zip);
    uint64_t first;
    uint32_t count;
    if (ZipFirstEntry(&zip, &first, &count) == ZIPDIR_OK)
        return true;
    ZipDirectory directory;
    return ZipReadDirectory(&zip, &directory) == ZIPDIR_OK && directory.entryCount == 0 &&
           directory.end == directory.start;
}

bool FindEndRecord(const uint8_t *data, uint64_t size, uint32_t *endRecordOffset)
{
    if (size < ZIP_END_SIZE || size >= 0xFFFFFFFFu)
        return false;
    uint64_t reach = ZIP_END_SIZE + ZIP_MAX_COMMENT + ZIP_TAIL_SLACK;
    uint64_t lowest = size > reach ? size - reach : 0;
    uint64_t leading = UINT64_MAX, fitting = UINT64_MAX;
    for (uint64_t at = size - ZIP_END_SIZE + 1; at-- > lowest;) {
        if (LoadLe32(data + at) != ZIP_END_SIGNATURE)
            continue;
        bool fits = at + ZIP_END_SIZE + LoadLe16(data + at + 20) == size;
        bool leads = LeadsToDirectory(data, size, at);
        if (fits && leads) {
            *endRecordOffset = (uint32_t)at;
            return true;
        }
        if (leads && leading == UINT64_MAX)
            leading = at;
        if (fits && fitting == UINT64_MAX)
            fitting = at;
    }
    uint64_t best = leading != UINT64_MAX ? leading : fitting;
    if (best == UINT64_MAX)
        return false;
    *endRecordOffset = (uint32_t)best;
    return true;
}

bool MapInputFile(const std::string &path, InputFile *file)
{
    file->data = 0;
    file->size = 0;
    file->mapping = PlatformMapping();
    std::string error;
    PlatformFileStatus status;
    if (!PlatformGetStatus(path, true, &status, &error))
        return PackError("cannot read %s: %s", path.c_str(), error.c_str());
    if (status.size >= 0xFFFFFFFFu)
        return PackError("%s is 4 GiB or larger; the stub cannot read archives this large", path.c_str());
    if (!PlatformMapFile(path, &file->mapping, &error))
        return PackError("cannot read %s: %s", path.c_str(), error.c_str());
    if (file->mapping.size >= 0xFFFFFFFFu) {
        PlatformUnmapFile(&file->mapping);
        return PackError("%s is 4 GiB or larger; the stub cannot read archives this large", path.c_str());
    }
    file->data = file->mapping.data;
    file->size = file->mapping.size;
    return true;
}

void UnmapInputFile(InputFile *file)
{
    PlatformUnmapFile(&file->mapping);
    file->data = 0;
    file->size = 0;
}

bool ReadZipInput(const std::string &path, ZipFileInfo *info)
{
    InputFile file;
    if (!MapInputFile(path, &file))
        return false;
    info->size = file.size;
    bool found = FindEndRecord(file.data, file.size, &info->endRecordOffset);
    if (found) {
        ZipView zip;
        ViewAt(file.data, file.size, info->endRecordOffset, &zip);
        ZipDirectory directory;
        info->entryCount = ZipReadDirectory(&zip, &directory) == ZIPDIR_OK ? directory.entryCount
                                                                           : LoadLe16(file.data + info->endRecordOffset + 10);
    }
    UnmapInputFile(&file);
    if (!found)
        return PackError("%s is not a ZIP archive: no end of central directory record at its end", path.c_str());
    return true;
}
