// Reading the central directory in place.  Positions are 64-bit sums of the
// 32-bit offsets found in the records, so a huge offset counts as outside the
// file and never wraps to a place before the view.  A read must lie in the
// view, which is the whole file or the piece of it the stub has mapped.
#include "archive/zipdir.h"
#include "archive/sfxheader.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "util/utf8.h"

static bool InView(const ZipView *zip, uint64_t position, uint64_t count)
{
    return position >= zip->start && InBounds(position - zip->start, count, zip->size);
}

// The byte at file offset `position`, which InView has accepted.
static const uint8_t *At(const ZipView *zip, uint64_t position)
{
    return zip->bytes + (position - zip->start);
}

void ZipInitView(ZipView *zip, const uint8_t *image, uint32_t size, const uint8_t *header)
{
    ZipSetView(zip, image, 0, size, size);
    zip->archiveStart = (uint64_t)(header - image) + LoadLe32(header + SFXH_ARCHIVE_OFFSET);
    zip->endRecordOffset = LoadLe32(header + SFXH_END_RECORD_OFFSET);
}

void ZipSetView(ZipView *zip, const uint8_t *bytes, uint64_t start, uint32_t size, uint32_t fileSize)
{
    zip->bytes = bytes;
    zip->start = start;
    zip->size = size;
    zip->fileSize = fileSize;
}

// A 64-bit field of a Zip64 record, into `value` when it fits in 32 bits.
static bool LoadFitting64(const uint8_t *p, uint32_t *value)
{
    *value = LoadLe32(p);
    return LoadLe32(p + 4) == 0;
}

int ZipFindZip64End(const ZipView *zip, uint64_t *zip64End)
{
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    if (!InView(zip, end, ZIP_END_SIZE))
        return ZIPDIR_BAD;
    const uint8_t *record = At(zip, end);
    *zip64End = 0;
    if (LoadLe16(record + 10) != ZIP_MARK16 && LoadLe32(record + 12) != ZIP_MARK32 &&
        LoadLe32(record + 16) != ZIP_MARK32)
        return ZIPDIR_OK;
    // Without a locator the marks are the values: 65,535 entries, say.
    uint64_t locator = end - ZIP_ZIP64_LOCATOR_SIZE;
    if (end < ZIP_ZIP64_LOCATOR_SIZE || !InView(zip, locator, ZIP_ZIP64_LOCATOR_SIZE) ||
        LoadLe32(At(zip, locator)) != ZIP_ZIP64_LOCATOR_SIGNATURE)
        return ZIPDIR_OK;
    uint32_t offset;
    if (!LoadFitting64(At(zip, locator) + 8, &offset))
        return ZIPDIR_TOO_LARGE;
    *zip64End = zip->archiveStart + offset;
    return ZIPDIR_OK;
}

int ZipReadDirectory(const ZipView *zip, ZipDirectory *directory)
{
    uint64_t zip64End;
    int result = ZipFindZip64End(zip, &zip64End);
    if (result != ZIPDIR_OK)
        return result;
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    const uint8_t *record = At(zip, end);
    uint32_t count = LoadLe16(record + 10), size = LoadLe32(record + 12), offset = LoadLe32(record + 16);
    if (zip64End) {
        if (!InView(zip, zip64End, ZIP_ZIP64_END_SIZE) || LoadLe32(At(zip, zip64End)) != ZIP_ZIP64_END_SIGNATURE)
            return ZIPDIR_BAD;
        const uint8_t *zip64 = At(zip, zip64End);
        if ((count == ZIP_MARK16 && !LoadFitting64(zip64 + 32, &count)) ||
            (size == ZIP_MARK32 && !LoadFitting64(zip64 + 40, &size)) ||
            (offset == ZIP_MARK32 && !LoadFitting64(zip64 + 48, &offset)))
            return ZIPDIR_TOO_LARGE;
    }
    directory->endRecord = end;
    directory->zip64End = zip64End;
    directory->start = zip->archiveStart + offset;
    directory->end = directory->start + size;
    directory->entryCount = count;
    return ZIPDIR_OK;
}

