// Reading a distributable's archive back as the stub will (see zipcheck.h).
// The walk, the names, the data positions and the decoding are the core's own
// routines; what is added here are the faults that the stub does not look
// for but stumbles over: records found through Zip64 fields, offsets that
// count from a prefix, and an entry count that leaves headers unread.
#include "zipcheck.h"

#include "archive/zipdir.h"
#include "codepage.h"
#include "diag.h"
#include "extract/crc.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "util/bytes.h"
#include "util/paths.h"

#include <string.h>

#include <string>
#include <vector>

#define CHECK_TARGET_TEXT "C:\\Users\\Username\\AppData\\Local\\Temp\\"
static const char CHECK_TARGET_FOLDER[] = CHECK_TARGET_TEXT;

enum {
    CHECK_SHOWN_MAX = 20             // refused entries listed one by one
};

// What the decoder's flushes add up to for one entry.
struct DecodeSink {
    const uint32_t *crcTable;
    uint32_t crc;
    uint32_t room;                   // bytes the entry may still produce
};

struct ArchiveCheck {
    ZipView zip;                     // a view of the whole file
    const uint8_t *image;            // the file's first byte
    const PackOptions *options;
    const char *label;
    uint32_t refused;
    uint32_t wideNames;              // UTF-8 names code page 1252 cannot hold
    std::vector<uint32_t> crcTable;
    std::vector<uint8_t> window;
    InflateStream inflate;
};

static bool ArchiveFault(const ArchiveCheck &check, const char *reason, const char *hint,
                         const char *consequence = "; the stub would extract nothing")
{
    return PackError("%s: %s%s%s", check.label, reason, consequence, hint);
}

// The end record as the stub takes it: 16- and 32-bit fields only.  A Zip64
// archive keeps its true values elsewhere and leaves these saturated, or a
// locator just before the record points at them.  A count of 0xFFFF alone
// is no sign: a plain archive may hold exactly 65535 entries, and one with
// more shows in the count check.
static bool CheckEndRecord(const ArchiveCheck &check, const char *hint)
{
    const uint8_t *end = check.image + check.zip.archiveStart + check.zip.endRecordOffset;
    uint64_t endAt = check.zip.archiveStart + check.zip.endRecordOffset;
    bool saturated = LoadLe32(end + 12) == 0xFFFFFFFFu || LoadLe32(end + 16) == 0xFFFFFFFFu;
    bool locator = endAt >= check.zip.archiveStart + ZIP_ZIP64_LOCATOR_SIZE &&
                   LoadLe32(end - ZIP_ZIP64_LOCATOR_SIZE) == ZIP_ZIP64_LOCATOR_SIGNATURE;
    if (saturated || locator)
        return ArchiveFault(check, "the archive is located through Zip64 records (its end record holds 0xFFFFFFFF "
                            "placeholders, or a Zip64 locator precedes it), which the stub does not read", hint);
    if (LoadLe16(end + 4) != 0 || LoadLe16(end + 6) != 0)
        return ArchiveFault(check, "the end record names another disk: a split archive", hint);
    return true;
}

// Why the directory offset leads nowhere.  Data put in front of a ZIP after
// it was made (cat junk a.zip) leaves every offset short by its length, which
// shows as a gap between the directory's stated end and the end record.
static bool ExplainDirectoryStart(const ArchiveCheck &check, const char *hint)
{
    const uint8_t *end = check.image + check.zip.archiveStart + check.zip.endRecordOffset;
    uint64_t statedEnd = (uint64_t)LoadLe32(end + 16) + LoadLe32(end + 12);
    if (statedEnd < check.zip.endRecordOffset) {
        uint64_t prefix = check.zip.endRecordOffset - statedEnd;
        uint64_t moved = check.zip.archiveStart + LoadLe32(end + 16) + prefix;
        if (moved + ZIP_CENTRAL_SIZE <= check.zip.size && LoadLe32(check.image + moved) == ZIP_CENTRAL_SIGNATURE) {
            char reason[200];
            snprintf(reason, sizeof reason, "its offsets count from %llu bytes before the archive's start (data was "
                     "put in front of the ZIP after it was made)", (unsigned long long)prefix);
            return ArchiveFault(check, reason, hint);
        }
    }
    return ArchiveFault(check, "the end record's directory offset does not point at a central header", hint);
}

// The entry's stored name in UTF-8 for messages, read as the stub reads it.
static std::string ShownName(const ArchiveCheck &check, const ZipEntry &entry)
{
    uint64_t at = entry.position + ZIP_CENTRAL_SIZE;
    uint32_t length = at + entry.nameLength <= check.zip.size ? entry.nameLength : 0;
    std::string name((const char *)check.image + at, length);
    int codePage = (entry.generalFlags & ZIP_FLAG_UTF8) ? 65001
                   : entry.hostSystem == 0 || entry.hostSystem == 6 ? check.options->oemCodePage
                                                                    : check.options->codePage;
    return DecodeForDisplay(name, codePage);
}

