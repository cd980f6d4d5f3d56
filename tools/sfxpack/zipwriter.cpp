// The ZIP writer (see zipwriter.h).  Each file is compressed straight into the
// output behind a provisional local header that is rewritten once the sizes
// and the CRC are known, so memory use does not grow with the files; this is
// why the stream must be seekable and why the end is truncated at last (a
// file kept in a shorter form than the one tried first, deflated after LZMA
// or stored after deflate, leaves the longer attempt behind).  Deciding
// between LZMA and deflate needs deflate's size first, which is counted
// without writing, so no file is ever held in memory.
#include "zipwriter.h"

#include "archive/zipdir.h"
#include "diag.h"
#include "header.h"
#include "lzmaencoder.h"
#include "platform.h"
#include "streams.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <zlib.h>

static_assert(sizeof(off_t) == 8, "large-file offsets are needed for archives beyond 2 GiB");

enum {
    ZIP_MADE_BY = 20,                // version 2.0; the host system goes in the high byte
    ZIP_UNIX_FOLDER_MODE = 040755,   // modes a Unix host's entries carry in the high attribute word
    ZIP_UNIX_FILE_MODE = 0100644,
    ZIP_UNIX_READ_ONLY_MODE = 0100444,
    ZIP_NEEDS_STORED = 10,
    ZIP_NEEDS_DEFLATE = 20,
    ZIP_NEEDS_LZMA = 63,
    ZIP_ATTR_HIDDEN = 0x02,
    ZIP_ATTR_SYSTEM = 0x04,
    ZIP_CHUNK = 256 * 1024
};

const uint64_t ZIP_LIMIT = 0xFFFFFFFFu;  // sizes and offsets above need ZIP64

// What the central header repeats of each entry.
struct ZipRecord {
    std::string name;                // stored name, OEM code page or UTF-8
    uint16_t flags;                  // general purpose flags: bit 11 for a UTF-8 name
    uint16_t versionNeeded;
    uint16_t method;
    uint16_t dosTime;
    uint16_t dosDate;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t attributes;             // MS-DOS attributes in the low byte, a Unix mode in the high word
    uint8_t hostSystem;              // how the name is read: 0 OEM, 3 and others ANSI
    uint32_t localOffset;            // from the archive start
};

// SOURCE_DATE_EPOCH, the reproducible-builds convention: when set, every
// time taken from the file system is replaced by it, read as UTC, so that
// the archive depends neither on when the files were checked out nor on the
// zone of the machine that packs them.  A malformed value is refused rather
// than ignored, since a build that meant to be reproducible would silently
// not be.  Returns false after the message; *fixed tells whether it is set.
static bool SourceDateEpoch(bool *fixed, time_t *when)
{
    const char *text = getenv("SOURCE_DATE_EPOCH");
    *fixed = text != 0 && *text != 0;
    if (!*fixed)
        return true;
    uint64_t value = 0;
    for (const char *at = text; *at; at++) {
        if (*at < '0' || *at > '9')
            return PackError("SOURCE_DATE_EPOCH is \"%s\"; it must be a count of seconds since 1970 in decimal",
                             text);
        // Past 2^40 seconds (the year 36812) the time is clamped anyway.
        value = value > (UINT64_C(1) << 40) ? value : value * 10 + (*at - '0');
    }
    *when = (time_t)value;
    return true;
}

// A time in UTC broken down as struct tm by arithmetic alone (days to a
// proleptic Gregorian date), so that both hosts give the same answer for
// any value; Windows' gmtime gives up past the year 3000.
static void UtcTime(time_t when, struct tm *out)
{
    int64_t seconds = (int64_t)when, days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        days--;
    }
    days += 719468;  // from 1970-03-01 counted from 0000-03-01
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    *out = tm();
    out->tm_year = (int)(year - 1900);
    out->tm_mon = (int)(month - 1);
    out->tm_mday = (int)(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    out->tm_hour = (int)(rest / 3600);
    out->tm_min = (int)(rest / 60 % 60);
    out->tm_sec = (int)(rest % 60);
}

