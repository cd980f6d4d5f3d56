// Reading a distributable's archive back as the stub will (see zipcheck.h).
// The walk, the names, the data positions and the decoding are the core's own
// routines; what is added here are the faults that the stub does not look
// for but stumbles over: Zip64 values past 32 bits, offsets that count from
// a prefix, an entry count that leaves headers unread, and names that take
// one place on Windows (namecheck.h).
#include "zipcheck.h"

#include "archive/zipdir.h"
#include "codepage.h"
#include "diag.h"
#include "entries.h"
#include "crc/crc.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "links.h"
#include "namecheck.h"
#include "othermethods.h"
#include "util/bytes.h"
#include "util/paths.h"

#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

enum {
    CHECK_SHOWN_MAX = 20             // refused entries listed one by one
};

// What the decoder's flushes add up to for one entry.
struct DecodeSink {
    const uint32_t *crcTable;
    uint32_t crc;
    uint32_t room;                   // bytes the entry may still produce
    std::string *text;               // a link's text, or null
};

// Where an entry's name puts it in the archive's own tree, for the links
// that lead there.
struct TreePlace {
    bool folder;
    bool link;
    bool refused;                    // refused for a reason of its own that --repack does not mend
};

// A link, refused once the walk has shown whether the file it leads to is
// in the archive.
struct PendingLink {
    uint32_t index;
    ZipEntry entry;
    std::string key;                 // its name as a path (LinkPathKey)
    std::string target;              // its text
};

struct ArchiveCheck {
    ZipView zip;                     // a view of the whole file
    const uint8_t *image;            // the file's first byte
    const PackOptions *options;
    const char *label;
    uint32_t refused;
    uint32_t mendable;               // refusals that --repack mends
    uint32_t wideNames;              // names the ANSI code page cannot hold
    uint32_t shiftJisNames;          // names a single-byte code page splits inside a Shift-JIS character
    uint32_t firstShiftJis;          // the first of them, counted from 1
    std::string firstShiftJisName;   // its name read as Shift-JIS
    NameTree tree;                   // the names accepted so far
    std::unordered_map<std::string, TreePlace> places;   // every entry, by LinkPathKey
    std::vector<PendingLink> links;
    std::vector<uint32_t> crcTable;
    std::vector<uint8_t> window;
    InflateStream inflate;
};

static bool ArchiveFault(const ArchiveCheck &check, const char *reason, const char *hint,
                         const char *consequence = "; the stub would extract nothing")
{
    return PackError("%s: %s%s%s", check.label, reason, consequence, hint);
}

// The directory as the stub finds it.  Zip64 records are read where the
// end record marks a field; a value there past 32 bits cannot belong to a
// distributable, which stays below 4 GiB.  Disk numbers are not read.
static bool ReadDirectory(const ArchiveCheck &check, ZipDirectory *directory)
{
    switch (ZipReadDirectory(&check.zip, directory)) {
    case ZIPDIR_OK:
        return true;
    case ZIPDIR_TOO_LARGE:
        return ArchiveFault(check, "a Zip64 record gives the directory's place, its size, its entry count or the "
                            "Zip64 end record's own place as a value past 4 GiB, which no distributable holds", "");
    default:
        return ArchiveFault(check, "its end record marks a field as kept in a Zip64 end record, but the Zip64 "
                            "locator before it points at none", "");
    }
}

// Why the directory offset leads nowhere.  Data put in front of a ZIP after
// it was made (cat junk a.zip) leaves every offset short by its length, which
// shows as a gap between the directory's stated end and the record after it.
static bool ExplainDirectoryStart(const ArchiveCheck &check, const ZipDirectory &directory, const char *hint)
{
    if (directory.entryCount == 0 && directory.end == directory.start)
        return PackError("%s holds no entries; there is nothing to extract", check.label);
    uint64_t after = directory.zip64End ? directory.zip64End : directory.endRecord;
    if (directory.end < after) {
        uint64_t prefix = after - directory.end;
        uint64_t moved = directory.start + prefix;
        if (moved + ZIP_CENTRAL_SIZE <= check.zip.size && LoadLe32(check.image + moved) == ZIP_CENTRAL_SIGNATURE) {
            char reason[200];
            snprintf(reason, sizeof reason, "its offsets count from %llu bytes before the archive's start (data was "
                     "put in front of the ZIP after it was made)", (unsigned long long)prefix);
            return ArchiveFault(check, reason, hint);
        }
    }
    return ArchiveFault(check, "the end record's directory offset does not point at a central header", "");
}