static bool RefuseEntry(ArchiveCheck *check, uint32_t index, const ZipEntry &entry, const std::string &reason)
{
    if (++check->refused <= CHECK_SHOWN_MAX)
        PackError("%s: entry %u \"%s\": %s", check->label, index, ShownName(*check, entry).c_str(), reason.c_str());
    return false;
}

static std::string MethodName(uint16_t method)
{
    static const struct {
        uint16_t method;
        const char *name;
    } NAMES[] = {{1, "shrink"}, {2, "reduce"}, {3, "reduce"}, {4, "reduce"}, {5, "reduce"}, {6, "implode"},
                 {9, "Deflate64"}, {10, "PKWARE DCL implode"}, {12, "bzip2"}, {14, "LZMA"}, {18, "IBM TERSE"},
                 {19, "LZ77"}, {20, "zstd"}, {93, "zstd"}, {94, "MP3"}, {95, "xz"}, {96, "JPEG"},
                 {97, "WavPack"}, {98, "PPMd"}, {99, "AES encryption"}};
    for (const auto &known : NAMES)
        if (known.method == method)
            return std::string(known.name) + " (method " + std::to_string(method) + ")";
    return "method " + std::to_string(method);
}

// The target folder plus the name, as the stub builds the path it creates.
// Beyond the core's own refusals, a character that Windows does not allow in
// names would make the file's creation fail.
static const char *AppendProblem(int result)
{
    switch (result) {
    case ZIPNAME_OK:
        return 0;
    case ZIPNAME_OUTSIDE:
        return "its name lies outside the file";
    case ZIPNAME_TOO_LONG:
        return "its name is too long: in a target folder such as " CHECK_TARGET_TEXT " the path passes the "
               "32,759 characters of a long path on Windows NT";
    case ZIPNAME_UNSAFE:
        return "the stub refuses its name: it would leave the target folder, names a device, or holds a colon or "
               "a zero byte";
    default:
        return "the stub refuses its name: it is marked as UTF-8 but is not valid UTF-8";
    }
}

// Characters Windows refuses in a name: the file could not be created.
static bool HoldsForbiddenCharacter(const uint16_t *name)
{
    for (; *name; name++)
        if (*name < 0x20 || (*name < 0x80 && strchr("*?\"<>|", (char)*name)))
            return true;
    return false;
}

// A UTF-8 name that code page 1252 cannot hold, or a path too long for the
// ANSI calls: the NT family creates it through the wide calls, in UTF-16
// after the target folder, up to the system's long-path limit.
static int AppendWideName(const ArchiveCheck &check, const ZipEntry &entry, std::vector<uint16_t> *name)
{
    std::vector<uint16_t> buffer(WIDE_PATH_SIZE);
    for (size_t i = 0; i < sizeof CHECK_TARGET_FOLDER; i++)
        buffer[i] = (uint8_t)CHECK_TARGET_FOLDER[i];
    int result = ZipAppendWideName(&check.zip, &entry, buffer.data(), WIDE_PATH_SIZE);
    const uint16_t *start = buffer.data() + strlen(CHECK_TARGET_FOLDER);
    size_t length = 0;
    while (start[length])
        length++;
    name->assign(start, start + length + 1);
    return result;
}

static const char *NameProblem(ArchiveCheck *check, const ZipEntry &entry, bool folder)
{
    char buffer[PATH_SIZE];
    char shown[ZIP_SHOWN_NAME_MAX + 1];
    strcpy(buffer, CHECK_TARGET_FOLDER);
    int result = ZipAppendName(&check->zip, &entry, buffer, shown);
    std::vector<uint16_t> wide;
    if (result == ZIPNAME_NEEDS_WIDE) {
        check->wideNames++;
        result = AppendWideName(*check, entry, &wide);
    } else if (result == ZIPNAME_TOO_LONG) {
        result = AppendWideName(*check, entry, &wide);
    }
    if (const char *problem = AppendProblem(result))
        return problem;
    const char *name = buffer + strlen(CHECK_TARGET_FOLDER);
    if (wide.empty())
        wide.assign(name, name + strlen(name) + 1);
    if (wide[0] == 0 && !folder)
        return "its name is empty: the stub would open the target folder itself as the file";
    if (HoldsForbiddenCharacter(wide.data()))
        return "its name holds a character that Windows does not allow in names (* ? \" < > | or a control "
               "character), so the file cannot be created";
    return 0;
}

