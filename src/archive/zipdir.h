// The ZIP records as the stub reads them, in place in the mapped file, and
// the walk over the central directory.  Portable: every position is a 64-bit
// offset into the image, checked against its size before any read, so a
// damaged or hostile directory can never lead a read outside the file.
#ifndef SFX_ZIPDIR_H
#define SFX_ZIPDIR_H

#include <stdint.h>

// The record constants, for the stub's reader and sfxpack's writer and checks.
enum {
    ZIP_END_SIZE = 22,
    ZIP_CENTRAL_SIZE = 46,
    ZIP_LOCAL_SIZE = 30,
    ZIP_ZIP64_LOCATOR_SIZE = 20,
    ZIP_ZIP64_END_SIZE = 56,            // the Zip64 end record's fixed part
    ZIP_MAX_COMMENT = 0xFFFF,           // bytes of the archive comment after the end record
    ZIP_LOCAL_SIGNATURE = 0x04034b50,
    ZIP_CENTRAL_SIGNATURE = 0x02014b50,
    ZIP_END_SIGNATURE = 0x06054b50,
    ZIP_ZIP64_LOCATOR_SIGNATURE = 0x07064b50,
    ZIP_ZIP64_END_SIGNATURE = 0x06064b50,
    ZIP_ZIP64_EXTRA_TAG = 0x0001,       // the extra field block that holds an entry's Zip64 values
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATED = 8,
    ZIP_METHOD_LZMA = 14,
    ZIP_FLAG_ENCRYPTED = 0x0001,        // general purpose bit 0
    ZIP_FLAG_LZMA_END_MARKER = 0x0002,  // general purpose bit 1 of an LZMA entry: its stream ends with a marker
    ZIP_FLAG_UTF8 = 0x0800,             // general purpose bit 11: the name is UTF-8
    ZIP_ATTR_READONLY = 0x01,           // MS-DOS attributes, the low byte of the external ones
    ZIP_ATTR_DIRECTORY = 0x10,
    ZIP_ATTR_ARCHIVE = 0x20,
    ZIP_HOST_UNIX = 3,                  // version made by: the high 16 attribute bits are a Unix mode
    ZIP_UNIX_TYPE_MASK = 0170000,       // the file type bits of that mode
    ZIP_UNIX_TYPE_FOLDER = 0040000,
    ZIP_UNIX_TYPE_LINK = 0120000,
    ZIP_SHOWN_NAME_MAX = 100            // bytes of an over-long name shown in its report
};

// A field whose value is kept in a Zip64 record holds all ones.
static const uint32_t ZIP_MARK16 = 0xFFFF;
static const uint32_t ZIP_MARK32 = 0xFFFFFFFF;

static_assert(ZIP_END_SIZE == 22 && ZIP_CENTRAL_SIZE == 46 && ZIP_LOCAL_SIZE == 30, "ZIP record sizes");
static_assert(ZIP_ZIP64_LOCATOR_SIZE == 20 && ZIP_ZIP64_END_SIZE == 56, "Zip64 record sizes");

// Results of the walk steps.
enum {
    ZIPDIR_OK = 0,
    ZIPDIR_BAD = 1,                     // header outside the file or without its signature
    ZIPDIR_TOO_LARGE = 2                // a Zip64 value that needs more than 32 bits: no
                                        // distributable, which stays below 4 GiB, holds it
};

// What an entry's Zip64 extra field gave, for the fields its central header
// marks.  The stub keeps a marked field's value where the extra field does
// not give one, so the entry's data is then not found; sfxpack says why.
enum {
    ZIP64_NONE = 0,                     // no field marked, or every marked one read
    ZIP64_MISSING = 1,                  // a field marked, but no Zip64 value for it
    ZIP64_TOO_LARGE = 2                 // a Zip64 value past 32 bits
};

// Results of appending an entry's name to a folder text.
enum {
    ZIPNAME_OK = 0,
    ZIPNAME_OUTSIDE = 1,                // the name's bytes do not lie in the file
    ZIPNAME_TOO_LONG = 2,               // folder text + name would pass 259 characters
    ZIPNAME_UNSAFE = 3,                 // the name would land outside the target folder
    ZIPNAME_UNCONVERTIBLE = 4,          // marked UTF-8 but not valid UTF-8
    ZIPNAME_NEEDS_WIDE = 5              // valid UTF-8 that the ANSI code page cannot hold: only the
                                        // wide file calls of the NT family can create it
};