// The entry's stored name, as bytes and in UTF-8 for messages, read in the
// code page the stub reads it in.
static std::string StoredName(const ArchiveCheck &check, const ZipEntry &entry)
{
    uint64_t at = entry.position + ZIP_CENTRAL_SIZE;
    uint32_t length = at + entry.nameLength <= check.zip.size ? entry.nameLength : 0;
    return std::string((const char *)check.image + at, length);
}

static std::string ShownName(const ArchiveCheck &check, const ZipEntry &entry)
{
    int codePage = EntryCodePage(entry.generalFlags, entry.hostSystem, *check.options);
    return DecodeForDisplay(StoredName(check, entry), codePage);
}

// `mendable`: --repack writes the entry in a form the stub extracts.
static bool RefuseEntry(ArchiveCheck *check, uint32_t index, const ZipEntry &entry, const std::string &reason,
                        bool mendable = false)
{
    check->mendable += mendable;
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

static int CheckFlush(void *context, const uint8_t *data, uint32_t count)
{
    DecodeSink *sink = (DecodeSink *)context;
    if (count > sink->room)
        return DECODE_TOO_LONG;
    sink->room -= count;
    sink->crc = CrcUpdate(sink->crcTable, sink->crc, data, count);
    if (sink->text)
        sink->text->append((const char *)data, count);
    return DECODE_OK;
}

// An LZMA entry decoded by the stub's own decoder, into `sink`.
static std::string LzmaProblem(const ZipEntry &entry, const uint8_t *data, DecodeSink *sink)
{
    LzmaStream lzma = {};
    lzma.inputPtr = data;
    lzma.inputEnd = data + entry.compressedSize;
    lzma.hooks.flush = CheckFlush;
    lzma.hooks.flushContext = sink;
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
static std::string DataProblem(ArchiveCheck *check, const ZipEntry &entry, const uint8_t *data,
                               std::string *text = 0)
{
    DecodeSink sink = {check->crcTable.data(), 0, entry.uncompressedSize, text};
    if (entry.method == ZIP_METHOD_STORED) {
        if (entry.compressedSize != entry.uncompressedSize)
            return "stored, but its compressed and uncompressed sizes differ";
        sink.crc = CrcUpdate(sink.crcTable, 0, data, entry.compressedSize);
        sink.room = 0;
        if (text)
            text->assign((const char *)data, entry.compressedSize);
    } else if (entry.method == ZIP_METHOD_LZMA) {
        if (std::string problem = LzmaProblem(entry, data, &sink); !problem.empty())
            return problem;
    } else {
        check->inflate.inputPtr = data;
        check->inflate.inputEnd = data + entry.compressedSize;
        check->inflate.window = check->window.data();
        check->inflate.hooks.flush = CheckFlush;
        check->inflate.hooks.flushContext = &sink;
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

static std::string Zip64Problem(const ZipEntry &entry)
{
    if (entry.zip64 == ZIP64_TOO_LARGE)
        return "its Zip64 extra field gives a size or offset past 4 GiB, which no distributable holds";
    return "its central header marks its sizes or offset as kept in a Zip64 extra field, which it lacks";
}

// The entry's place in the tree the stub makes; names that a single-byte
// code page splits where a Japanese system would not are counted.
static bool CheckPlace(ArchiveCheck *check, uint32_t index, const ZipEntry &entry, const MappedName &name,
                       bool folder)
{
    if (name.needsWide)
        check->wideNames++;
    std::string stored = StoredName(*check, entry);
    int codePage = EntryCodePage(entry.generalFlags, entry.hostSystem, *check->options);
    if (!IsDoubleByteCodePage(codePage) && !(entry.generalFlags & ZIP_FLAG_UTF8) && SplitsShiftJis(stored) &&
        check->shiftJisNames++ == 0) {
        check->firstShiftJis = index;
        check->firstShiftJisName = DecodeForDisplay(stored, 932);
    }
    std::string clash = AddToTree(&check->tree, name, folder, index, ShownName(*check, entry));
    return clash.empty() || RefuseEntry(check, index, entry, clash);
}

// Every reason the stub would not extract this entry whole, first found first.
static bool CheckEntry(ArchiveCheck *check, uint32_t index, const ZipEntry &entry)
{
    int kind = ZipEntryKind(&check->zip, &entry);
    bool folder = kind == ZIPKIND_FOLDER;
    MappedName name;
    if (const char *problem = NameProblem(&check->zip, entry, folder, &name))
        return RefuseEntry(check, index, entry, problem);
    if (kind == ZIPKIND_FOLDER_WITH_DATA)
        return RefuseEntry(check, index, entry, "its name ends in a slash, as a folder's does, yet it declares " +
                                                std::to_string(entry.uncompressedSize) + " bytes of data");
    if (!CheckPlace(check, index, entry, name, folder))
        return false;
    if (folder)
        return true;
    if (entry.generalFlags & ZIP_FLAG_ENCRYPTED)
        return RefuseEntry(check, index, entry, "it is encrypted, and the stub extracts no encrypted entry");
    if (entry.method != ZIP_METHOD_STORED && entry.method != ZIP_METHOD_DEFLATED && entry.method != ZIP_METHOD_LZMA)
        return RefuseEntry(check, index, entry, "compressed with " + MethodName(entry.method) +
                                                ", and the stub extracts only stored, deflated and LZMA entries",
                           RepackDecodes(entry.method));
    if (entry.zip64 != ZIP64_NONE)
        return RefuseEntry(check, index, entry, Zip64Problem(entry));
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
    bool link = IsUnixLink(&check->zip, entry);
    std::string target;
    std::string problem = DataProblem(check, entry, check->image + dataOffset, link ? &target : 0);
    if (!problem.empty())
        return RefuseEntry(check, index, entry, problem);
    if (link)
        check->links.push_back({index, entry, LinkPathKey(StoredName(*check, entry)), target});
    return !link;
}

// Where the link at `link` leads: true when to a file the archive holds,
// through any chain of links.
static bool LeadsToFile(const ArchiveCheck &check, const PendingLink &link)
{
    std::unordered_map<std::string, const PendingLink *> byKey;
    for (const PendingLink &other : check.links)
        byKey[other.key] = &other;
    const PendingLink *at = &link;
    for (int depth = 0; depth < LINK_DEPTH_MAX; depth++) {
        std::string resolved;
        if (at->entry.uncompressedSize > LINK_TEXT_MAX || !ResolveLinkTarget(at->key, at->target, &resolved))
            return false;
        auto place = check.places.find(resolved);
        if (place == check.places.end() || place->second.folder)
            return false;
        if (!place->second.link)
            return !place->second.refused;
        auto next = byKey.find(resolved);
        if (next == byKey.end())
            return false;
        at = next->second;
    }
    return false;
}

// The links, each named with its text and whether --repack carries it.
static void RefuseLinks(ArchiveCheck *check)
{
    for (const PendingLink &link : check->links) {
        std::string shown = DecodeForDisplay(link.target, EntryCodePage(link.entry.generalFlags,
                                                                        link.entry.hostSystem, *check->options));
        std::string reason = "it is a Unix symbolic link to \"" + shown + "\", which the stub would write as a small "
                             "file holding that text";
        bool mendable = LeadsToFile(*check, link);
        reason += mendable ? " (--repack stores the file it leads to in its place)"
                           : "; it leads to no file the archive holds, so --repack cannot carry it either";
        RefuseEntry(check, link.index, link.entry, reason, mendable);
    }
}

// What the walk leaves to say once: refusals past the first ones, names
// only the NT family creates, names a Japanese system reads otherwise.
static void SayAfterWalk(const ArchiveCheck &check)
{
    if (check.refused > CHECK_SHOWN_MAX)
        PackError("%s: %u more entries refused", check.label, check.refused - CHECK_SHOWN_MAX);
    if (check.wideNames == 1)
        PackWarning("%s: 1 name holds characters that code page %d cannot; Windows NT, 2000 and later extract it, "
                    "Windows 95, 98 and Me refuse it", check.label, check.options->codePage);
    else if (check.wideNames)
        PackWarning("%s: %u names hold characters that code page %d cannot; Windows NT, 2000 and later extract "
                    "them, Windows 95, 98 and Me refuse them", check.label, check.wideNames, check.options->codePage);
    if (check.shiftJisNames) {
        std::string more = check.shiftJisNames > 1 ? " (and " + std::to_string(check.shiftJisNames - 1) +
                                                         " more names like it)" : "";
        PackWarning("%s: entry %u \"%s\", read as Shift-JIS (code page 932), holds a character whose second byte "
                    "is a backslash%s; where the OEM code page is %d the stub takes that byte for a folder separator "
                    "and makes folders there, where it is 932 it extracts the name as it is", check.label,
                    check.firstShiftJis, check.firstShiftJisName.c_str(), more.c_str(), check.options->oemCodePage);
    }
}

// The walk as the stub makes it: as many headers as the directory counts,
// each of which must be there, then on while another whole header follows
// within the directory's stated size.  A count too high ends the stub's
// walk in an error; a header past both the count and the stated size is
// never reached.
static bool WalkDirectory(ArchiveCheck *check, const char *hint)
{
    ZipDirectory directory;
    if (!ReadDirectory(*check, &directory))
        return false;
    uint32_t counted = directory.entryCount, remaining = counted, walked = 0;
    uint64_t position;
    uint32_t ignored;
    if (ZipFirstEntry(&check->zip, &position, &ignored) != ZIPDIR_OK)
        return ExplainDirectoryStart(*check, directory, hint);
    bool countTooHigh = false;
    std::string last;
    for (;;) {
        ZipEntry entry;
        ZipReadEntry(&check->zip, position, &entry);
        uint32_t mendable = check->mendable;
        bool ok = CheckEntry(check, ++walked, entry);
        bool link = IsUnixLink(&check->zip, entry);
        check->places[LinkPathKey(StoredName(*check, entry))] = {
            ZipEntryKind(&check->zip, &entry) == ZIPKIND_FOLDER, link, !ok && !link && check->mendable == mendable};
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
    RefuseLinks(check);
    SayAfterWalk(*check);
    char reason[300];
    if (countTooHigh) {
        snprintf(reason, sizeof reason, "the end record counts %u entries, but only %u central headers follow one "
                 "another; the stub would report damaged data after entry %u \"%.100s\"", counted, walked, walked,
                 last.c_str());
        return ArchiveFault(*check, reason, check->mendable == check->refused ? hint : "", "");
    }
    uint64_t next = position;
    if (ZipNextEntry(&check->zip, &next) == ZIPDIR_OK) {
        ZipEntry entry;
        ZipReadEntry(&check->zip, next, &entry);
        snprintf(reason, sizeof reason, "entry %u \"%.100s\" lies past both the end record's count (%u) and the "
                 "directory's stated size, where the stub stops; it would leave out that entry and all after it "
                 "without a word", walked + 1, ShownName(*check, entry).c_str(), counted);
        return ArchiveFault(*check, reason, check->mendable == check->refused ? hint : "", "");
    }
    if (!check->refused)
        return true;
    if (check->mendable == check->refused || !*hint || !check->mendable)
        return PackError("%s: the stub would not extract %u of its %u entries in full%s", check->label,
                         check->refused, walked, check->mendable == check->refused ? hint : "");
    return PackError("%s: the stub would not extract %u of its %u entries in full; sfxpack --repack would mend %u "
                     "of them, not the others", check->label, check->refused, walked, check->mendable);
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
    check.mendable = 0;
    check.wideNames = 0;
    check.shiftJisNames = 0;
    check.firstShiftJis = 0;
    check.tree.allowDuplicates = options.allowDuplicates;
    if (check.zip.archiveStart + check.zip.endRecordOffset + ZIP_END_SIZE > size ||
        LoadLe32(image + check.zip.archiveStart + check.zip.endRecordOffset) != ZIP_END_SIGNATURE)
        return PackError("%s: no end of central directory record where the header says", label);
    check.crcTable.resize(CRC_TABLE_WORDS);
    CrcInit(check.crcTable.data());
    check.window.assign(WINDOW_SIZE, 0);
    memset(&check.inflate, 0, sizeof check.inflate);
    bool ok = WalkDirectory(&check, hint);
    FreeInflateRun(&check.inflate);
    return ok;
}
