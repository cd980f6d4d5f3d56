// Reading and writing whole files (see streams.h).
#include "streams.h"

#include "diag.h"
#include "platform.h"

#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <zlib.h>

#include <vector>

// The chunk CopyFileTo reads and writes at a time, 256 KiB, kept on the heap in a vector rather
// than on the stack.
enum {
    STREAM_CHUNK = 256 * 1024
};

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes, std::string *error)
{
    FILE *in = PlatformOpenFile(path, "rb");
    if (!in) {
        *error = strerror(errno);
        return false;
    }
    // Reached only once the file is open, so a failed open leaves `bytes` as it was; a read error
    // leaves what was read before it.
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    bool ok = !ferror(in);
    if (!ok)
        *error = strerror(errno);
    fclose(in);
    return ok;
}

bool WriteAll(FILE *out, const void *data, size_t size)
{
    // A zero size skips fwrite, so it always succeeds and never touches `data`.
    if (size && fwrite(data, 1, size, out) != size)
        return PackError("cannot write the output file: %s", strerror(errno));
    return true;
}

bool CopyFileTo(FILE *out, const std::string &path, uint64_t *copied, uint32_t *crc)
{
    FILE *in = PlatformOpenFile(path, "rb");
    if (!in)
        return PackError("cannot open %s: %s", path.c_str(), strerror(errno));
    std::vector<uint8_t> buffer(STREAM_CHUNK);
    uLong sum = crc32(0, Z_NULL, 0);
    uint64_t total = 0;
    bool ok = true;
    size_t got;
    // The loop stops at the first failed write; WriteAll has already printed why.
    while (ok && (got = fread(buffer.data(), 1, buffer.size(), in)) > 0) {
        if (crc)
            sum = crc32(sum, buffer.data(), (uInt)got);
        total += got;
        ok = WriteAll(out, buffer.data(), got);
    }
    if (ok && ferror(in))
        ok = PackError("cannot read %s: %s", path.c_str(), strerror(errno));
    fclose(in);
    *copied = total;
    if (crc)
        *crc = (uint32_t)sum;
    return ok;
}

bool SeekTo(FILE *out, uint64_t position)
{
    if (fseeko(out, (off_t)position, SEEK_SET) != 0)
        return PackError("cannot seek in the output file: %s", strerror(errno));
    return true;
}