static int CheckCentralHeader(const ZipView *zip, uint64_t position)
{
    if (!InView(zip, position, ZIP_CENTRAL_SIZE) || LoadLe32(At(zip, position)) != ZIP_CENTRAL_SIGNATURE)
        return ZIPDIR_BAD;
    return ZIPDIR_OK;
}

int ZipFirstEntry(const ZipView *zip, uint64_t *position, uint32_t *count)
{
    ZipDirectory directory;
    int result = ZipReadDirectory(zip, &directory);
    if (result != ZIPDIR_OK)
        return result;
    if (CheckCentralHeader(zip, directory.start) != ZIPDIR_OK)
        return ZIPDIR_BAD;
    *position = directory.start;
    *count = directory.entryCount;
    return ZIPDIR_OK;
}

static uint64_t NextPosition(const ZipView *zip, uint64_t position)
{
    const uint8_t *h = At(zip, position);
    return position + ZIP_CENTRAL_SIZE + LoadLe16(h + 28) + LoadLe16(h + 30) + LoadLe16(h + 32);
}

int ZipNextEntry(const ZipView *zip, uint64_t *position)
{
    *position = NextPosition(zip, *position);
    return CheckCentralHeader(zip, *position);
}

bool ZipHeaderFollows(const ZipView *zip, uint64_t position)
{
    ZipDirectory directory;
    if (ZipReadDirectory(zip, &directory) != ZIPDIR_OK)
        return false;
    uint64_t next = NextPosition(zip, position);
    return CheckCentralHeader(zip, next) == ZIPDIR_OK && NextPosition(zip, next) <= directory.end;
}

// The Zip64 extra field holds a value for each field the central header
// marks, in a fixed order (uncompressed size, compressed size, local header
// offset), and only for those.
static void ReadZip64Fields(const ZipView *zip, ZipEntry *e)
{
    uint32_t *fields[] = {&e->uncompressedSize, &e->compressedSize, &e->localHeaderOffset};
    e->zip64 = ZIP64_NONE;
    if (e->uncompressedSize != ZIP_MARK32 && e->compressedSize != ZIP_MARK32 && e->localHeaderOffset != ZIP_MARK32)
        return;
    e->zip64 = ZIP64_MISSING;
    uint64_t at = e->position + ZIP_CENTRAL_SIZE + e->nameLength;
    if (!InView(zip, at, e->extraLength))
        return;
    const uint8_t *block = At(zip, at);
    for (uint32_t left = e->extraLength; left >= 4;) {
        uint32_t size = LoadLe16(block + 2);
        if (size > left - 4)
            return;
        if (LoadLe16(block) == ZIP_ZIP64_EXTRA_TAG) {
            const uint8_t *value = block + 4;
            for (uint32_t *field : fields) {
                if (*field != ZIP_MARK32)
                    continue;
                if (value + 8 > block + 4 + size)
                    return;
                uint32_t fitting;
                if (!LoadFitting64(value, &fitting)) {
                    e->zip64 = ZIP64_TOO_LARGE;
                    return;
                }
                *field = fitting;
                value += 8;
            }
            e->zip64 = ZIP64_NONE;
            return;
        }
        block += 4 + size;
        left -= 4 + size;
    }
}