static int CheckFlush(void *context, const uint8_t *data, uint32_t count)
{
    DecodeSink *sink = (DecodeSink *)context;
    if (count > sink->room)
        return INFLATE_TOO_LONG;
    sink->room -= count;
    sink->crc = CrcUpdate(sink->crcTable, sink->crc, data, count);
    return INFLATE_OK;
}

// An LZMA entry decoded by the stub's own decoder, into `sink`.
static std::string LzmaProblem(const ZipEntry &entry, const uint8_t *data, DecodeSink *sink)
{
    LzmaStream lzma = {};
    lzma.inputPtr = data;
    lzma.inputEnd = data + entry.compressedSize;
    lzma.flush = CheckFlush;
    lzma.flushContext = sink;
    int result = LzmaDecode(&lzma, entry.uncompressedSize, (entry.generalFlags & ZIP_FLAG_LZMA_END_MARKER) != 0);
    FreeLzmaRun(&lzma);
    switch (result) {
    case LZ_OK:
        return "";
    case LZ_NO_MEMORY:
        return "out of memory while decoding it";
    case LZ_DICTIONARY_TOO_LARGE:
        return "its LZMA dictionary is larger than the stub takes (64 MiB)";
    case LZ_TOO_SHORT:
        return "its LZMA data ends before the " + std::to_string(entry.uncompressedSize) + " bytes it declares";
    case LZ_TOO_LONG:
        return "its LZMA data holds more than the " + std::to_string(entry.uncompressedSize) + " bytes it declares";
    default:
        return "its LZMA data is damaged";
    }
}

// Decodes or reads the data as the worker does and checks the size it
// declares and its CRC.  Empty string when it extracts.
static std::string DataProblem(ArchiveCheck *check, const ZipEntry &entry, const uint8_t *data)
{
    DecodeSink sink = {check->crcTable.data(), 0, entry.uncompressedSize};
    if (entry.method == ZIP_METHOD_STORED) {
        if (entry.compressedSize != entry.uncompressedSize)
            return "stored, but its compressed and uncompressed sizes differ";
        sink.crc = CrcUpdate(sink.crcTable, 0, data, entry.compressedSize);
        sink.room = 0;
    } else if (entry.method == ZIP_METHOD_LZMA) {
        if (std::string problem = LzmaProblem(entry, data, &sink); !problem.empty())
            return problem;
    } else {
        check->inflate.inputPtr = data;
        check->inflate.inputEnd = data + entry.compressedSize;
        check->inflate.window = check->window.data();
        check->inflate.flush = CheckFlush;
        check->inflate.flushContext = &sink;
        switch (Inflate(&check->inflate)) {
        case INFLATE_OK:
            break;
        case INFLATE_TOO_LONG:
            return "its deflated data holds more than the " + std::to_string(entry.uncompressedSize) +
                   " bytes it declares";
        case INFLATE_NO_MEMORY:
            return "out of memory while decoding it";
        default:
            return "its deflated data is damaged";
        }
        if (sink.room != 0)
            return "its deflated data holds " + std::to_string(entry.uncompressedSize - sink.room) +
                   " bytes, not the " + std::to_string(entry.uncompressedSize) + " it declares";
    }
    if (sink.crc != entry.crc32)
        return "its CRC-32 does not match its data: the data is damaged";
    return "";
}

// Every reason the stub would not extract this entry whole, first found first.
static bool CheckEntry(ArchiveCheck *check, uint32_t index, const ZipEntry &entry)
{
    int kind = ZipEntryKind(&check->zip, &entry);
    bool folder = kind == ZIPKIND_FOLDER;
    if (const char *problem = NameProblem(check, entry, folder))
        return RefuseEntry(check, index, entry, problem);
    if (kind == ZIPKIND_FOLDER_WITH_DATA)
        return RefuseEntry(check, index, entry, "its name ends in a slash, as a folder's does, yet it declares " +
                                                std::to_string(entry.uncompressedSize) + " bytes of data");
    if (folder)
        return true;
    if (entry.generalFlags & ZIP_FLAG_ENCRYPTED)
        return RefuseEntry(check, index, entry, "it is encrypted, and the stub extracts no encrypted entry");
    if (entry.method != ZIP_METHOD_STORED && entry.method != ZIP_METHOD_DEFLATED && entry.method != ZIP_METHOD_LZMA)
        return RefuseEntry(check, index, entry, "compressed with " + MethodName(entry.method) +
                                                ", and the stub extracts only stored, deflated and LZMA entries");
    if (entry.compressedSize == 0xFFFFFFFFu || entry.uncompressedSize == 0xFFFFFFFFu ||
        entry.localHeaderOffset == 0xFFFFFFFFu)
        return RefuseEntry(check, index, entry, "its sizes or offset are kept in a Zip64 field, which the stub "
                                                "does not read");
    if (entry.compressedSize == 0) {
        // The stub makes an empty file without reading any data.
        if (entry.uncompressedSize != 0)
            return RefuseEntry(check, index, entry, "it declares " + std::to_string(entry.uncompressedSize) +
                                                    " bytes but holds no data");
        if (entry.crc32 != 0)
            return RefuseEntry(check, index, entry, "it holds no data, but its CRC-32 is not that of nothing (0)");
        return true;
    }
    uint64_t dataOffset;
    uint64_t local = check->zip.archiveStart + entry.localHeaderOffset;
    if (ZipLocateData(&check->zip, &entry, &dataOffset) != 0)
        return RefuseEntry(check, index, entry, "its local header or its data lies outside the file");
    if (LoadLe32(check->image + local) != ZIP_LOCAL_SIGNATURE)
        return RefuseEntry(check, index, entry, "there is no local header where the directory says it starts");
    std::string problem = DataProblem(check, entry, check->image + dataOffset);
    return problem.empty() || RefuseEntry(check, index, entry, problem);
}

