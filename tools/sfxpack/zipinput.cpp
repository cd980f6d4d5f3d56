// End-record search for an appended .zip (see zipinput.h).  Only the tail can
// hold the record: 22 bytes plus a comment of at most 65535 bytes.  Requiring
// the comment length to match the file end keeps a "PK\5\6" inside a comment
// or inside stored data from being taken for the record.  Whether the stub
// can read what the record points at is judged on the written distributable
// (zipcheck.h).
#include "zipinput.h"

#include "archive/zipdir.h"
#include "diag.h"
#include "util/bytes.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

static bool ReadTail(const std::string &path, uint64_t size, std::vector<uint8_t> *tail)
{
    uint64_t want = size < ZIP_END_SIZE + ZIP_MAX_COMMENT + ZIP_ZIP64_LOCATOR_SIZE
                        ? size : ZIP_END_SIZE + ZIP_MAX_COMMENT + ZIP_ZIP64_LOCATOR_SIZE;
    FILE *in = fopen(path.c_str(), "rb");
    if (!in)
        return PackError("cannot open %s: %s", path.c_str(), strerror(errno));
    tail->resize(want);
    bool ok = fseeko(in, (off_t)(size - want), SEEK_SET) == 0 && fread(tail->data(), 1, want, in) == want;
    fclose(in);
    if (!ok)
        return PackError("cannot read %s: %s", path.c_str(), strerror(errno));
    return true;
}

bool ReadZipInput(const std::string &path, ZipFileInfo *info)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return PackError("cannot read %s: %s", path.c_str(), strerror(errno));
    info->size = (uint64_t)st.st_size;
    if (info->size >= 0xFFFFFFFFu)
        return PackError("%s is 4 GiB or larger; the stub cannot read archives this large", path.c_str());
    std::vector<uint8_t> tail;
    if (!ReadTail(path, info->size, &tail))
        return false;
    uint64_t tailStart = info->size - tail.size();
    for (size_t at = tail.size() >= ZIP_END_SIZE ? tail.size() - ZIP_END_SIZE + 1 : 0; at-- > 0;) {
        const uint8_t *record = tail.data() + at;
        if (LoadLe32(record) != ZIP_END_SIGNATURE || at + ZIP_END_SIZE + LoadLe16(record + 20) != tail.size())
            continue;
        info->endRecordOffset = (uint32_t)(tailStart + at);
        info->entryCount = LoadLe16(record + 10);
        if (info->entryCount == 0)
            return PackError("%s holds no entries; there is nothing to extract", path.c_str());
        return true;
    }
    return PackError("%s is not a ZIP archive: no end of central directory record at its end", path.c_str());
}