void ZipReadEntry(const ZipView *zip, uint64_t position, ZipEntry *e)
{
    const uint8_t *h = At(zip, position);
    e->position = position;
    e->creatorVersion = h[4];
    e->hostSystem = h[5];
    e->generalFlags = LoadLe16(h + 8);
    e->method = LoadLe16(h + 10);
    e->modTime = LoadLe16(h + 12);
    e->modDate = LoadLe16(h + 14);
    e->crc32 = LoadLe32(h + 16);
    e->compressedSize = LoadLe32(h + 20);
    e->uncompressedSize = LoadLe32(h + 24);
    e->nameLength = LoadLe16(h + 28);
    e->extraLength = LoadLe16(h + 30);
    e->commentLength = LoadLe16(h + 32);
    e->externalAttributes = LoadLe32(h + 38);
    // No file has every attribute: the word is no word, and its folder bit
    // must not make a folder of an empty file (libzip writes such entries).
    if ((e->externalAttributes & 0xFFFF) == 0xFFFF)
        e->externalAttributes &= 0xFFFF0000u;
    e->localHeaderOffset = LoadLe32(h + 42);
    ReadZip64Fields(zip, e);
}

static bool NameInView(const ZipView *zip, const ZipEntry *e)
{
    return InView(zip, e->position + ZIP_CENTRAL_SIZE, e->nameLength);
}

static const char *StoredName(const ZipView *zip, const ZipEntry *e)
{
    return (const char *)At(zip, e->position + ZIP_CENTRAL_SIZE);
}

// A backslash last may be the second byte of a double-byte character
// (Shift-JIS 0x95 0x5C) in the code page the name is read in; only a scan
// from the name's start tells.  A slash never is, nor is any byte of UTF-8.
bool ZipNameEndsInSlash(const ZipView *zip, const ZipEntry *e)
{
    if (e->nameLength == 0 || !NameInView(zip, e))
        return false;
    const uint8_t *name = (const uint8_t *)StoredName(zip, e);
    uint32_t last = e->nameLength - 1;
    if (name[last] != '\\' || (e->generalFlags & ZIP_FLAG_UTF8))
        return name[last] == '/' || name[last] == '\\';
    int oem = e->hostSystem == 0 || e->hostSystem == 6;
    for (uint32_t i = 0; i < last; i++)
        if (name[i] >= 0x80 && (oem ? PortIsOemLeadByte(name[i]) : PortIsLeadByte(name[i])) && ++i == last)
            return false;
    return true;
}

// Some Unix tools leave the MS-DOS folder bit beside a regular file's mode
// (unzip makes such an entry a file), and any tool may set it on an entry
// with data: taken as a folder, the data would be lost without a word.
int ZipEntryKind(const ZipView *zip, const ZipEntry *e)
{
    if (ZipNameEndsInSlash(zip, e))
        return e->uncompressedSize ? ZIPKIND_FOLDER_WITH_DATA : ZIPKIND_FOLDER;
    if (e->compressedSize || e->uncompressedSize)
        return ZIPKIND_FILE;
    uint32_t type = (e->externalAttributes >> 16) & ZIP_UNIX_TYPE_MASK;
    if (e->hostSystem == ZIP_HOST_UNIX && type)
        return type == ZIP_UNIX_TYPE_FOLDER ? ZIPKIND_FOLDER : ZIPKIND_FILE;
    return (e->externalAttributes & ZIP_ATTR_DIRECTORY) ? ZIPKIND_FOLDER : ZIPKIND_FILE;
}

// A name as the safety check reads it: ANSI bytes, or the UTF-16 units of a
// name only the wide file calls can hold.  One rule serves both forms.
struct NameUnits {
    const char *bytes;                  // the ANSI form, or null
    const uint16_t *wide;               // the UTF-16 form, or null
};

static uint16_t UnitAt(const NameUnits *name, uint32_t i)
{
    return name->wide ? name->wide[i] : (uint8_t)name->bytes[i];
}

