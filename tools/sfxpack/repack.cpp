// Repacking through libarchive (see repack.h).  The library's seekable ZIP
// reader finds the central directory itself, so archives located through
// Zip64 records, with offsets that count from a prefix or with an end record
// that miscounts are read whole.  Names come back as stored: the reader
// converts only names marked UTF-8, and under a UTF-8 locale that changes
// nothing.  A name that is valid UTF-8 and not plain ASCII is marked UTF-8 in
// the output (bit 11), which is how Info-ZIP's Unicode path field and most
// unmarked names from Unix tools are meant; any other name keeps its bytes and
// is taken as OEM text, as the writer's MS-DOS host system says.
#include "repack.h"

#include "codepage.h"
#include "diag.h"
#include "util/utf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

enum { REPACK_CHUNK = 256 * 1024 };

struct RepackCursor {
    struct archive *reader;
    const std::string *path;
    std::string scratch;             // the current entry's data
    int oemCodePage;
    bool refused;                    // an entry was refused; the run fails at the end
};

static bool IsUtf8Name(const std::string &name)
{
    return !IsAsciiText((const uint8_t *)name.data(), (uint32_t)name.size()) && IsUtf8Text(name);
}

// The entry's data into the scratch file.
static bool UnpackData(RepackCursor *cursor, const std::string &shown)
{
    FILE *scratch = fopen(cursor->scratch.c_str(), "wb");
    if (!scratch)
        return PackError("cannot write %s: %s", cursor->scratch.c_str(), strerror(errno));
    std::vector<char> buffer(REPACK_CHUNK);
    la_ssize_t got;
    bool ok = true;
    while (ok && (got = archive_read_data(cursor->reader, buffer.data(), buffer.size())) != 0) {
        if (got < 0)
            ok = PackError("%s: cannot repack \"%s\": %s", cursor->path->c_str(), shown.c_str(),
                           archive_error_string(cursor->reader));
        else if (fwrite(buffer.data(), 1, (size_t)got, scratch) != (size_t)got)
            ok = PackError("cannot write %s: %s", cursor->scratch.c_str(), strerror(errno));
    }
    if (fclose(scratch) != 0 && ok)
        ok = PackError("cannot write %s: %s", cursor->scratch.c_str(), strerror(errno));
    return ok;
}

// Why this entry cannot be carried into the stub's form, or null.
static const char *CarryProblem(struct archive_entry *entry)
{
    if (archive_entry_is_encrypted(entry))
        return "it is encrypted; sfxpack does not decrypt, and the stub extracts no encrypted entry";
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return 0;
    case AE_IFLNK:
        return "it is a symbolic link, which the stub cannot make";
    default:
        return "it is neither a file nor a folder";
    }
}

// One entry that can be carried into `item`: 1; the end: 0; a failure of the
// whole archive: -1.  Refused entries are named and passed over, so that one
// run lists them all.
static int NextRepackItem(void *context, FolderItem *item)
{
    RepackCursor *cursor = (RepackCursor *)context;
    for (;;) {
        struct archive_entry *entry;
        int result = archive_read_next_header(cursor->reader, &entry);
        if (result == ARCHIVE_EOF)
            return cursor->refused ? -1 : 0;
        if (result == ARCHIVE_WARN)
            PackWarning("%s: %s", cursor->path->c_str(), archive_error_string(cursor->reader));
        else if (result != ARCHIVE_OK) {
            PackError("%s: cannot repack: %s", cursor->path->c_str(), archive_error_string(cursor->reader));
            return -1;
        }
        const char *pathname = archive_entry_pathname(entry);
        std::string name = pathname ? pathname : "";
        bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        if (folder && (name.empty() || name.back() != '/'))
            name += '/';
        bool utf8 = IsUtf8Name(name);
        std::string shown = DecodeForDisplay(name, utf8 ? 65001 : cursor->oemCodePage);
        if (const char *problem = CarryProblem(entry)) {
            cursor->refused = !PackError("%s: cannot repack \"%s\": %s", cursor->path->c_str(), shown.c_str(),
                                         problem);
            continue;
        }
        if (name.empty() || name == "/") {
            cursor->refused = !PackError("%s: cannot repack an entry without a name", cursor->path->c_str());
            continue;
        }
        if (!folder && !UnpackData(cursor, shown)) {
            cursor->refused = true;
            continue;
        }
        *item = FolderItem();
        item->path = cursor->scratch;
        item->name = shown;
        item->storedName = name;
        item->utf8Name = utf8;
        item->isFolder = folder;
        item->readOnly = !(archive_entry_mode(entry) & 0200);
        item->modified = archive_entry_mtime(entry);
        return 1;
    }
}

bool RepackZip(FILE *out, const std::string &path, const std::string &scratchBeside, ZipCompression compression,
               int oemCodePage, ZipSummary *summary)
{
    RepackCursor cursor;
    cursor.path = &path;
    cursor.oemCodePage = oemCodePage;
    cursor.refused = false;
    cursor.scratch = scratchBeside + ".entry-XXXXXX";
    int fd = mkstemp(&cursor.scratch[0]);
    if (fd < 0)
        return PackError("cannot create a file beside %s: %s", scratchBeside.c_str(), strerror(errno));
    close(fd);
    // Names marked UTF-8 are handed over in the locale's encoding.
    std::string locale = setlocale(LC_CTYPE, 0);
    setlocale(LC_CTYPE, "C.UTF-8");
    cursor.reader = archive_read_new();
    bool ok = cursor.reader && archive_read_support_format_zip_seekable(cursor.reader) == ARCHIVE_OK;
    ok = ok && (archive_read_open_filename(cursor.reader, path.c_str(), REPACK_CHUNK) == ARCHIVE_OK ||
                PackError("%s: cannot read it as a ZIP archive: %s", path.c_str(),
                          archive_error_string(cursor.reader)));
    ok = ok && WriteZip(out, NextRepackItem, &cursor, compression, summary);
    ok = ok && (summary->entryCount > 0 || PackError("%s holds no entries; there is nothing to extract",
                                                     path.c_str()));
    if (cursor.reader)
        archive_read_free(cursor.reader);
    setlocale(LC_CTYPE, locale.c_str());
    unlink(cursor.scratch.c_str());
    return ok;
}