// MS-DOS's packing of a time (local, or UTC for SOURCE_DATE_EPOCH), clamped
// to the years 1980-2107 it can hold; seconds are rounded down to even.
static void ToDosTime(time_t when, bool utc, uint16_t *dosTime, uint16_t *dosDate)
{
    struct tm local;
    if (utc)
        UtcTime(when, &local);
    else
        PlatformLocalTime(when, &local);
    if (local.tm_year < 80) {
        *dosTime = 0;
        *dosDate = (1 << 5) | 1;
        return;
    }
    if (local.tm_year > 207) {
        *dosTime = (23 << 11) | (59 << 5) | 29;
        *dosDate = (127 << 9) | (12 << 5) | 31;
        return;
    }
    *dosTime = (uint16_t)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    *dosDate = (uint16_t)(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// The fields that local and central headers share, from "version needed" on.
static void StoreCommonFields(uint8_t *at, const ZipRecord &record)
{
    StoreLe16(at + 0, record.versionNeeded);
    StoreLe16(at + 2, record.flags);
    StoreLe16(at + 4, record.method);
    StoreLe16(at + 6, record.dosTime);
    StoreLe16(at + 8, record.dosDate);
    StoreLe32(at + 10, record.crc);
    StoreLe32(at + 14, record.compressedSize);
    StoreLe32(at + 18, record.uncompressedSize);
    StoreLe16(at + 22, (uint16_t)record.name.size());
    StoreLe16(at + 24, 0);                           // extra field length
}

static bool WriteLocalHeader(FILE *out, const ZipRecord &record)
{
    uint8_t local[ZIP_LOCAL_SIZE];
    StoreLe32(local, ZIP_LOCAL_SIGNATURE);
    StoreCommonFields(local + 4, record);
    return WriteAll(out, local, sizeof local) && WriteAll(out, record.name.data(), record.name.size());
}

static bool WriteCentralHeader(FILE *out, const ZipRecord &record)
{
    uint8_t central[ZIP_CENTRAL_SIZE] = {0};
    StoreLe32(central, ZIP_CENTRAL_SIGNATURE);
    // An LZMA entry raises "version made by" to the version it needs, as
    // 7-Zip does; archives without one keep 2.0.
    uint16_t madeBy = record.versionNeeded > ZIP_MADE_BY ? record.versionNeeded : (uint16_t)ZIP_MADE_BY;
    StoreLe16(central + 4, (uint16_t)(madeBy | record.hostSystem << 8));
    StoreCommonFields(central + 6, record);
    // comment length, disk number and internal attributes stay 0
    StoreLe32(central + 38, record.attributes);
    StoreLe32(central + 42, record.localOffset);
    return WriteAll(out, central, sizeof central) && WriteAll(out, record.name.data(), record.name.size());
}

static bool SizeFits(uint64_t size, const FolderItem &item)
{
    if (size < ZIP_LIMIT)
        return true;
    return PackError("cannot pack \"%s\": files of 4 GiB or more need ZIP64, which the stub does not read",
                     item.name.c_str());
}

// Deflates the file into `out`, or only counts the bytes deflate makes when
// `out` is null; sizes and CRC go into `record`.
static bool DeflateFile(FILE *out, const FolderItem &item, int level, ZipRecord *record)
{
    FILE *in = PlatformOpenFile(item.path, "rb");
    if (!in)
        return PackError("cannot open %s: %s", item.path.c_str(), strerror(errno));
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        fclose(in);
        return PackError("zlib could not start deflate");
    }
    std::vector<uint8_t> input(ZIP_CHUNK), output(ZIP_CHUNK);
    uLong crc = crc32(0, Z_NULL, 0);
    uint64_t inTotal = 0, outTotal = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        size_t got = fread(input.data(), 1, input.size(), in);
        if (ferror(in))
            ok = PackError("cannot read %s: %s", item.path.c_str(), strerror(errno));
        flush = got < input.size() ? Z_FINISH : Z_NO_FLUSH;
        crc = crc32(crc, input.data(), (uInt)got);
        inTotal += got;
        stream.next_in = input.data();
        stream.avail_in = (uInt)got;
        do {
            stream.next_out = output.data();
            stream.avail_out = (uInt)output.size();
            deflate(&stream, flush);
            size_t made = output.size() - stream.avail_out;
            outTotal += made;
            ok = ok && (!out || WriteAll(out, output.data(), made));
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    fclose(in);
    ok = ok && SizeFits(inTotal, item);
    record->method = ZIP_METHOD_DEFLATED;
    record->versionNeeded = ZIP_NEEDS_DEFLATE;
    record->crc = (uint32_t)crc;
    record->uncompressedSize = (uint32_t)inTotal;
    record->compressedSize = (uint32_t)(outTotal < ZIP_LIMIT ? outTotal : ZIP_LIMIT);
    return ok;
}

// Compresses the file with LZMA into `out`; sizes and CRC go into `record`.
static bool LzmaFile(FILE *out, const FolderItem &item, int level, ZipRecord *record)
{
    PlatformFileStatus status;
    std::string error;
    if (!PlatformGetStatus(item.path, true, &status, &error))
        return PackError("cannot read %s: %s", item.path.c_str(), error.c_str());
    FILE *in = PlatformOpenFile(item.path, "rb");
    if (!in)
        return PackError("cannot open %s: %s", item.path.c_str(), strerror(errno));
    uint32_t crc = 0;
    uint64_t inTotal = 0, outTotal = 0;
    bool ok = LzmaEncodeFile(in, item.path, status.size, level, out, &crc, &inTotal, &outTotal);
    fclose(in);
    ok = ok && SizeFits(inTotal, item);
    record->method = ZIP_METHOD_LZMA;
    record->versionNeeded = ZIP_NEEDS_LZMA;
    record->crc = crc;
    record->uncompressedSize = (uint32_t)inTotal;
    record->compressedSize = (uint32_t)(outTotal < ZIP_LIMIT ? outTotal : ZIP_LIMIT);
    return ok;
}

static bool StoreFile(FILE *out, const FolderItem &item, ZipRecord *record)
{
    uint64_t copied;
    if (!CopyFileTo(out, item.path, &copied, &record->crc) || !SizeFits(copied, item))
        return false;
    record->method = ZIP_METHOD_STORED;
    record->versionNeeded = ZIP_NEEDS_STORED;
    record->uncompressedSize = record->compressedSize = (uint32_t)copied;
    return true;
}

static bool WriteFileData(FILE *out, const FolderItem &item, ZipCompression compression, ZipRecord *record)
{
    uint64_t dataStart = ftello(out);
    int level = compression.level;
    if (level > 0 && compression.lzma) {
        ZipRecord deflated = *record;
        if (!LzmaFile(out, item, level, record) || !DeflateFile(0, item, level, &deflated))
            return false;
        if (record->compressedSize < deflated.compressedSize && record->compressedSize < record->uncompressedSize)
            return true;
        if (!SeekTo(out, dataStart))
            return false;
    }
    if (level > 0) {
        if (!DeflateFile(out, item, level, record))
            return false;
        if (record->compressedSize < record->uncompressedSize)
            return true;
        if (!SeekTo(out, dataStart))
            return false;
    }
    return StoreFile(out, item, record);
}

// One entry: provisional local header, data, then the header again with the
// final values.
static bool WriteEntry(FILE *out, uint64_t archiveStart, const FolderItem &item, ZipCompression compression,
                       ZipRecord *record)
{
    uint64_t localAt = ftello(out);
    if (localAt - archiveStart >= ZIP_LIMIT)
        return PackError("the archive reaches 4 GiB at \"%s\"; the stub cannot read archives this large",
                         item.name.c_str());
    *record = ZipRecord();
    record->name = item.storedName;
    record->flags = item.utf8Name ? ZIP_FLAG_UTF8 : 0;
    record->localOffset = (uint32_t)(localAt - archiveStart);
    record->versionNeeded = item.isFolder ? ZIP_NEEDS_DEFLATE : ZIP_NEEDS_STORED;
    record->attributes = item.isFolder ? ZIP_ATTR_DIRECTORY : ZIP_ATTR_ARCHIVE | (item.readOnly ? ZIP_ATTR_READONLY : 0);
    record->attributes |= (item.hidden ? ZIP_ATTR_HIDDEN : 0) | (item.system ? ZIP_ATTR_SYSTEM : 0);
    record->hostSystem = item.hostSystem;
    if (item.hostSystem == ZIP_HOST_UNIX) {
        // Unix tools go by the mode alone; the stub by it for entries
        // without data, and by the MS-DOS bits for the rest.
        uint32_t mode = item.isFolder ? ZIP_UNIX_FOLDER_MODE : item.readOnly ? ZIP_UNIX_READ_ONLY_MODE : ZIP_UNIX_FILE_MODE;
        record->attributes |= mode << 16;
    }
    if (item.keepsDosTime) {
        record->dosTime = item.dosTime;
        record->dosDate = item.dosDate;
    } else {
        bool fixed;
        time_t when = item.modified;
        if (!SourceDateEpoch(&fixed, &when))
            return false;
        ToDosTime(when, fixed, &record->dosTime, &record->dosDate);
    }
    if (!WriteLocalHeader(out, *record))
        return false;
    if (item.isFolder)
        return true;
    if (!WriteFileData(out, item, compression, record))
        return false;
    uint64_t dataEnd = ftello(out);
    return SeekTo(out, localAt) && WriteLocalHeader(out, *record) && SeekTo(out, dataEnd);
}

static bool WriteEndRecord(FILE *out, uint32_t entries, uint64_t directoryOffset, uint64_t directorySize)
{
    uint8_t end[ZIP_END_SIZE] = {0};
    StoreLe32(end, ZIP_END_SIGNATURE);
    StoreLe16(end + 8, (uint16_t)entries);
    StoreLe16(end + 10, (uint16_t)entries);
    StoreLe32(end + 12, (uint32_t)directorySize);
    StoreLe32(end + 16, (uint32_t)directoryOffset);
    return WriteAll(out, end, sizeof end);
}

bool WriteZip(FILE *out, NextZipItem next, void *context, ZipCompression compression, ZipSummary *summary)
{
    uint64_t archiveStart = ftello(out);
    std::vector<ZipRecord> records;
    FolderItem item;
    int got;
    while ((got = next(context, &item)) > 0) {
        if (records.size() == 0xFFFF)
            return PackError("more than 65535 entries: a ZIP archive without ZIP64 holds no more");
        records.emplace_back();
        if (!WriteEntry(out, archiveStart, item, compression, &records.back()))
            return false;
    }
    if (got < 0)
        return false;

    uint64_t directoryAt = ftello(out);
    for (const ZipRecord &record : records)
        if (!WriteCentralHeader(out, record))
            return false;
    uint64_t endAt = ftello(out);
    if (endAt + ZIP_END_SIZE - archiveStart > ZIP_LIMIT)
        return PackError("the archive would reach 4 GiB; the stub cannot read archives this large");
    if (!WriteEndRecord(out, (uint32_t)records.size(), directoryAt - archiveStart, endAt - directoryAt))
        return false;
    uint64_t archiveEnd = ftello(out);
    std::string error;
    if (!PlatformTruncate(out, archiveEnd, &error))
        return PackError("cannot write the output file: %s", error.c_str());
    summary->entryCount = (uint32_t)records.size();
    summary->endRecordOffset = (uint32_t)(endAt - archiveStart);
    summary->size = archiveEnd - archiveStart;
    return true;
}

struct FolderCursor {
    const std::vector<FolderItem> *items;
    size_t next;
};

static int NextFolderItem(void *context, FolderItem *item)
{
    FolderCursor *cursor = (FolderCursor *)context;
    if (cursor->next == cursor->items->size())
        return 0;
    *item = (*cursor->items)[cursor->next++];
    return 1;
}

bool WriteFolderZip(FILE *out, const std::vector<FolderItem> &items, ZipCompression compression,
                    ZipSummary *summary)
{
    if (items.size() > 0xFFFF)
        return PackError("%zu entries: a ZIP archive without ZIP64 holds at most 65535", items.size());
    FolderCursor cursor = {&items, 0};
    return WriteZip(out, NextFolderItem, &cursor, compression, summary);
}