// A component made of dots (and blanks, which Windows drops at a component's
// end) with two dots or more climbs out of its folder on some systems.
static bool IsClimbingComponent(const NameUnits *name, uint32_t start, uint32_t end)
{
    int dots = 0;
    for (uint32_t i = start; i < end; i++) {
        uint16_t c = UnitAt(name, i);
        if (c == '.')
            dots++;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

// Both slashes separate path components on Windows: a forward slash that a
// code-page conversion produced counts as much as a backslash.
static bool IsSeparator(uint16_t c)
{
    return c == '\\' || c == '/';
}

static uint16_t UpperAscii(uint16_t c)
{
    return (c >= 'a' && c <= 'z') ? (uint16_t)(c - 'a' + 'A') : c;
}

static bool MatchesUpper(const NameUnits *name, uint32_t start, uint32_t end, const char *upper)
{
    for (; start < end && *upper; start++, upper++)
        if (UpperAscii(UnitAt(name, start)) != (uint8_t)*upper)
            return false;
    return start == end && *upper == 0;
}

// A superscript one, two or three: Windows takes COM1 and COM¹ alike.  An
// ANSI name may spell it in more than one byte (a UTF-8 code page).
static bool IsSuperscriptDigit(const NameUnits *name, uint32_t start, uint32_t end)
{
    uint16_t wide[2];
    if (name->wide) {
        if (end - start != 1)
            return false;
        wide[0] = name->wide[start];
    } else if (PortAnsiToWide(name->bytes + start, end - start, wide, 2) != 1) {
        return false;
    }
    return wide[0] == 0xB9 || wide[0] == 0xB2 || wide[0] == 0xB3;
}

// Windows opens a device, not a file, for a component whose part before the
// first dot, without trailing blanks and dots, is a device name: "nul.txt"
// and "com1 .log" reach the device in any folder.
static bool IsDeviceComponent(const NameUnits *name, uint32_t start, uint32_t end)
{
    uint32_t base = start;
    while (base < end && UnitAt(name, base) != '.')
        base++;
    while (base > start && (UnitAt(name, base - 1) == ' ' || UnitAt(name, base - 1) == '.'))
        base--;
    static const char *const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : DEVICES)
        if (MatchesUpper(name, start, base, device))
            return true;
    if (base - start < 4 ||
        !(MatchesUpper(name, start, start + 3, "COM") || MatchesUpper(name, start, start + 3, "LPT")))
        return false;
    uint16_t digit = UnitAt(name, start + 3);
    if (base - start == 4 && digit >= '0' && digit <= '9')
        return true;
    return IsSuperscriptDigit(name, start + 3, base);
}

static bool IsSafeName(const NameUnits *name, uint32_t length)
{
    if (length > 0 && IsSeparator(UnitAt(name, 0)))
        return false;
    uint32_t component = 0;
    for (uint32_t i = 0; i <= length; i++) {
        // Windows ends a name at its first zero, after the checks here
        // would have looked at the rest.
        uint16_t c = i < length ? UnitAt(name, i) : 0;
        if (i < length && (c == ':' || c == 0))
            return false;
        if (i == length || IsSeparator(c)) {
            if (IsClimbingComponent(name, component, i) || IsDeviceComponent(name, component, i))
                return false;
            component = i + 1;
        }
    }
    return true;
}

bool IsSafeEntryName(const char *name, uint32_t length)
{
    NameUnits units = {name, 0};
    return IsSafeName(&units, length);
}

bool IsSafeWideEntryName(const uint16_t *name, uint32_t length)
{
    NameUnits units = {0, name};
    return IsSafeName(&units, length);
}

// The name to show in a report: the stored bytes, or their last 100.  A
// control byte shows as '?', so a zero inside the name cannot hide its end.
static void CopyShownName(const char *name, uint32_t length, char *shown)
{
    if (length > ZIP_SHOWN_NAME_MAX) {
        name += length - ZIP_SHOWN_NAME_MAX;
        length = ZIP_SHOWN_NAME_MAX;
    }
    for (uint32_t i = 0; i < length; i++)
        shown[i] = (unsigned char)name[i] < 0x20 ? '?' : name[i];
    shown[length] = 0;
}

// The UTF-16 units of a UTF-8 name's last characters, ZIP_SHOWN_NAME_MAX
// units at most, for a report.  The tail starts at a lead byte; a tail that
// does not decode (a too-long name is valid only as far as it was read)
// shows its last bytes, those past ASCII as '?'.  Control characters show as
// '?' too, so a zero cannot hide the name's end.
static uint32_t DecodeShownTail(const char *name, uint32_t length, uint16_t *units)
{
    const uint8_t *bytes = (const uint8_t *)name;
    uint32_t start = length, count = 0;
    for (uint32_t i = length; i > 0;) {
        i--;
        if ((bytes[i] & 0xC0) == 0x80)
            continue;
        uint32_t needed = bytes[i] >= 0xF0 ? 2 : 1;
        if (count + needed > ZIP_SHOWN_NAME_MAX)
            break;
        count += needed;
        start = i;
    }
    int32_t n = Utf8ToWide(bytes + start, length - start, units, ZIP_SHOWN_NAME_MAX);
    if (n < 0) {
        n = 0;
        for (uint32_t i = length > ZIP_SHOWN_NAME_MAX ? length - ZIP_SHOWN_NAME_MAX : 0; i < length; i++)
            units[n++] = bytes[i] < 0x80 ? bytes[i] : '?';
    }
    for (int32_t i = 0; i < n; i++)
        if (units[i] < 0x20)
            units[i] = '?';
    return (uint32_t)n;
}

// A UTF-8 name shown in the ANSI code page: what the code page cannot hold
// shows as '?', never as its UTF-8 bytes read as ANSI.
static void CopyShownUtf8Name(const char *name, uint32_t length, char *shown)
{
    uint16_t units[ZIP_SHOWN_NAME_MAX];
    uint32_t count = DecodeShownTail(name, length, units);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        char bytes[2];
        int32_t got = PortWideToAnsi(units + i, 1, bytes, 2);
        if (got <= 0) {
            bytes[0] = '?';
            got = 1;
        }
        if (n + (uint32_t)got > ZIP_SHOWN_NAME_MAX)
            break;
        for (int32_t k = 0; k < got; k++)
            shown[n++] = bytes[k];
    }
    shown[n] = 0;
}

