// Repacking (see repack.h).  The directory is found and walked with the
// core's own reader, so the entries, their names and their kinds are the
// ones the stub would see; what --repack adds is a search for the directory
// where the stub's would fail (offsets that count from a prefix, a count
// that leaves headers out) and decoders for the data the stub cannot read.
// Names are never rebuilt from another source: libarchive, for instance,
// takes them from the local headers and ends them at a zero byte, which
// let a refused name or a renamed entry through.  What libarchive does here
// is decode methods other than stored, deflated and Deflate64, on a
// one-entry archive made for it (othermethods.h); the Windows build has no
// libarchive and refuses them.
#include "repack.h"

#include "archive/zipdir.h"
#include "codepage.h"
#include "deflate64.h"
#include "diag.h"
#include "entries.h"
#include "header.h"
#include "links.h"
#include "util/bytes.h"
#include "zipinput.h"

#include "othermethods.h"
#include "platform.h"

#include <errno.h>
#include <string.h>
#include <zlib.h>

#include <unordered_map>
#include <vector>

enum {
    REPACK_CHUNK = 256 * 1024,
};

struct RepackEntry {
    ZipEntry entry;
    std::string stored;              // the name's bytes, as the directory gives them
    std::string shown;               // the same in UTF-8, for messages
    bool folder;
    bool link;                       // a Unix symbolic link
    size_t source;                   // the entry whose data it carries: itself, or a link's file
    std::string refusal;             // why it cannot be carried, or empty
};

struct Repack {
    const std::string *path;
    const PackOptions *options;
    InputFile file;
    ZipView zip;
    std::vector<RepackEntry> entries;
    size_t next;                     // the entry NextRepackItem hands over next
    std::string scratch;             // the current entry's data
    bool failed;                     // an entry could not be carried; the run fails at the end
};

// --- the directory ------------------------------------------------------

// Points `zip` at the archive in the file and finds its first central
// header: where the end record says, or, when data was put in front of the
// ZIP after it was made, as far on as the gap between the directory's
// stated end and the record after it.
static bool OpenDirectory(Repack *r, uint64_t *first)
{
    uint32_t endAt;
    if (!FindEndRecord(r->file.data, r->file.size, &endAt))
        return PackError("%s is not a ZIP archive: no end of central directory record at its end", r->path->c_str());
    ZipSetView(&r->zip, r->file.data, 0, (uint32_t)r->file.size, (uint32_t)r->file.size);
    r->zip.archiveStart = 0;
    r->zip.endRecordOffset = endAt;
    ZipDirectory directory;
    switch (ZipReadDirectory(&r->zip, &directory)) {
    case ZIPDIR_OK:
        break;
    case ZIPDIR_TOO_LARGE:
        return PackError("%s: a Zip64 record gives a value past 4 GiB; no distributable holds such an archive",
                         r->path->c_str());
    default:
        return PackError("%s: its end record marks a field as kept in a Zip64 end record, but the Zip64 locator "
                         "before it points at none", r->path->c_str());
    }
    uint32_t count;
    if (ZipFirstEntry(&r->zip, first, &count) == ZIPDIR_OK)
        return true;
    uint64_t after = directory.zip64End ? directory.zip64End : directory.endRecord;
    if (directory.end < after) {
        uint64_t prefix = after - directory.end;
        r->zip.archiveStart = prefix;
        r->zip.endRecordOffset = (uint32_t)(endAt - prefix);
        if (ZipFirstEntry(&r->zip, first, &count) == ZIPDIR_OK)
            return true;
    }
    if (directory.entryCount == 0 && directory.end == directory.start)
        return PackError("%s holds no entries; there is nothing to extract", r->path->c_str());
    return PackError("%s: cannot find its central directory: the end record's directory offset does not point at "
                     "a central header", r->path->c_str());
}

