// The directory walk and the entry names, on small archives built in memory:
// bounds of every record, the path text each name becomes, and the names
// that are refused because they would leave the target folder.
#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "util/paths.h"
#include "port/native/port_native.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes &b, size_t at, uint32_t v) { b[at] = (uint8_t)v; b[at + 1] = (uint8_t)(v >> 8); }
void Put32(Bytes &b, size_t at, uint32_t v) { Put16(b, at, v & 0xFFFF); Put16(b, at + 2, v >> 16); }
uint32_t LoadLe32Of(const Bytes &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}

struct Entry {
    std::string name;
    uint8_t host = 0;
    uint16_t flags = 0;
    uint32_t attributes = 0x20;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::string extra = "";
    uint32_t localHeaderOffset = 0;
};

// An image that is just a header (at offset 0) and a ZIP whose central
// directory lists `entries` (no data: local headers are not needed here).
struct Archive {
    Bytes image;
    ZipView zip;
    size_t endRecord;
};

Archive Build(const std::vector<Entry> &entries, uint32_t countOverride = 0xFFFFFFFF)
{
    Archive a;
    Bytes &b = a.image;
    b.resize(48, 0);
    Put32(b, 0, SFX_MAGIC);
    Put32(b, 4, 48);                        // the ZIP starts right after the fixed part
    size_t directory = b.size();
    for (const Entry &e : entries) {
        size_t h = b.size();
        b.resize(h + 46, 0);
        Put32(b, h, ZIP_CENTRAL_SIGNATURE);
        b[h + 5] = e.host;
        Put16(b, h + 8, e.flags);
        Put16(b, h + 28, (uint32_t)e.name.size());
        Put32(b, h + 20, e.compressedSize);
        Put32(b, h + 24, e.uncompressedSize);
        Put16(b, h + 30, (uint32_t)e.extra.size());
        Put32(b, h + 38, e.attributes);
        Put32(b, h + 42, e.localHeaderOffset);
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.insert(b.end(), e.extra.begin(), e.extra.end());
    }
    a.endRecord = b.size();
    b.resize(b.size() + 22, 0);
    Put32(b, a.endRecord, 0x06054b50);
    Put16(b, a.endRecord + 8, countOverride == 0xFFFFFFFF ? (uint32_t)entries.size() : countOverride);
    Put16(b, a.endRecord + 10, countOverride == 0xFFFFFFFF ? (uint32_t)entries.size() : countOverride);
    Put32(b, a.endRecord + 12, (uint32_t)(a.endRecord - directory));
    Put32(b, a.endRecord + 16, (uint32_t)(directory - 48));
    Put32(b, 12, (uint32_t)(a.endRecord - 48));
    ZipInitView(&a.zip, b.data(), (uint32_t)b.size(), b.data());
    return a;
}

// Walks `count` entries the way the worker does and returns how many headers
// were visited before the walk ended, and whether it ended on a bad header.
int Walk(const Archive &a, bool *bad)
{
    uint64_t at;
    uint32_t count;
    *bad = false;
    if (ZipFirstEntry(&a.zip, &at, &count) != ZIPDIR_OK) {
        *bad = true;
        return 0;
    }
    int visited = 1;
    while (--count != 0) {
        if (ZipNextEntry(&a.zip, &at) != ZIPDIR_OK) {
            *bad = true;
            break;
        }
        visited++;
    }
    return visited;
}