// The walk as the stub makes it: as many headers as the end record counts,
// each of which must be there, then on while another whole header follows
// within the directory's stated size.  A count too high ends the stub's
// walk in an error; a header past both the count and the stated size is
// never reached.
static bool WalkDirectory(ArchiveCheck *check, const char *hint)
{
    const uint8_t *end = check->image + check->zip.archiveStart + check->zip.endRecordOffset;
    uint32_t counted = LoadLe16(end + 10), remaining = counted, walked = 0;
    uint64_t position;
    uint32_t ignored;
    if (ZipFirstEntry(&check->zip, &position, &ignored) != ZIPDIR_OK)
        return ExplainDirectoryStart(*check, hint);
    bool countTooHigh = false;
    std::string last;
    for (;;) {
        ZipEntry entry;
        ZipReadEntry(&check->zip, position, &entry);
        CheckEntry(check, ++walked, entry);
        last = ShownName(*check, entry);
        if (remaining > 1) {
            remaining--;
            if (ZipNextEntry(&check->zip, &position) != ZIPDIR_OK) {
                countTooHigh = true;
                break;
            }
            continue;
        }
        remaining = 0;
        if (!ZipHeaderFollows(&check->zip, position))
            break;
        ZipNextEntry(&check->zip, &position);
    }
    if (check->refused > CHECK_SHOWN_MAX)
        PackError("%s: %u more entries refused", check->label, check->refused - CHECK_SHOWN_MAX);
    if (check->wideNames)
        PackWarning("%s: %u names hold characters that code page 1252 cannot; Windows NT, 2000 and later extract "
                    "them, Windows 95, 98 and Me refuse them", check->label, check->wideNames);
    char reason[300];
    if (countTooHigh) {
        snprintf(reason, sizeof reason, "the end record counts %u entries, but only %u central headers follow one "
                 "another; the stub would report damaged data after entry %u \"%.100s\"", counted, walked, walked,
                 last.c_str());
        return ArchiveFault(*check, reason, hint, "");
    }
    uint64_t next = position;
    if (ZipNextEntry(&check->zip, &next) == ZIPDIR_OK) {
        ZipEntry entry;
        ZipReadEntry(&check->zip, next, &entry);
        snprintf(reason, sizeof reason, "entry %u \"%.100s\" lies past both the end record's count (%u) and the "
                 "directory's stated size, where the stub stops; it would leave out that entry and all after it "
                 "without a word", walked + 1, ShownName(*check, entry).c_str(), counted);
        return ArchiveFault(*check, reason, hint, "");
    }
    if (check->refused)
        return PackError("%s: the stub would not extract %u of its %u entries in full%s", check->label,
                         check->refused, walked, hint);
    return true;
}

bool CheckArchive(const uint8_t *image, uint32_t size, const uint8_t *header, const PackOptions &options,
                  const char *label, const char *hint)
{
    ArchiveCheck check;
    ZipInitView(&check.zip, image, size, header);
    check.image = image;
    check.options = &options;
    check.label = label;
    check.refused = 0;
    check.wideNames = 0;
    if (check.zip.archiveStart + check.zip.endRecordOffset + ZIP_END_SIZE > size ||
        LoadLe32(image + check.zip.archiveStart + check.zip.endRecordOffset) != ZIP_END_SIGNATURE)
        return PackError("%s: no end of central directory record where the header says", label);
    if (!CheckEndRecord(check, hint))
        return false;
    check.crcTable.resize(CRC_TABLE_WORDS);
    CrcInit(check.crcTable.data());
    check.window.assign(WINDOW_SIZE, 0);
    memset(&check.inflate, 0, sizeof check.inflate);
    bool ok = WalkDirectory(&check, hint);
    FreeInflateRun(&check.inflate);
    return ok;
}