// What the entry is and whether it can be carried, as far as its header
// tells.
static void PlanEntry(Repack *r, RepackEntry *item)
{
    const ZipEntry &e = item->entry;
    item->folder = false;
    item->link = false;
    int kind = ZipEntryKind(&r->zip, &e);
    if (kind == ZIPKIND_FOLDER_WITH_DATA) {
        item->refusal = "its name ends in a slash, as a folder's does, yet it declares " +
                        std::to_string(e.uncompressedSize) + " bytes of data";
        return;
    }
    item->folder = kind == ZIPKIND_FOLDER;
    if (item->folder)
        return;
    if (e.generalFlags & ZIP_FLAG_ENCRYPTED)
        item->refusal = "it is encrypted; sfxpack does not decrypt, and the stub extracts no encrypted entry";
    else if (e.zip64 == ZIP64_TOO_LARGE)
        item->refusal = "its Zip64 extra field gives a size or offset past 4 GiB, which no distributable holds";
    else if (e.zip64 == ZIP64_MISSING)
        item->refusal = "its central header marks its sizes or offset as kept in a Zip64 extra field, which it lacks";
    item->link = e.hostSystem == ZIP_HOST_UNIX &&
                 ((e.externalAttributes >> 16) & ZIP_UNIX_TYPE_MASK) == ZIP_UNIX_TYPE_LINK;
}

// Every central header from the first on, as long as they follow one
// another: the entries a wrong count would leave out are carried too.
static bool ReadEntries(Repack *r)
{
    uint64_t position;
    if (!OpenDirectory(r, &position))
        return false;
    do {
        RepackEntry item;
        ZipReadEntry(&r->zip, position, &item.entry);
        uint64_t name = position + ZIP_CENTRAL_SIZE;
        if (name + item.entry.nameLength > r->file.size)
            return PackError("%s: the name of entry %zu runs past the end of the file", r->path->c_str(),
                             r->entries.size() + 1);
        item.stored.assign((const char *)r->file.data + name, item.entry.nameLength);
        item.shown = DecodeForDisplay(item.stored, EntryCodePage(item.entry.generalFlags, item.entry.hostSystem,
                                                                 *r->options));
        item.source = r->entries.size();
        PlanEntry(r, &item);
        r->entries.push_back(item);
    } while (ZipNextEntry(&r->zip, &position) == ZIPDIR_OK);
    return true;
}

// --- the data -------------------------------------------------------------

// Where decoded bytes go: the scratch file or a link's text, counted and
// summed, never past what the entry declares.
struct DataSink {
    FILE *file;                      // or null, for `text`
    std::string *text;
    uint64_t size;
    uint64_t limit;
    uLong crc;
    bool tooLong;
    bool writeFailed;
};

static bool SinkWrite(void *context, const uint8_t *data, size_t count)
{
    DataSink *sink = (DataSink *)context;
    sink->size += count;
    if (sink->size > sink->limit) {
        sink->tooLong = true;
        return false;
    }
    sink->crc = crc32(sink->crc, data, (uInt)count);
    if (sink->text)
        sink->text->append((const char *)data, count);
    else if (fwrite(data, 1, count, sink->file) != count)
        sink->writeFailed = true;
    return !sink->writeFailed;
}

static std::string Inflate(const uint8_t *data, uint32_t size, DataSink *sink)
{
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return "zlib could not start inflate";
    std::vector<uint8_t> output(REPACK_CHUNK);
    stream.next_in = (Bytef *)data;
    stream.avail_in = size;
    int result;
    do {
        stream.next_out = output.data();
        stream.avail_out = (uInt)output.size();
        result = inflate(&stream, Z_NO_FLUSH);
        size_t made = output.size() - stream.avail_out;
        if ((result == Z_OK || result == Z_STREAM_END) && !SinkWrite(sink, output.data(), made))
            break;
    } while (result == Z_OK);
    inflateEnd(&stream);
    if (sink->tooLong || sink->writeFailed || result == Z_STREAM_END)
        return "";
    return result == Z_BUF_ERROR ? "its deflated data ends before its last block" : "its deflated data is damaged";
}

static std::string MethodName(uint16_t method)
{
    return method == ZIP_METHOD_DEFLATE64 ? "Deflate64 (method 9)" : "method " + std::to_string(method);
}