void ZipShownWideName(const ZipView *zip, const ZipEntry *e, uint16_t *shown)
{
    uint32_t n = NameInView(zip, e) ? DecodeShownTail(StoredName(zip, e), e->nameLength, shown) : 0;
    shown[n] = 0;
}

template <typename Unit> static uint32_t TextLength(const Unit *text)
{
    uint32_t length = 0;
    while (text[length])
        length++;
    return length;
}

// Copies a name after the folder text at `out`: a leading slash dropped,
// slashes made backslashes, one trailing backslash dropped.  The length
// written; the text is terminated.
template <typename Unit> static uint32_t CopyPathName(const Unit *name, uint32_t length, Unit *out)
{
    uint32_t i = (length > 0 && name[0] == '/') ? 1 : 0;
    uint32_t n = 0;
    for (; i < length; i++)
        out[n++] = name[i] == '/' ? (Unit)'\\' : name[i];
    if (n > 0 && out[n - 1] == '\\')
        n--;
    out[n] = 0;
    return n;
}

// The stored name as a report shows it: in the ANSI code page, as the
// file's name would read, with its separators as stored.  The raw bytes of a
// UTF-8 or OEM name would show as other characters.
static void CopyShownStoredName(const ZipView *zip, const ZipEntry *e, char *shown)
{
    const char *name = StoredName(zip, e);
    uint32_t length = e->nameLength;
    if ((e->generalFlags & ZIP_FLAG_UTF8) && !IsAsciiText((const uint8_t *)name, length)) {
        CopyShownUtf8Name(name, length, shown);
        return;
    }
    CopyShownName(name, length, shown);
    if (!(e->generalFlags & ZIP_FLAG_UTF8) && (e->hostSystem == 0 || e->hostSystem == 6))
        PortOemToAnsi(shown, TextLength(shown));
}