TEST(ZipWalk, VisitsAsManyEntriesAsTheCountSays)
{
    bool bad;
    Archive three = Build({{"a"}, {"b"}, {"c"}});
    EXPECT_EQ(Walk(three, &bad), 3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(Walk(Build({{"a"}, {"b"}, {"c"}}, 2), &bad), 2);
    EXPECT_FALSE(bad);
    // More than present: the step after the last header meets the end record.
    EXPECT_EQ(Walk(Build({{"a"}, {"b"}}, 5), &bad), 2);
    EXPECT_TRUE(bad);
    // A count of 0 walks every header until a step fails.
    EXPECT_EQ(Walk(Build({{"a"}, {"b"}}, 0), &bad), 2);
    EXPECT_TRUE(bad);
    // No entries: the directory offset points at the end record itself.
    EXPECT_EQ(Walk(Build({}), &bad), 0);
    EXPECT_TRUE(bad);
}

TEST(ZipWalk, HeadersPastTheCountWithinTheDirectorySize)
{
    // The walk goes past a used-up count only to a central header that lies
    // within the directory's stated size (end record + 12).
    Archive a = Build({{"a"}, {"b"}, {"c"}}, 2);
    uint32_t directorySize = (uint32_t)(a.endRecord - 48);
    uint64_t at[3];
    uint32_t count;
    ASSERT_EQ(ZipFirstEntry(&a.zip, &at[0], &count), ZIPDIR_OK);
    at[1] = at[0];
    ASSERT_EQ(ZipNextEntry(&a.zip, &at[1]), ZIPDIR_OK);
    at[2] = at[1];
    ASSERT_EQ(ZipNextEntry(&a.zip, &at[2]), ZIPDIR_OK);
    struct Case { uint32_t size; bool afterFirst, afterSecond, afterLast; } cases[] = {
        {directorySize, true, true, false},             // the end record follows the last header
        {directorySize + 22, true, true, false},        // a size reaching into the end record changes nothing
        {directorySize - 1, true, false, false},        // the last header would end past the stated size
        {0, false, false, false},                       // a size of 0 (or none written) walks the count only
        {0xFFFFFFFF, true, true, false},                // a huge size is bounded by the headers themselves
    };
    for (const Case &c : cases) {
        Put32(a.image, a.endRecord + 12, c.size);
        EXPECT_EQ(ZipHeaderFollows(&a.zip, at[0]), c.afterFirst) << c.size;
        EXPECT_EQ(ZipHeaderFollows(&a.zip, at[1]), c.afterSecond) << c.size;
        EXPECT_EQ(ZipHeaderFollows(&a.zip, at[2]), c.afterLast) << c.size;
    }
}

TEST(ZipWalk, ReadsStayInTheViewOfAPiece)
{
    // The stub maps the directory and the end record only: the walk reads
    // there, and a record outside the piece counts as outside the file.
    Archive a = Build({{"a"}, {"b"}});
    const uint64_t directory = 48;
    const uint32_t file = (uint32_t)a.image.size();
    ZipView piece = a.zip;
    ZipSetView(&piece, a.image.data() + directory, directory, file - (uint32_t)directory, file);
    bool bad;
    Archive viewed = a;
    viewed.zip = piece;
    EXPECT_EQ(Walk(viewed, &bad), 2);
    EXPECT_FALSE(bad);
    // One byte short of the first header: nothing is read before the view.
    ZipSetView(&viewed.zip, a.image.data() + directory + 1, directory + 1, file - (uint32_t)directory - 1, file);
    EXPECT_EQ(Walk(viewed, &bad), 0);
    EXPECT_TRUE(bad);
    // Local headers and data are checked against the file, not the view.
    ZipEntry e;
    uint64_t at, local, data;
    uint32_t count;
    ASSERT_EQ(ZipFirstEntry(&piece, &at, &count), ZIPDIR_OK);
    ZipReadEntry(&piece, at, &e);
    e.localHeaderOffset = 0;
    ASSERT_EQ(ZipLocalHeaderAt(&piece, &e, &local), 0);
    EXPECT_EQ(local, 48u);
    EXPECT_EQ(ZipLocateData(&piece, &e, &data), 0) << "this local header lies in view";
    e.localHeaderOffset = file - 48 - 29;
    EXPECT_EQ(ZipLocalHeaderAt(&piece, &e, &local), 1) << "30 bytes would pass the end";
}

TEST(ZipWalk, OffsetsOutsideTheFileNeverLeadAReadThere)
{
    bool bad;
    Archive a = Build({{"a"}});
    Put32(a.image, a.endRecord + 16, 0xFFFFFFF0);           // directory offset wraps in 32 bits
    EXPECT_EQ(Walk(a, &bad), 0);
    EXPECT_TRUE(bad);

    Archive b = Build({{"a"}, {"b"}});
    Put16(b.image, 48 + 32, 0xFFFF);                        // a comment length that runs past the end
    EXPECT_EQ(Walk(b, &bad), 1);
    EXPECT_TRUE(bad);

    Archive c = Build({{"a"}});
    Put32(c.image, 12, 0xFFFFFFF0);                         // end record offset outside
    ZipInitView(&c.zip, c.image.data(), (uint32_t)c.image.size(), c.image.data());
    EXPECT_EQ(Walk(c, &bad), 0);
    EXPECT_TRUE(bad);

    // A header in the file whose name runs past its end: nothing reads it.
    Archive d = Build({{"a"}});
    Put16(d.image, 48 + 28, 0xFFFF);
    uint64_t at;
    uint32_t count;
    ASSERT_EQ(ZipFirstEntry(&d.zip, &at, &count), ZIPDIR_OK);
    ZipEntry e;
    ZipReadEntry(&d.zip, at, &e);
    EXPECT_EQ(ZipEntryKind(&d.zip, &e), ZIPKIND_FILE);
    char buffer[PATH_SIZE] = "D:\\";
    char shown[ZIP_SHOWN_NAME_MAX + 1];
    EXPECT_EQ(ZipAppendName(&d.zip, &e, buffer, shown), ZIPNAME_OUTSIDE);
    EXPECT_STREQ(buffer, "D:\\");
}

// The first entry of an archive, as the walk reads it.
ZipEntry FirstEntry(const Archive &a)
{
    uint64_t at;
    uint32_t count;
    EXPECT_EQ(ZipFirstEntry(&a.zip, &at, &count), ZIPDIR_OK);
    ZipEntry entry;
    ZipReadEntry(&a.zip, at, &entry);
    return entry;
}

// The archive with a Zip64 end record and locator before its end record,
// which then holds the marks in the fields `marks` names (bits 0-2: count,
// size, offset).  The Zip64 record states `zip64Count`, the directory's
// size and offset; `high` goes into the upper half of each.
void AddZip64(Archive *a, unsigned marks, uint32_t zip64Count, uint32_t high = 0)
{
    Bytes &b = a->image;
    Bytes end(b.begin() + a->endRecord, b.end());
    b.resize(a->endRecord);
    size_t zip64 = b.size();
    b.resize(zip64 + 56 + 20, 0);
    Put32(b, zip64, 0x06064b50);
    Put32(b, zip64 + 4, 44);
    Put32(b, zip64 + 24, zip64Count);
    Put32(b, zip64 + 32, zip64Count);
    Put32(b, zip64 + 36, high);
    Put32(b, zip64 + 40, LoadLe32Of(end, 12));
    Put32(b, zip64 + 44, high);
    Put32(b, zip64 + 48, LoadLe32Of(end, 16));
    Put32(b, zip64 + 52, high);
    Put32(b, zip64 + 56, 0x07064b50);
    Put32(b, zip64 + 64, (uint32_t)(zip64 - 48));
    Put32(b, zip64 + 68, high);
    a->endRecord = b.size();
    b.insert(b.end(), end.begin(), end.end());
    if (marks & 1)
        Put16(b, a->endRecord + 10, 0xFFFF);
    if (marks & 2)
        Put32(b, a->endRecord + 12, 0xFFFFFFFF);
    if (marks & 4)
        Put32(b, a->endRecord + 16, 0xFFFFFFFF);
    Put32(b, 12, (uint32_t)(a->endRecord - 48));
    ZipInitView(&a->zip, b.data(), (uint32_t)b.size(), b.data());
}

TEST(ZipZip64, MarkedFieldsComeFromTheZip64EndRecord)
{
    // Today's tools write Zip64 records for small archives too; a field
    // holding the mark is read from them, every other field as it stands.
    bool bad;
    for (unsigned marks = 0; marks < 8; marks++) {
        Archive a = Build({{"a"}, {"b"}, {"c"}});
        AddZip64(&a, marks, marks & 1 ? 3 : 77);
        ZipDirectory directory;
        ASSERT_EQ(ZipReadDirectory(&a.zip, &directory), ZIPDIR_OK) << marks;
        EXPECT_EQ(directory.start, 48u) << marks;
        EXPECT_EQ(directory.entryCount, 3u) << marks;
        EXPECT_EQ(directory.zip64End, marks ? a.endRecord - 76 : 0) << "a locator alone is not read";
        EXPECT_EQ(Walk(a, &bad), 3) << marks;
        EXPECT_FALSE(bad);
    }
    // Without a locator a mark is the value: 65,535 entries, say.
    Archive plain = Build({{"a"}}, 0xFFFF);
    ZipDirectory directory;
    ASSERT_EQ(ZipReadDirectory(&plain.zip, &directory), ZIPDIR_OK);
    EXPECT_EQ(directory.entryCount, 0xFFFFu);
}

TEST(ZipZip64, ValuesPast32BitsAndMissingRecords)
{
    Archive a = Build({{"a"}});
    AddZip64(&a, 7, 1, 1);
    ZipDirectory directory;
    uint64_t at, zip64End;
    uint32_t count;
    EXPECT_EQ(ZipReadDirectory(&a.zip, &directory), ZIPDIR_TOO_LARGE);
    EXPECT_EQ(ZipFirstEntry(&a.zip, &at, &count), ZIPDIR_TOO_LARGE);
    EXPECT_EQ(ZipFindZip64End(&a.zip, &zip64End), ZIPDIR_TOO_LARGE) << "the locator's own offset";
    // Only a marked field's value must fit.
    Archive b = Build({{"a"}});
    AddZip64(&b, 4, 1);
    Put32(b.image, b.endRecord - 76 + 36, 1);               // the count's high half, not marked
    EXPECT_EQ(ZipReadDirectory(&b.zip, &directory), ZIPDIR_OK);
    // A locator that points at no Zip64 end record, or outside the file.
    Archive c = Build({{"a"}});
    AddZip64(&c, 4, 1);
    Put32(c.image, c.endRecord - 76, 0x12345678);
    EXPECT_EQ(ZipReadDirectory(&c.zip, &directory), ZIPDIR_BAD);
    Put32(c.image, c.endRecord - 20 + 8, 0xFFFFFF00);
    EXPECT_EQ(ZipReadDirectory(&c.zip, &directory), ZIPDIR_BAD);
    // A view that starts at the locator (the stub's first piece) finds the
    // Zip64 end record's place, but does not read outside the view.
    Archive d = Build({{"a"}});
    AddZip64(&d, 4, 1);
    const uint32_t file = (uint32_t)d.image.size();
    ZipView piece = d.zip;
    uint64_t from = d.endRecord - 20;
    ZipSetView(&piece, d.image.data() + from, from, file - (uint32_t)from, file);
    ASSERT_EQ(ZipFindZip64End(&piece, &zip64End), ZIPDIR_OK);
    EXPECT_EQ(zip64End, d.endRecord - 76);
    EXPECT_EQ(ZipReadDirectory(&piece, &directory), ZIPDIR_BAD);
}

std::string Zip64Extra(std::initializer_list<uint64_t> values, const std::string &before = "")
{
    std::string extra = before;
    extra += std::string("\x01\x00", 2);
    extra += (char)(values.size() * 8);
    extra += '\0';
    for (uint64_t v : values)
        for (int i = 0; i < 8; i++)
            extra += (char)(v >> (8 * i));
    return extra;
}

TEST(ZipZip64, EntryFieldsFromTheExtraField)
{
    const uint32_t M = 0xFFFFFFFF;
    const std::string timestamp("UT\x05\x00\x03\x01\x02\x03\x04", 9);
    struct Case {
        uint32_t compressed, uncompressed, offset;
        std::string extra;
        uint32_t wantCompressed, wantUncompressed, wantOffset;
        uint8_t zip64;
    } cases[] = {
        {5, 6, 0, "", 5, 6, 0, ZIP64_NONE},
        // zip -fz: only the uncompressed size is marked, after other blocks.
        {6, M, 0, Zip64Extra({6}, timestamp), 6, 6, 0, ZIP64_NONE},
        {M, M, 0, Zip64Extra({6, 5}), 5, 6, 0, ZIP64_NONE},
        {M, M, M, Zip64Extra({6, 5, 40}), 5, 6, 40, ZIP64_NONE},
        {5, 6, M, Zip64Extra({40}), 5, 6, 40, ZIP64_NONE},
        // An unmarked field has no value there: the next one is not taken for it.
        {5, M, 0, Zip64Extra({6, 99}), 5, 6, 0, ZIP64_NONE},
        // Marked, but no value: the mark stays, so the data is not found.
        {M, 6, 0, "", M, 6, 0, ZIP64_MISSING},
        {M, M, 0, Zip64Extra({6}), M, 6, 0, ZIP64_MISSING},
        {M, 6, 0, timestamp, M, 6, 0, ZIP64_MISSING},
        // A block that claims more than the extra field holds.
        {M, 6, 0, std::string("\x01\x00\x10\x00", 4) + std::string(8, '\0'), M, 6, 0, ZIP64_MISSING},
        // Past 32 bits: no distributable holds it.
        {M, 6, 0, Zip64Extra({0x100000000ull}), M, 6, 0, ZIP64_TOO_LARGE},
    };
    for (const Case &c : cases) {
        Entry e = {"a.txt"};
        e.compressedSize = c.compressed;
        e.uncompressedSize = c.uncompressed;
        e.localHeaderOffset = c.offset;
        e.extra = c.extra;
        Archive a = Build({e});
        ZipEntry entry = FirstEntry(a);
        EXPECT_EQ(entry.compressedSize, c.wantCompressed) << c.extra.size();
        EXPECT_EQ(entry.uncompressedSize, c.wantUncompressed) << c.extra.size();
        EXPECT_EQ(entry.localHeaderOffset, c.wantOffset) << c.extra.size();
        EXPECT_EQ(entry.zip64, c.zip64) << c.extra.size();
    }
}

// Appends the only entry's name to `folder`; returns the result and the text.
int Append(const Entry &e, const std::string &folder, std::string *text, std::string *shown = nullptr)
{
    Archive a = Build({e});
    ZipEntry entry = FirstEntry(a);
    char buffer[PATH_SIZE];
    char shownName[ZIP_SHOWN_NAME_MAX + 1] = "";
    strcpy(buffer, folder.c_str());
    int r = ZipAppendName(&a.zip, &entry, buffer, shownName);
    *text = buffer;
    if (shown)
        *shown = shownName;
    return r;
}

TEST(ZipEntryName, BecomesAWindowsPathBelowTheFolder)
{
    struct Case { const char *name; const char *expected; } cases[] = {
        {"docs/readme.txt", "D:\\dest\\docs\\readme.txt"},
        {"/docs/", "D:\\dest\\docs"},
        {"a//b", "D:\\dest\\a\\b"},
        {"", "D:\\dest\\"},
        {"/", "D:\\dest\\"},
        {"a\\b", "D:\\dest\\a\\b"},
        {"a/..b/c..", "D:\\dest\\a\\..b\\c"},
        {".hidden/x", "D:\\dest\\.hidden\\x"},
        // The form the ANSI calls read, which a long path's wide form must
        // already have: no empty or "." component, no trailing dots or
        // blanks on a component.
        {"./x", "D:\\dest\\x"},
        {"a/./b/.", "D:\\dest\\a\\b"},
        {"a. /b . /c", "D:\\dest\\a\\b\\c"},
        {"a/ /./b", "D:\\dest\\a\\b"},
        {" lead/x", "D:\\dest\\ lead\\x"},
    };
    for (const Case &c : cases) {
        std::string text;
        EXPECT_EQ(Append({c.name}, "D:\\dest\\", &text), ZIPNAME_OK) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(ZipEntryName, RefusesNamesThatLeaveTheTarget)
{
    const char *names[] = {"../x", "a/../../x", "a/..", "..", "a/.../b", "a/.. /b", "C:/x", "x:y", "a/b:stream",
                           "\\x", "//x", "/\\x"};
    for (const char *name : names) {
        std::string text, shown;
        EXPECT_EQ(Append({name}, "D:\\dest\\", &text, &shown), ZIPNAME_UNSAFE) << name;
        EXPECT_EQ(text, "D:\\dest\\") << name;
        EXPECT_EQ(shown, name) << name;
    }
}

TEST(ZipEntryName, RefusesDeviceNames)
{
    // Windows opens the device for these in any folder, whatever follows the
    // first dot; \xB9 \xB2 \xB3 are the superscript digits of code page 1252.
    const char *devices[] = {"NUL", "nul.", "docs/nul.txt", "COM1", "LPT1.txt", "sub/aux.log", "PRN", "con",
                             "Com9.a.b", "lpt0", "NUL .txt", "aux..", "COM\xB9", "lpt\xB2.x", "CONIN$", "conout$.txt",
                             "a/CON/b"};
    for (const char *name : devices) {
        std::string text, shown;
        EXPECT_EQ(Append({name, 3}, "D:\\dest\\", &text, &shown), ZIPNAME_UNSAFE) << name;
        EXPECT_EQ(text, "D:\\dest\\") << name;
        EXPECT_EQ(shown, name) << name;
    }
    // Near misses are ordinary files.
    const char *files[] = {"console.txt", "COM10", "nul1", "auxiliary/x", "lpt", "COM1x", "xnul", ".nul", "COM\xB4",
                           "CONIN"};
    for (const char *name : files) {
        std::string text;
        EXPECT_EQ(Append({name, 3}, "D:\\dest\\", &text), ZIPNAME_OK) << name;
    }
    // Through the OEM conversion: 0xFB in code page 437 is the square root,
    // not a superscript (and not in 1252: a name for the wide calls); 0xFD
    // is a superscript two.
    std::string text, shown;
    EXPECT_EQ(Append({"COM\xFD", 0}, "D:\\", &text, &shown), ZIPNAME_UNSAFE);
    EXPECT_EQ(shown, "COM\xB2") << "an MS-DOS name shows as it would be named, not as its OEM bytes";
    EXPECT_EQ(Append({"COM\xFB", 0}, "D:\\", &text), ZIPNAME_NEEDS_WIDE);
    // A UTF-8 device name shows its characters, not its bytes in 1252.
    EXPECT_EQ(Append({"COM\xC2\xB9.txt", 3, ZIP_FLAG_UTF8}, "D:\\", &text, &shown), ZIPNAME_UNSAFE);
    EXPECT_EQ(shown, "COM\xB9.txt");
}

TEST(ZipEntryName, RefusesAZeroByteInsideTheName)
{
    // Windows would stop at the zero: "..\\<0>x" lands on the target's
    // parent, "shown.txt<0>hidden.exe" is written as shown.txt.
    // A UTF-8 name shows as its characters, not as its bytes read in the
    // ANSI code page.
    struct Case { std::string name; const char *shown; const char *shownUtf8; } cases[] = {
        {std::string("..\\\0x", 5), "..\\?x", "..\\?x"},
        {std::string("shown.txt\0hidden.exe", 20), "shown.txt?hidden.exe", "shown.txt?hidden.exe"},
        {std::string("\0", 1), "?", "?"},
        {std::string("a\xC3\xA9\0b", 5), "a\xC3\xA9?b", "a\xE9?b"},
    };
    for (const Case &c : cases) {
        for (uint16_t flags : {0, (int)ZIP_FLAG_UTF8}) {
            std::string text, shown;
            EXPECT_EQ(Append({c.name, 3, flags}, "D:\\dest\\", &text, &shown), ZIPNAME_UNSAFE) << c.shown;
            EXPECT_EQ(text, "D:\\dest\\");
            EXPECT_EQ(shown, flags ? c.shownUtf8 : c.shown);
        }
    }
}

TEST(ZipEntryName, SafetyLooksAtBothSlashes)
{
    // A conversion may leave a forward slash in the final text; Windows
    // takes it as a separator, so the check does too.
    EXPECT_TRUE(IsSafeEntryName("a\\b.txt", 7));
    EXPECT_FALSE(IsSafeEntryName("a/../b", 6));
    EXPECT_FALSE(IsSafeEntryName("/a", 2));
    EXPECT_FALSE(IsSafeEntryName("a\\../b", 7));
}

TEST(ZipEntryName, LengthBound)
{
    std::string folder = "D:\\dest\\";      // L = 8
    std::string text, shown;
    EXPECT_EQ(Append({std::string(259 - 8, 'n')}, folder, &text), ZIPNAME_OK);
    EXPECT_EQ(text.size(), 259u);
    EXPECT_EQ(Append({std::string(260 - 8, 'n')}, folder, &text, &shown), ZIPNAME_TOO_LONG);
    EXPECT_EQ(text, folder);
    EXPECT_EQ(shown.size(), 100u) << "names over 100 bytes show their last 100";
    EXPECT_EQ(Append({"dir/" + std::string(240, 'x') + "/end"}, std::string(20, 'f'), &text, &shown),
              ZIPNAME_TOO_LONG);
    EXPECT_EQ(shown.substr(96), "/end") << "shown as stored, slashes unchanged";
    EXPECT_EQ(Append({"short/name"}, std::string(255, 'f'), &text, &shown), ZIPNAME_TOO_LONG);
    EXPECT_EQ(shown, "short/name");
}

TEST(ZipEntryName, CodePages)
{
    std::string text;
    // MS-DOS and OS/2 names are OEM (437 here): 0x81 is u-umlaut, 0xFC in 1252.
    Append({"M\x81ller", 0}, "", &text);
    EXPECT_EQ(text, "M\xFCller");
    Append({"M\x81ller", 6}, "", &text);
    EXPECT_EQ(text, "M\xFCller");
    Append({"M\x81ller", 3}, "", &text);
    EXPECT_EQ(text, "M\x81ller") << "other hosts are left as stored";
    // Bit 11: UTF-8, whatever the host.
    EXPECT_EQ(Append({"M\xC3\xBCller/\xE2\x82\xAC", 0, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(text, "D:\\M\xFCller\\\x80");
    EXPECT_EQ(Append({"bad\xC3", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_UNCONVERTIBLE);
}

TEST(ZipEntryName, NamesTheCodePageCannotHoldNeedTheWideCalls)
{
    // Japanese, Cyrillic and Polish letters are not in 1252.  The report shows
    // such a name in the code page, '?' for what it lacks, never as its UTF-8
    // bytes read as ANSI.
    struct Case { const char *name; const char *shown; } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "?\?/?\xF3" "d?.txt"},   // 日本/Łódź.txt
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "??????"},             // Привет
        {"\xF0\x9F\x98\x80\x01.txt", "??\x3F.txt"},                                   // an emoji (two units) and a control
    };
    for (const Case &c : cases) {
        std::string text, shown;
        EXPECT_EQ(Append({c.name, 3, ZIP_FLAG_UTF8}, "D:\\", &text, &shown), ZIPNAME_NEEDS_WIDE) << c.name;
        EXPECT_EQ(text, "D:\\");
        EXPECT_EQ(shown, c.shown);
    }
    // With UTF-8 as the ANSI code page they are ordinary names.
    PortNativeSetAnsiUtf8(true);
    std::string text;
    EXPECT_EQ(Append({cases[0].name, 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    PortNativeSetAnsiUtf8(false);
}

// The form each entry's path is built in, as the worker's walk asks for it:
// ANSI where it will do, UTF-16 where the wide calls exist and the name or
// the path needs them, else a refusal shown in the form that system shows.
TEST(ZipEntryName, PathFormFollowsTheNameAndTheSystem)
{
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";   // Привет, not in 1252
    const std::string longName(300, 'a');
    enum { FULL = WIDE_PATH_SIZE, NONE = 0, PLAIN = 247 };
    struct Case {
        std::string name;
        uint16_t flags;
        uint32_t wideCapacity;      // NONE: no wide calls (Windows 95/98/Me)
        uint32_t plainMax;
        int form;
        int refusal;                // for the refused forms
        std::string path;           // the path built, in UTF-8 for the wide form
    } cases[] = {
        {"docs/a.txt", 0, FULL, PLAIN, ZIPPATH_ANSI, 0, "D:\\dest\\docs\\a.txt"},
        {"docs/a.txt", 0, FULL, 12, ZIPPATH_WIDE, 0, "D:\\dest\\docs\\a.txt"},
        {"docs/a.txt", 0, NONE, 12, ZIPPATH_ANSI, 0, "D:\\dest\\docs\\a.txt"},
        {privet, ZIP_FLAG_UTF8, FULL, PLAIN, ZIPPATH_WIDE, 0, "D:\\dest\\" + privet},
        {privet, ZIP_FLAG_UTF8, NONE, PLAIN, ZIPPATH_REFUSED, ZIPNAME_NEEDS_WIDE, ""},
        {privet, ZIP_FLAG_UTF8, 12, PLAIN, ZIPPATH_REFUSED_WIDE, ZIPNAME_TOO_LONG, ""},
        {longName, 0, FULL, PLAIN, ZIPPATH_WIDE, 0, "D:\\dest\\" + longName},
        {longName, 0, NONE, PLAIN, ZIPPATH_REFUSED, ZIPNAME_TOO_LONG, ""},
        {longName, 0, 100, PLAIN, ZIPPATH_REFUSED, ZIPNAME_TOO_LONG, ""},
        {"docs/a.txt", 0, 12, 12, ZIPPATH_REFUSED_WIDE, ZIPNAME_TOO_LONG, ""},
        {"\xC3\xBC/../../x", ZIP_FLAG_UTF8, FULL, PLAIN, ZIPPATH_REFUSED_WIDE, ZIPNAME_UNSAFE, ""},
        {"\xC3\xBC/../../x", ZIP_FLAG_UTF8, NONE, PLAIN, ZIPPATH_REFUSED, ZIPNAME_UNSAFE, ""},
        {"../x", 0, FULL, PLAIN, ZIPPATH_REFUSED, ZIPNAME_UNSAFE, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " wide " + std::to_string(c.wideCapacity));
        Archive a = Build({{c.name, 3, c.flags}});
        ZipEntry entry = FirstEntry(a);
        char ansi[PATH_SIZE] = "D:\\dest\\";
        std::vector<uint16_t> wide(WIDE_PATH_SIZE, 0);
        for (int i = 0; ansi[i]; i++)
            wide[i] = (uint8_t)ansi[i];
        ZipPathBuffers buffers = {ansi, c.wideCapacity ? wide.data() : nullptr, c.wideCapacity, c.plainMax};
        char shown[ZIP_SHOWN_NAME_MAX + 1] = "";
        int refusal = -1;
        int form = ZipBuildPath(&a.zip, &entry, &buffers, shown, &refusal);
        EXPECT_EQ(form, c.form);
        if (c.form == ZIPPATH_ANSI) {
            EXPECT_EQ(std::string(ansi), c.path);
        } else if (c.form == ZIPPATH_WIDE) {
            std::string built;
            for (const uint16_t *u = wide.data(); *u; u++) {
                if (*u < 0x80) {
                    built += (char)*u;
                } else {    // two-byte UTF-8 covers the letters used here
                    built += (char)(0xC0 | (*u >> 6));
                    built += (char)(0x80 | (*u & 0x3F));
                }
            }
            EXPECT_EQ(built, c.path);
            EXPECT_STREQ(ansi, "D:\\dest\\") << "the ANSI buffer keeps the folder alone";
        } else {
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_STREQ(ansi, "D:\\dest\\");
            if (c.form == ZIPPATH_REFUSED)
                EXPECT_NE(shown[0], 0) << "a refusal shown in ANSI has its name";
        }
    }
}

// A folder that the ANSI code page cannot hold has no ANSI text: every
// path is built wide, the folder's own (an empty name) too.
TEST(ZipEntryName, FolderWithoutAnsiTextBuildsEveryPathWide)
{
    const std::string lukasz = "D:\\\xC5\x81ukasz\\";    // D:\Łukasz\ in UTF-8
    const struct {
        std::string name;
        int form;
        std::string path;
    } cases[] = {
        {"docs/a.txt", ZIPPATH_WIDE, lukasz + "docs\\a.txt"},
        {"/", ZIPPATH_WIDE, lukasz},
        {"../x", ZIPPATH_REFUSED, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Archive a = Build({{c.name, 3, 0}});
        ZipEntry entry = FirstEntry(a);
        char ansi[PATH_SIZE] = "";
        std::vector<uint16_t> wide(WIDE_PATH_SIZE, 0);
        const uint16_t folder[] = {'D', ':', '\\', 0x141, 'u', 'k', 'a', 's', 'z', '\\'};
        std::copy(std::begin(folder), std::end(folder), wide.begin());
        ZipPathBuffers buffers = {ansi, wide.data(), WIDE_PATH_SIZE, 0};
        char shown[ZIP_SHOWN_NAME_MAX + 1] = "";
        int refusal = -1;
        EXPECT_EQ(ZipBuildPath(&a.zip, &entry, &buffers, shown, &refusal), c.form);
        EXPECT_STREQ(ansi, "");
        if (c.form == ZIPPATH_WIDE) {
            std::string built;
            for (const uint16_t *u = wide.data(); *u; u++) {
                if (*u < 0x80) {
                    built += (char)*u;
                } else {
                    built += (char)(0xC0 | (*u >> 6));
                    built += (char)(0x80 | (*u & 0x3F));
                }
            }
            EXPECT_EQ(built, c.path);
        }
    }
}

TEST(ZipEntryName, Utf8Names)
{
    std::string text, shown;
    // Only the shortest form decodes: an overlong slash or dot must not
    // become a separator or a climbing component.
    const char *invalid[] = {"a\xC0\xAF..\xC0\xAFx", "\xC0\xAE\xC0\xAE/x", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xE2\x82", "\x80"};
    for (const char *name : invalid)
        EXPECT_EQ(Append({name, 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_UNCONVERTIBLE) << name;
    // Plain ASCII is taken as it stands, whatever the flag says.
    EXPECT_EQ(Append({"docs/readme.txt", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(text, "D:\\docs\\readme.txt");
    // A name too long once converted takes the too-long path, not the
    // conversion failure.
    std::string umlauts;
    for (int i = 0; i < 200; i++)
        umlauts += "\xC3\xBC";
    EXPECT_EQ(Append({umlauts, 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(Append({umlauts, 3, ZIP_FLAG_UTF8}, std::string(60, 'f'), &text, &shown), ZIPNAME_TOO_LONG);
    std::string cjk;
    for (int i = 0; i < 300; i++)
        cjk += "\xE4\xB8\xAD";
    EXPECT_EQ(Append({cjk, 3, ZIP_FLAG_UTF8}, "D:\\", &text, &shown), ZIPNAME_TOO_LONG);
    EXPECT_EQ(shown, std::string(100, '?')) << "its last 100 characters, in the code page";
}

// The wide form of an entry's name after a wide folder text.
int AppendWide(const Entry &e, const std::u16string &folder, std::u16string *text,
               uint32_t capacity = PATH_SIZE)
{
    Archive a = Build({e});
    ZipEntry entry = FirstEntry(a);
    std::vector<uint16_t> buffer(capacity, 0xA5A5);
    for (size_t i = 0; i <= folder.size(); i++)
        buffer[i] = i < folder.size() ? folder[i] : 0;
    int r = ZipAppendWideName(&a.zip, &entry, buffer.data(), capacity);
    text->clear();
    for (size_t i = 0; buffer[i]; i++)
        *text += (char16_t)buffer[i];
    return r;
}

std::u16string Shown(const Entry &e)
{
    Archive a = Build({e});
    ZipEntry entry;
    ZipReadEntry(&a.zip, 48, &entry);
    uint16_t shown[ZIP_SHOWN_NAME_MAX + 1];
    ZipShownWideName(&a.zip, &entry, shown);
    std::u16string text;
    for (size_t i = 0; shown[i]; i++)
        text += (char16_t)shown[i];
    return text;
}

TEST(ZipEntryName, OemNamesAreConvertedExactlyOrLeftToTheWideCalls)
{
    // Greek letters and box drawing of code page 437 are not in 1252: no
    // look-alike ("aßG", "+-+") is made of them, the wide calls create them.
    std::string text, shown;
    EXPECT_EQ(Append({"\xE0\xE1\xE2.txt", 0}, "D:\\", &text, &shown), ZIPNAME_NEEDS_WIDE);
    EXPECT_EQ(text, "D:\\");
    EXPECT_EQ(shown, "?\xDF?.txt");
    std::u16string wide;
    EXPECT_EQ(AppendWide({"\xE0\xE1\xE2/\xC9\xCD\xBB.txt", 0}, u"D:\\", &wide, WIDE_PATH_SIZE), ZIPNAME_OK);
    EXPECT_TRUE(wide == u"D:\\\u03B1\u00DF\u0393\\\u2554\u2550\u2557.txt");
    // Names of other hosts are ANSI as they stand, the bytes 1252 leaves
    // unassigned too (Cyrillic stored in KOI8-R or 866 by Unix tools).
    EXPECT_EQ(Append({"\xF0\xD2\xC9\x81\x8D.txt", 3}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(text, "D:\\\xF0\xD2\xC9\x81\x8D.txt");
}

TEST(ZipEntryName, DoubleByteNamesSplitOnlyBetweenCharacters)
{
    // Shift-JIS (code page 932) as OEM and ANSI code page: the second byte of
    // 0x95 0x5C (the character for "table") reads as a backslash byte by byte.
    ASSERT_TRUE(PortNativeSetCodePages(932, 932));
    const std::string table = "\x95\x5C", list = "\x88\xEA\x97\x97" + table;       // 表, 一覧表
    const std::string dayo = "\x82\xBE\x82\xE6";                                   // だよ
    struct Case { std::string name; std::string expected; } cases[] = {
        {table + dayo + "/" + list + ".txt", table + dayo + "\\" + list + ".txt"},
        {table, table},                                 // the trail byte is no trailing separator
        {table + "/", table},
        {"a/" + table + "/" + table + "/b", "a\\" + table + "\\" + table + "\\b"},
    };
    for (const Case &c : cases) {
        std::string text;
        EXPECT_EQ(Append({c.name, 0}, "D:\\", &text), ZIPNAME_OK);
        EXPECT_EQ(text, "D:\\" + c.expected);
    }
    std::u16string wide;
    EXPECT_EQ(AppendWide({table + dayo + "/" + list + ".txt", 0}, u"D:\\", &wide, WIDE_PATH_SIZE), ZIPNAME_OK);
    EXPECT_TRUE(wide == u"D:\\\u8868\u3060\u3088\\\u4E00\u89A7\u8868.txt");
    // Nor is it the trailing slash of a folder's name: an entry named by
    // that one character, with data, is a file.
    Entry named = {table, 0};
    named.compressedSize = named.uncompressedSize = 5;
    Archive a = Build({named});
    ZipEntry entry = FirstEntry(a);
    EXPECT_EQ(ZipEntryKind(&a.zip, &entry), ZIPKIND_FILE);
    named.name = table + "\\";
    Archive b = Build({named});
    entry = FirstEntry(b);
    EXPECT_EQ(ZipEntryKind(&b.zip, &entry), ZIPKIND_FOLDER_WITH_DATA) << "a backslash after the character is one";
    // A climbing name is refused whichever way it is spelled.
    std::string text;
    EXPECT_EQ(Append({table + "/../../x", 0}, "D:\\", &text), ZIPNAME_UNSAFE);
    ASSERT_TRUE(PortNativeSetCodePages(437, 1252));
    entry = FirstEntry(a);
    EXPECT_EQ(ZipEntryKind(&a.zip, &entry), ZIPKIND_FOLDER_WITH_DATA) << "in code page 437 0x5C is a backslash";
}

TEST(ZipWideName, BecomesAWidePathBelowTheFolder)
{
    struct Case { const char *name; std::u16string expected; } cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
         u"D:\\dest\\\u65E5\u672C\\\u30D5\u30A1\u30A4\u30EB.txt"},
        {"/\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0/", u"D:\\dest\\\u041F\u0430\u043F\u043A\u0430"},
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA\\\xC5\xBC\xC3\xB3\xC5\x82w", u"D:\\dest\\\u0141\u00F3d\u017A\\\u017C\u00F3\u0142w"},
        {"\xF0\x9F\x98\x80.txt", u"D:\\dest\\\xD83D\xDE00.txt"},
    };
    for (const Case &c : cases) {
        std::u16string text;
        EXPECT_EQ(AppendWide({c.name, 3, ZIP_FLAG_UTF8}, u"D:\\dest\\", &text), ZIPNAME_OK) << c.name;
        EXPECT_TRUE(text == c.expected) << c.name;
    }
}

TEST(ZipWideName, TheSafetyRuleHoldsOnTheWideName)
{
    // \xC2\xB9 is a superscript one; the letters make the names need the
    // wide calls in the first place.
    const char *unsafe[] = {"\xD0\x96/../../x", "\xD0\x96/.. /x", "\xD0\x96/CON.txt", "\xD0\x96/com\xC2\xB9.log",
                            "C:\xD0\x96", "\xD0\x96:stream", "\\\xD0\x96", "//\xD0\x96", "/\\\xD0\x96"};
    for (const char *name : unsafe) {
        std::u16string text;
        EXPECT_EQ(AppendWide({name, 3, ZIP_FLAG_UTF8}, u"D:\\", &text), ZIPNAME_UNSAFE) << name;
        EXPECT_TRUE(text == u"D:\\") << name;
    }
    std::u16string text;
    EXPECT_EQ(AppendWide({std::string("\xD0\x96\0x", 4), 3, ZIP_FLAG_UTF8}, u"D:\\", &text), ZIPNAME_UNSAFE);
    const char *fine[] = {"\xD0\x96/console", "\xD0\x96/COM\xC2\xB9x", "\xD0\x96" "CON", "\xD0\x96/..\xD0\x96"};
    for (const char *name : fine)
        EXPECT_EQ(AppendWide({name, 3, ZIP_FLAG_UTF8}, u"D:\\", &text), ZIPNAME_OK) << name;
    EXPECT_EQ(AppendWide({"bad\xC3", 3, ZIP_FLAG_UTF8}, u"D:\\", &text), ZIPNAME_UNCONVERTIBLE);
}

TEST(ZipWideName, OneRuleForBothForms)
{
    // Every ASCII name gets the same answer from the ANSI and the wide check.
    const char *names[] = {"a\\b.txt", "a/../b", "/a", "..", "a/.../b", "x:y", "NUL .txt", "lpt0", "COM10",
                           "console.txt", "CONOUT$.x", ".nul", "a\\aux", "a/ .. /b", "ok/file"};
    for (const char *name : names) {
        std::vector<uint16_t> wide(name, name + strlen(name));
        EXPECT_EQ(IsSafeWideEntryName(wide.data(), (uint32_t)wide.size()), IsSafeEntryName(name, strlen(name))) << name;
    }
}

TEST(ZipWideName, LengthIsCountedInUtf16Units)
{
    std::u16string folder = u"D:\\dest\\";   // 8 units
    std::string cjk, emoji;
    for (int i = 0; i < 251; i++)
        cjk += "\xE4\xB8\xAD";                     // one unit, three bytes
    for (int i = 0; i < 125; i++)
        emoji += "\xF0\x9F\x98\x80";                // two units, four bytes
    std::u16string text;
    EXPECT_EQ(AppendWide({cjk, 3, ZIP_FLAG_UTF8}, folder, &text), ZIPNAME_OK);
    EXPECT_EQ(text.size(), 259u);
    EXPECT_EQ(AppendWide({cjk + "x", 3, ZIP_FLAG_UTF8}, folder, &text), ZIPNAME_TOO_LONG);
    EXPECT_TRUE(text == folder);
    EXPECT_EQ(AppendWide({emoji + "x", 3, ZIP_FLAG_UTF8}, folder, &text), ZIPNAME_OK);
    EXPECT_EQ(AppendWide({emoji + "xy", 3, ZIP_FLAG_UTF8}, folder, &text), ZIPNAME_TOO_LONG);
    std::string huge;
    for (int i = 0; i < 400; i++)
        huge += "\xE4\xB8\xAD";
    EXPECT_EQ(AppendWide({huge, 3, ZIP_FLAG_UTF8}, u"", &text), ZIPNAME_TOO_LONG);
}

TEST(ZipWideName, LongPathsOfAnyNameInTheLongBuffer)
{
    // The NT family builds a path too long for the ANSI calls in UTF-16, up
    // to the system's limit, whatever the name's kind.
    std::string deep;
    for (int i = 0; i < 40; i++)
        deep += "folder" + std::to_string(i) + "/";
    deep += "file.txt";
    std::u16string text;
    EXPECT_EQ(AppendWide({deep, 3}, u"D:\\dest\\", &text, WIDE_PATH_SIZE), ZIPNAME_OK);
    std::u16string expected = u"D:\\dest\\";
    for (char c : deep)
        expected += (char16_t)(c == '/' ? '\\' : c);
    EXPECT_TRUE(text == expected);
    EXPECT_GT(text.size(), 259u);
    // 65,535 bytes of name fit in no path: refused, the folder text kept.
    std::string huge;
    while (huge.size() < 65000)
        huge += "abcdefgh/";
    EXPECT_EQ(AppendWide({huge, 3}, u"D:\\", &text, WIDE_PATH_SIZE), ZIPNAME_TOO_LONG);
    EXPECT_TRUE(text == u"D:\\");
    EXPECT_EQ(AppendWide({"x/../../y" + std::string(300, 'z'), 3}, u"D:\\", &text, WIDE_PATH_SIZE),
              ZIPNAME_UNSAFE);
}

TEST(ZipWideName, NamesOfEveryCodePage)
{
    // Without bit 11 the name is read in the code page its ANSI form uses:
    // OEM (437 here) for MS-DOS and OS/2 hosts, ANSI (1252) for the others.
    struct Case { Entry entry; std::u16string expected; } cases[] = {
        {{"M\x81ller/\x9C.txt", 0}, u"D:\\M\u00FCller\\\u00A3.txt"},
        {{"M\x81ller", 6}, u"D:\\M\u00FCller"},
        {{"\x80uro/caf\xE9", 3}, u"D:\\\u20ACuro\\caf\u00E9"},
        {{"M\xC3\xBCller", 0, ZIP_FLAG_UTF8}, u"D:\\M\u00FCller"},
    };
    for (const Case &c : cases) {
        std::u16string text;
        EXPECT_EQ(AppendWide(c.entry, u"D:\\", &text, WIDE_PATH_SIZE), ZIPNAME_OK) << c.entry.name;
        EXPECT_TRUE(text == c.expected) << c.entry.name;
    }
}

TEST(ZipWideName, TheSameNormalFormAsTheAnsiName)
{
    // A long path is given to the system literally, so both forms must name
    // the same file.
    const char *names[] = {"a//b", "./x", "a/./b/.", "a. /b . /c", "dir/file.txt. ", "/lead", "x/"};
    for (const char *name : names) {
        std::string ansi;
        std::u16string wide;
        ASSERT_EQ(Append({name, 3}, "D:\\", &ansi), ZIPNAME_OK) << name;
        ASSERT_EQ(AppendWide({name, 3}, u"D:\\", &wide, WIDE_PATH_SIZE), ZIPNAME_OK) << name;
        EXPECT_EQ(std::string(wide.begin(), wide.end()), ansi) << name;
    }
}

TEST(ZipWideName, ShownAsItsLastHundredUnits)
{
    std::string long_name = "\xD0\x96";
    for (int i = 0; i < 150; i++)
        long_name += "\xE4\xB8\xAD";
    long_name += "\xF0\x9F\x98\x80";
    std::u16string shown = Shown({long_name, 3, ZIP_FLAG_UTF8});
    EXPECT_EQ(shown.size(), 100u);
    EXPECT_TRUE(shown.substr(98) == u"\xD83D\xDE00") << "a pair is kept whole at the end";
    EXPECT_EQ(shown[0], 0x4E2D);
    // A pair that would straddle the cut is left out rather than halved.
    std::string pairs;
    for (int i = 0; i < 60; i++)
        pairs += "\xF0\x9F\x98\x80";
    EXPECT_EQ(Shown({"x" + pairs, 3, ZIP_FLAG_UTF8}).size(), 100u);
    EXPECT_TRUE(Shown({std::string("\xD0\x96\x01\0z", 5), 3, ZIP_FLAG_UTF8}) == u"\u0416??z") << "controls show as '?'";
    // Bytes past a too-long name's readable part need not decode.
    std::u16string bad = Shown({std::string(300, 'a') + "\xFF", 3, ZIP_FLAG_UTF8});
    EXPECT_TRUE(bad == std::u16string(99, u'a') + u"?");
}

TEST(ZipEntryName, Utf8NamesWhenTheAnsiCodePageIsUtf8)
{
    // Current Windows may use UTF-8 as its ANSI code page: a valid name is
    // then used as it stands, and the checks still see its separators.
    PortNativeSetAnsiUtf8(true);
    std::string text;
    EXPECT_EQ(Append({"\xE4\xB8\xAD/\xC3\xBC.txt", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(text, "D:\\\xE4\xB8\xAD\\\xC3\xBC.txt");
    EXPECT_EQ(Append({"\xE4\xB8\xAD/../../x", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_UNSAFE);
    EXPECT_EQ(Append({"\xE4\xB8\xAD/COM\xC2\xB9.txt", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_UNSAFE);
    EXPECT_EQ(Append({"bad\xC3", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_UNCONVERTIBLE);
    // A character beyond U+FFFF goes through a surrogate pair and back whole.
    EXPECT_EQ(Append({"\xF0\x9F\x98\x80/x.txt", 3, ZIP_FLAG_UTF8}, "D:\\", &text), ZIPNAME_OK);
    EXPECT_EQ(text, "D:\\\xF0\x9F\x98\x80\\x.txt");
    PortNativeSetAnsiUtf8(false);
}

TEST(ZipEntryKind, FileFolderOrDamaged)
{
    const uint32_t UNIX_FILE = 0100644u << 16, UNIX_FOLDER = 040755u << 16;
    struct Case {
        Entry entry;
        int kind;
        const char *why;
    } cases[] = {
        {{"docs/", 3, 0, 0}, ZIPKIND_FOLDER, "a trailing slash without any bits"},
        {{"docs\\", 0, 0, 0}, ZIPKIND_FOLDER, "a trailing backslash"},
        {{"docs", 0, 0, 0x10}, ZIPKIND_FOLDER, "the MS-DOS bit"},
        {{"docs", 11, 0, 0x10}, ZIPKIND_FOLDER, "the bit from an NTFS host"},
        {{"file", 3, 0, 0}, ZIPKIND_FILE, "no bit, no slash"},
        {{"", 0, 0, 0x10}, ZIPKIND_FOLDER, "an empty name with the bit"},
        // A Unix host's mode tells the kind of an entry without data.
        {{"file.txt", 3, 0, UNIX_FILE | 0x10}, ZIPKIND_FILE, "a regular mode beside the bit"},
        {{"dir", 3, 0, UNIX_FOLDER}, ZIPKIND_FOLDER, "a folder's mode without the bit"},
        {{"dir", 3, 0, UNIX_FOLDER | 0x10}, ZIPKIND_FOLDER, "a folder's mode with the bit"},
        {{"dir", 3, 0, 0x10}, ZIPKIND_FOLDER, "a Unix host without a mode: the bit"},
        {{"file", 0, 0, UNIX_FOLDER}, ZIPKIND_FILE, "a mode from an MS-DOS host means nothing"},
        // An attribute word of all ones is no word: its folder bit makes no folder.
        {{"testfile.txt", 3, 0, 0xFFFF}, ZIPKIND_FILE, "a Unix host without a mode, all ones"},
        {{"empty", 0, 0, 0xFFFF}, ZIPKIND_FILE, "an MS-DOS host, all ones"},
        {{"docs/", 3, 0, 0xFFFF}, ZIPKIND_FOLDER, "all ones on a folder's name"},
        // Data makes a file whatever the bits say.
        {{"file.txt", 3, 0, UNIX_FILE | 0x10, 5, 5}, ZIPKIND_FILE, "a Unix file of 5 bytes with the bit"},
        {{"dir", 3, 0, UNIX_FOLDER | 0x10, 7, 7}, ZIPKIND_FILE, "data beside a folder's mode"},
        {{"x", 0, 0, 0x10, 5, 5}, ZIPKIND_FILE, "data beside the MS-DOS bit"},
        {{"x", 0, 0, 0x10, 0, 1024}, ZIPKIND_FILE, "declared bytes without data: a file, found damaged later"},
        {{"x", 0, 0, 0x10, 2, 0}, ZIPKIND_FILE, "an empty deflate stream without a slash"},
        // A folder's name with data.
        {{"META-INF/", 0, 0, 0x10, 2, 0}, ZIPKIND_FOLDER, "an empty deflate stream, as some tools write folders"},
        {{"docs/", 0, 0, 0x10, 5, 5}, ZIPKIND_FOLDER_WITH_DATA, "a folder's name on 5 bytes"},
        {{"docs\\", 3, 0, 0, 0, 3}, ZIPKIND_FOLDER_WITH_DATA, "declared bytes alone"},
    };
    for (const Case &c : cases) {
        Archive a = Build({c.entry});
        ZipEntry e = FirstEntry(a);
        EXPECT_EQ(ZipEntryKind(&a.zip, &e), c.kind) << c.why;
    }
}

TEST(ZipReadEntry, AttributeWordOfAllOnesReadsAsNone)
{
    // The worker would otherwise make the file read-only, hidden and system.
    Archive a = Build({{"testfile.txt", 3, 0, 0xFFFF}, {"run.sh", 3, 0, (0100755u << 16) | 0xFFFF}});
    ZipEntry e = FirstEntry(a);
    EXPECT_EQ(e.externalAttributes, 0u);
    ASSERT_EQ(ZipNextEntry(&a.zip, &e.position), ZIPDIR_OK);
    ZipReadEntry(&a.zip, e.position, &e);
    EXPECT_EQ(e.externalAttributes, 0100755u << 16) << "the Unix mode stays";
}

TEST(ZipData, LocalHeaderAndDataMustLieInTheFile)
{
    Archive a = Build({{"x"}});
    uint64_t at, data;
    uint32_t count;
    ZipEntry e;
    ASSERT_EQ(ZipFirstEntry(&a.zip, &at, &count), ZIPDIR_OK);
    ZipReadEntry(&a.zip, at, &e);
    // The central header itself serves as a local header here: 30 bytes, and
    // its bytes 26-29 are the name length (1) and 0.
    e.localHeaderOffset = 0;
    e.compressedSize = (uint32_t)(a.image.size() - 48 - 30 - 1);
    ASSERT_EQ(ZipLocateData(&a.zip, &e, &data), 0);
    EXPECT_EQ(data, 48u + 30 + 1);
    e.compressedSize++;
    EXPECT_EQ(ZipLocateData(&a.zip, &e, &data), 1) << "one byte past the end";
    e.localHeaderOffset = 0xFFFFFFFF;
    EXPECT_EQ(ZipLocateData(&a.zip, &e, &data), 1);
}

}  // namespace