// Decodes the entry's data into the sink and checks its size and CRC.
// Empty when it came out whole, else why not.
static std::string DecodeData(Repack *r, const ZipEntry &e, DataSink *sink)
{
    sink->size = 0;
    sink->limit = e.uncompressedSize;
    sink->crc = crc32(0, Z_NULL, 0);
    sink->tooLong = sink->writeFailed = false;
    if (e.compressedSize == 0 && e.uncompressedSize == 0)
        return e.crc32 == 0 ? "" : "it holds no data, but its CRC-32 is not that of nothing (0)";
    uint64_t dataOffset;
    uint64_t local = r->zip.archiveStart + e.localHeaderOffset;
    if (ZipLocateData(&r->zip, &e, &dataOffset) != 0)
        return "its local header or its data lies outside the file";
    if (LoadLe32(r->file.data + local) != ZIP_LOCAL_SIGNATURE)
        return "there is no local header where the directory says it starts";
    const uint8_t *data = r->file.data + dataOffset;
    std::string problem;
    if (e.method == ZIP_METHOD_STORED) {
        if (e.compressedSize != e.uncompressedSize)
            return "stored, but its compressed and uncompressed sizes differ";
        SinkWrite(sink, data, e.compressedSize);
    } else if (e.method == ZIP_METHOD_DEFLATED) {
        problem = Inflate(data, e.compressedSize, sink);
    } else if (e.method == ZIP_METHOD_DEFLATE64) {
        InflateDeflate64(data, e.compressedSize, SinkWrite, sink, &problem);
    } else {
        problem = DecodeOtherMethod(e, data, SinkWrite, sink);
        if (!problem.empty())
            problem = "compressed with " + MethodName(e.method) + ", which sfxpack cannot decode (" + problem + ")";
    }
    if (sink->writeFailed)
        return std::string("the scratch file cannot be written: ") + strerror(errno);
    if (sink->tooLong)
        return "its data holds more than the " + std::to_string(e.uncompressedSize) + " bytes it declares";
    if (!problem.empty())
        return problem;
    if (sink->size != e.uncompressedSize)
        return "its data holds " + std::to_string(sink->size) + " bytes, not the " +
               std::to_string(e.uncompressedSize) + " it declares";
    if (sink->crc != e.crc32)
        return "its CRC-32 does not match its data: the data is damaged";
    return "";
}

// --- links ----------------------------------------------------------------

// Follows the link at `index` to the file entry at the end of its chain.
static void ResolveLink(Repack *r, size_t index, const std::unordered_map<std::string, size_t> &byPath)
{
    RepackEntry &item = r->entries[index];
    size_t current = index;
    for (int depth = 0; depth < LINK_DEPTH_MAX; depth++) {
        const RepackEntry &link = r->entries[current];
        if (link.entry.uncompressedSize > LINK_TEXT_MAX) {
            item.refusal = "it is a symbolic link whose text is " + std::to_string(link.entry.uncompressedSize) +
                           " bytes long, more than a path";
            return;
        }
        std::string target;
        DataSink sink = {0, &target, 0, 0, 0, false, false};
        std::string problem = DecodeData(r, link.entry, &sink);
        if (!problem.empty()) {
            item.refusal = "it is a symbolic link whose text cannot be read: " + problem;
            return;
        }
        std::string resolved;
        std::string shownTarget = DecodeForDisplay(target, EntryCodePage(item.entry.generalFlags,
                                                                          item.entry.hostSystem, *r->options));
        auto found = ResolveLinkTarget(LinkPathKey(link.stored), target, &resolved) ? byPath.find(resolved) : byPath.end();
        if (found == byPath.end()) {
            item.refusal = "it is a symbolic link to \"" + shownTarget + "\", which is no file the archive holds; "
                           "the stub would write the link's text as a file";
            return;
        }
        const RepackEntry &next = r->entries[found->second];
        if (next.folder) {
            item.refusal = "it is a symbolic link to the folder \"" + shownTarget + "\", which the stub cannot make";
            return;
        }
        if (!next.refusal.empty()) {
            item.refusal = "it is a symbolic link to \"" + shownTarget + "\", which cannot be carried either";
            return;
        }
        if (!next.link) {
            item.source = found->second;
            return;
        }
        current = found->second;
    }
    item.refusal = "it is a symbolic link at the start of a chain of links that does not end";
}