// The part of the file in view, and where the archive lies in the file.
// Every position is a file offset; a read outside the view fails as one
// outside the file does.
struct ZipView {
    const uint8_t *bytes;               // the file's byte at `start`
    uint64_t start;                     // file offset of bytes[0]
    uint32_t size;                      // bytes in view
    uint32_t fileSize;                  // bytes in the whole file
    uint64_t archiveStart;              // header + archiveOffset, as a file offset
    uint32_t endRecordOffset;           // from the header
};

// The fields of one central header, taken together before anything about the
// entry can be reported (a report's stop closes the archive).
struct ZipEntry {
    uint64_t position;                  // offset of the central header in the image
    uint8_t creatorVersion;
    uint8_t hostSystem;                 // 0 MS-DOS and 6 OS/2 HPFS store OEM names
    uint16_t generalFlags;
    uint16_t method;                    // ZIP_METHOD_: 0 stored, 8 deflated, 14 LZMA
    uint16_t modTime, modDate;          // MS-DOS local time
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength, extraLength, commentLength;
    uint32_t externalAttributes;        // low 16 bits are Windows attributes; all ones,
                                        // which some Unix tools write, reads as none
    uint32_t localHeaderOffset;
    uint8_t zip64;                      // ZIP64_ result for the marked fields
};

// Where the central directory lies.  The end record's fields are taken as
// they stand, except one that holds the Zip64 mark (0xFFFF, 0xFFFFFFFF)
// while a Zip64 locator sits right before the record: that one comes from
// the Zip64 end record the locator points at.  So a locator in front of a
// valid end record changes nothing, and archives that today's tools write
// with Zip64 records, though nothing in them needs 64 bits, are read whole.
struct ZipDirectory {
    uint64_t endRecord;                 // file offset of the end record
    uint64_t zip64End;                  // of the Zip64 end record read, or 0 when none was needed
    uint64_t start;                     // of the first central header
    uint64_t end;                       // start + the directory's stated size
    uint32_t entryCount;
};

// A view of the whole file: `size` bytes at `image`, the header among them.
void ZipInitView(ZipView *zip, const uint8_t *image, uint32_t size, const uint8_t *header);
// Narrows the view to `size` bytes at file offset `start` of a file of
// `fileSize` bytes, as the stub maps it piece by piece.
void ZipSetView(ZipView *zip, const uint8_t *bytes, uint64_t start, uint32_t size, uint32_t fileSize);
// The file offset of the Zip64 end record the directory is to be read from,
// or 0 when the end record needs none; the end record and the 20 bytes
// before it must be in view.  ZIPDIR_OK, _BAD (the end record outside the
// view) or _TOO_LARGE.
int ZipFindZip64End(const ZipView *zip, uint64_t *zip64End);
// The directory's place, count and size; the end record, the locator and
// any Zip64 end record must be in view.  A ZIPDIR_ result.
int ZipReadDirectory(const ZipView *zip, ZipDirectory *directory);
int ZipFirstEntry(const ZipView *zip, uint64_t *position, uint32_t *count);
int ZipNextEntry(const ZipView *zip, uint64_t *position);
// The central header's fields; a size or offset that holds the Zip64 mark
// is read from the Zip64 extra field (where it fits in 32 bits).
void ZipReadEntry(const ZipView *zip, uint64_t position, ZipEntry *entry);

// True when another whole central header begins right after the one at
// `position` and ends within the directory's stated size: an entry that an
// end record's count leaves out (a count written wrong, or one that wrapped
// past 65,535 entries).
bool ZipHeaderFollows(const ZipView *zip, uint64_t position);

// What an entry makes, decided here alone for the worker and sfxpack's
// check.  A stored name ending in a slash makes a folder (Unix tools often
// leave the attribute bits empty), unless the entry declares bytes: a
// folder would drop them, so it is damaged.  Otherwise an entry that
// declares or carries data makes a file, whatever its attributes say; one
// without data takes its kind from the Unix mode where a Unix host stored
// one, else from the MS-DOS folder bit.
enum {
    ZIPKIND_FILE = 0,
    ZIPKIND_FOLDER = 1,
    ZIPKIND_FOLDER_WITH_DATA = 2        // a folder's name on an entry that declares bytes
};
int ZipEntryKind(const ZipView *zip, const ZipEntry *entry);
// Whether the stored name ends in a slash or backslash (not the second
// byte of a double-byte character).
bool ZipNameEndsInSlash(const ZipView *zip, const ZipEntry *entry);