// The stored name in UTF-16 at `out` (room for `room` units): a UTF-8 name
// decoded, an ASCII one widened, any other from the code page the stub
// reads it in (OEM for MS-DOS and OS/2 hosts, else ANSI).  The number of
// units, or a ZIPNAME_ result (negated).
static int32_t WidenName(const ZipEntry *e, const char *name, uint16_t *out, uint32_t room)
{
    uint32_t length = e->nameLength;
    if (IsAsciiText((const uint8_t *)name, length)) {
        if (length > room)
            return -ZIPNAME_TOO_LONG;
        for (uint32_t i = 0; i < length; i++)
            out[i] = (uint8_t)name[i];
        return (int32_t)length;
    }
    int32_t units;
    if (e->generalFlags & ZIP_FLAG_UTF8) {
        units = Utf8ToWide((const uint8_t *)name, length, out, room);
        if (units == UTF8_TOO_LONG)
            return -ZIPNAME_TOO_LONG;
        return units < 0 ? -ZIPNAME_UNCONVERTIBLE : units;
    }
    if (e->hostSystem == 0 || e->hostSystem == 6)
        units = PortOemToWide(name, length, out, room);
    else
        units = PortAnsiToWide(name, length, out, room);
    // A code page converts every byte to something: only room can fail.
    return units < 0 ? -ZIPNAME_TOO_LONG : units;
}

// The name as the stub creates it, in UTF-16 at `out`: widened, its
// separators and leading slash as CopyPathName makes them, held to the
// safety rule, in the normal form.  In UTF-16 no byte of a double-byte
// character can pass for a separator, whatever the code page.  The number
// of units, or a ZIPNAME_ result (negated); `out` is terminated.
static int32_t MapWideName(const ZipView *zip, const ZipEntry *e, uint16_t *out, uint32_t room)
{
    int32_t units = WidenName(e, StoredName(zip, e), out, room);
    if (units < 0) {
        *out = 0;
        return units;
    }
    uint32_t n = CopyPathName(out, (uint32_t)units, out);
    if (!IsSafeWideEntryName(out, n)) {
        *out = 0;
        return -ZIPNAME_UNSAFE;
    }
    // As the ANSI calls would read it, so that its wide form, which a long
    // path gives to the system literally, names the same file.  The check
    // has refused every component of two dots or more before.
    return (int32_t)TrimNames(out, n);
}

// A name past ASCII in ANSI: mapped in UTF-16, then converted exactly.  A
// name the ANSI code page cannot hold exactly gets no look-alike (which
// could spell a separator, a colon or a device) but is left to the wide
// calls.  `out` is the folder text's end, with room for `room` bytes.
static int AppendConvertedName(const ZipView *zip, const ZipEntry *e, char *out, uint32_t room)
{
    uint16_t wide[PATH_SIZE];
    int32_t units = MapWideName(zip, e, wide, PATH_SIZE - 1);
    if (units < 0)
        return -units;
    int32_t n = PortWideToAnsi(wide, (uint32_t)units, out, room);
    if (n == PORT_NO_ROOM)
        return ZIPNAME_TOO_LONG;
    if (n < 0)
        return ZIPNAME_NEEDS_WIDE;
    out[n] = 0;
    return ZIPNAME_OK;
}

int ZipAppendName(const ZipView *zip, const ZipEntry *e, char *buffer, char *shown)
{
    if (!NameInView(zip, e))
        return ZIPNAME_OUTSIDE;
    const char *name = StoredName(zip, e);
    uint32_t length = e->nameLength;
    uint32_t folderLength = TextLength(buffer);
    char *out = buffer + folderLength;
    int result;
    if (!IsAsciiText((const uint8_t *)name, length)) {
        result = AppendConvertedName(zip, e, out, PATH_SIZE - 1 - folderLength);
    } else if (folderLength + length > PATH_SIZE - 1) {
        result = ZIPNAME_TOO_LONG;
    } else {
        // Plain ASCII reads alike in every code page: no conversion.
        uint32_t n = CopyPathName(name, length, out);
        result = IsSafeEntryName(out, n) ? ZIPNAME_OK : ZIPNAME_UNSAFE;
        if (result == ZIPNAME_OK)
            TrimNames(out, n);
    }
    if (result == ZIPNAME_OK)
        return result;
    *out = 0;
    if (result == ZIPNAME_UNCONVERTIBLE)
        CopyShownName(name, length, shown);
    else
        CopyShownStoredName(zip, e, shown);
    return result;
}