static void ResolveLinks(Repack *r)
{
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < r->entries.size(); i++)
        byPath[LinkPathKey(r->entries[i].stored)] = i;
    for (size_t i = 0; i < r->entries.size(); i++)
        if (r->entries[i].link && r->entries[i].refusal.empty())
            ResolveLink(r, i, byPath);
}

// --- the entries, one at a time -------------------------------------------

static bool UnpackData(Repack *r, const RepackEntry &item)
{
    FILE *scratch = PlatformOpenFile(r->scratch, "wb");
    if (!scratch)
        return PackError("cannot write %s: %s", r->scratch.c_str(), strerror(errno));
    DataSink sink = {scratch, 0, 0, 0, 0, false, false};
    std::string problem = DecodeData(r, r->entries[item.source].entry, &sink);
    if (fclose(scratch) != 0 && problem.empty())
        problem = std::string("the scratch file cannot be written: ") + strerror(errno);
    if (!problem.empty())
        return PackError("%s: cannot repack \"%s\": %s", r->path->c_str(), item.shown.c_str(), problem.c_str());
    return true;
}

// One entry into `item`: 1; the end: 0, or -1 when an entry could not be
// carried.  Entries whose data fails are named and passed over, so that
// one run lists them all.
static int NextRepackItem(void *context, FolderItem *item)
{
    Repack *r = (Repack *)context;
    while (r->next < r->entries.size()) {
        const RepackEntry &entry = r->entries[r->next++];
        if (!entry.folder && !UnpackData(r, entry)) {
            r->failed = true;
            continue;
        }
        const RepackEntry &source = r->entries[entry.source];
        *item = FolderItem();
        item->path = r->scratch;
        item->name = entry.shown;
        item->storedName = entry.stored;
        item->utf8Name = (entry.entry.generalFlags & ZIP_FLAG_UTF8) != 0;
        item->hostSystem = entry.entry.hostSystem;
        item->isFolder = entry.folder;
        item->readOnly = (source.entry.externalAttributes & ZIP_ATTR_READONLY) != 0;
        item->keepsDosTime = true;
        item->dosTime = source.entry.modTime;
        item->dosDate = source.entry.modDate;
        return 1;
    }
    return r->failed ? -1 : 0;
}

// Every entry that cannot be carried, named, before anything is written.
static bool ReportRefusals(const Repack &r)
{
    bool ok = true;
    for (const RepackEntry &entry : r.entries)
        if (!entry.refusal.empty())
            ok = PackError("%s: cannot repack \"%s\": %s", r.path->c_str(), entry.shown.c_str(),
                           entry.refusal.c_str());
    return ok;
}

bool RepackZip(FILE *out, const std::string &path, const std::string &scratchBeside, const PackOptions &options,
               ZipSummary *summary)
{
    Repack r;
    r.path = &path;
    r.options = &options;
    r.next = 0;
    r.failed = false;
    if (!MapInputFile(path, &r.file))
        return false;
    bool ok = ReadEntries(&r);
    if (ok)
        ResolveLinks(&r);
    ok = ok && ReportRefusals(r);
    if (ok) {
        std::string error;
        FILE *scratch = PlatformCreateTemporary(scratchBeside + ".entry-", "", &r.scratch, &error);
        if (!scratch) {
            ok = PackError("cannot create a file beside %s: %s", scratchBeside.c_str(), error.c_str());
        } else {
            fclose(scratch);
            ok = WriteZip(out, NextRepackItem, &r, ZipCompressionOf(options), summary);
            PlatformRemoveFile(r.scratch);
        }
    }
    UnmapInputFile(&r.file);
    return ok;
}