// Appends the entry's name to the folder text in `buffer` (PATH_SIZE bytes):
// slashes become backslashes, a leading slash goes, and the name is brought
// to the form the ANSI file calls read it in (no empty or "." component, no
// trailing dots or blanks on a component).
// On a refusal `shown` (ZIP_SHOWN_NAME_MAX + 1 bytes) receives the name to
// show, cut to its last 100 bytes: the stored bytes, except that a valid
// UTF-8 name shows in the ANSI code page with '?' for what it cannot hold.
// The buffer is unchanged unless ZIPNAME_OK.
int ZipAppendName(const ZipView *zip, const ZipEntry *entry, char *buffer, char *shown);
// The same in UTF-16, into a buffer of `capacity` units holding the folder
// text: for a UTF-8 name the ANSI code page cannot hold, and on the NT family
// for any name whose path is too long for the ANSI calls (WIDE_PATH_SIZE).
// A UTF-8 name is decoded, any other converted from the code page its ANSI
// form is read in (OEM for MS-DOS and OS/2 hosts).  The same safety rule,
// and the same normal form: both forms name the same file.  ZIPNAME_OK,
// _OUTSIDE, _TOO_LONG, _UNSAFE or _UNCONVERTIBLE; the folder text is left
// unchanged unless ZIPNAME_OK.
int ZipAppendWideName(const ZipView *zip, const ZipEntry *entry, uint16_t *buffer, uint32_t capacity);
// The buffers an entry's path is built in, each holding the target folder's
// text with its backslash when a build starts.
struct ZipPathBuffers {
    char *ansi;                         // PATH_SIZE bytes
    uint16_t *wide;                     // `wideCapacity` units; null where the wide file calls are missing
    uint32_t wideCapacity;
    uint32_t plainMax;                  // the longest ANSI path the plain file calls take; 0 when the
                                        // folder has no ANSI text (`ansi` holds none), so every path
                                        // is built in `wide`
};

// Which form ZipBuildPath built, or in which form a refused name is shown.
enum {
    ZIPPATH_ANSI = 0,                   // the path is in `ansi`
    ZIPPATH_WIDE = 1,                   // the path is in `wide`; `ansi` holds the folder text alone
    ZIPPATH_REFUSED = 2,                // the ZIPNAME_ refusal, `shown` holding the name to show
    ZIPPATH_REFUSED_WIDE = 3            // the same, the name shown in UTF-16 (ZipShownWideName)
};
// Appends the entry's name to the folder text in the form its file calls
// take: ANSI while the code page holds the name and the path is no longer
// than plainMax; else, where the wide calls exist, UTF-16 (always, with a
// plainMax of 0).  On a refusal
// *refusal receives the ZIPNAME_ result and `shown` (ZIP_SHOWN_NAME_MAX + 1
// bytes) the name as ZipAppendName shows it; a UTF-8 name refused where the
// wide calls exist shows in UTF-16 instead, as those systems show it.
int ZipBuildPath(const ZipView *zip, const ZipEntry *entry, const ZipPathBuffers *buffers, char *shown,
                 int *refusal);

// A UTF-8 name to show in a report, in UTF-16: its last 100 units at most,
// into ZIP_SHOWN_NAME_MAX + 1 units.
void ZipShownWideName(const ZipView *zip, const ZipEntry *entry, uint16_t *shown);

// Where the entry's local header starts; 0 when its 30 bytes lie in the
// file, else 1.
int ZipLocalHeaderAt(const ZipView *zip, const ZipEntry *entry, uint64_t *localOffset);
// Where the entry's data starts, from the 30 bytes of its local header at
// `localOffset`; 0 when all compressedSize bytes lie in the file, else 1.
int ZipDataAt(const ZipView *zip, const ZipEntry *entry, uint64_t localOffset, const uint8_t *localHeader,
              uint64_t *dataOffset);
// Both steps, for a view that holds the local header; 0, or 1.
int ZipLocateData(const ZipView *zip, const ZipEntry *entry, uint64_t *dataOffset);

// True when a name appended to a folder stays inside it: no ".." (or other
// all-dots) component, no colon, no leading slash or backslash.
bool IsSafeEntryName(const char *name, uint32_t length);
// The same rule over UTF-16 units, for a name the wide file calls create.
bool IsSafeWideEntryName(const uint16_t *name, uint32_t length);

#endif