int ZipAppendWideName(const ZipView *zip, const ZipEntry *e, uint16_t *buffer, uint32_t capacity)
{
    if (!NameInView(zip, e))
        return ZIPNAME_OUTSIDE;
    uint32_t folderLength = TextLength(buffer);
    if (folderLength >= capacity)
        return ZIPNAME_TOO_LONG;
    int32_t units = MapWideName(zip, e, buffer + folderLength, capacity - 1 - folderLength);
    return units < 0 ? -units : ZIPNAME_OK;
}

// The name built again in UTF-16; `ansiShown` when the ANSI build refused it
// and filled `shown`.
static int BuildWidePath(const ZipView *zip, const ZipEntry *e, const ZipPathBuffers *buffers, bool ansiShown,
                         int *refusal)
{
    int result = ZipAppendWideName(zip, e, buffers->wide, buffers->wideCapacity);
    if (result == ZIPNAME_OK)
        return ZIPPATH_WIDE;
    *refusal = result;
    return ansiShown && !(e->generalFlags & ZIP_FLAG_UTF8) ? ZIPPATH_REFUSED : ZIPPATH_REFUSED_WIDE;
}

int ZipBuildPath(const ZipView *zip, const ZipEntry *e, const ZipPathBuffers *buffers, char *shown, int *refusal)
{
    uint32_t folderLength = TextLength(buffers->ansi);
    int result = ZipAppendName(zip, e, buffers->ansi, shown);
    bool wideWay = buffers->wide != NULL;
    if (result == ZIPNAME_OK) {
        if (!wideWay || (buffers->plainMax != 0 && TextLength(buffers->ansi) <= buffers->plainMax))
            return ZIPPATH_ANSI;
        buffers->ansi[folderLength] = 0;
        return BuildWidePath(zip, e, buffers, false, refusal);
    }
    if (wideWay && (result == ZIPNAME_NEEDS_WIDE || result == ZIPNAME_TOO_LONG))
        return BuildWidePath(zip, e, buffers, true, refusal);
    *refusal = result;
    // A name past ASCII is judged in UTF-16 before any conversion: one the
    // code page cannot hold may be refused here already.
    if (wideWay && result == ZIPNAME_UNSAFE && (e->generalFlags & ZIP_FLAG_UTF8))
        return ZIPPATH_REFUSED_WIDE;
    return ZIPPATH_REFUSED;
}

int ZipLocalHeaderAt(const ZipView *zip, const ZipEntry *e, uint64_t *localOffset)
{
    uint64_t local = zip->archiveStart + e->localHeaderOffset;
    if (!InBounds(local, ZIP_LOCAL_SIZE, zip->fileSize))
        return 1;
    *localOffset = local;
    return 0;
}

int ZipDataAt(const ZipView *zip, const ZipEntry *e, uint64_t localOffset, const uint8_t *localHeader,
              uint64_t *dataOffset)
{
    uint64_t data = localOffset + ZIP_LOCAL_SIZE + LoadLe16(localHeader + 26) + LoadLe16(localHeader + 28);
    if (!InBounds(data, e->compressedSize, zip->fileSize))
        return 1;
    *dataOffset = data;
    return 0;
}

int ZipLocateData(const ZipView *zip, const ZipEntry *e, uint64_t *dataOffset)
{
    uint64_t local;
    if (ZipLocalHeaderAt(zip, e, &local) != 0 || !InView(zip, local, ZIP_LOCAL_SIZE))
        return 1;
    return ZipDataAt(zip, e, local, At(zip, local), dataOffset);
}
