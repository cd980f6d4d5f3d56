// Reading the central directory in place.  Positions are 64-bit sums of the
// 32-bit offsets found in the records, so a huge offset counts as outside the
// file and never wraps to a place before the view.
#include "archive/zipdir.h"
#include "archive/sfxheader.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"

static bool InFile(const ZipView *zip, uint64_t position, uint64_t count)
{
    return position + count <= zip->size;
}

void ZipInitView(ZipView *zip, const uint8_t *image, uint32_t size, const uint8_t *header)
{
    zip->image = image;
    zip->size = size;
    zip->archiveStart = (uint64_t)(header - image) + LoadLe32(header + SFXH_ARCHIVE_OFFSET);
    zip->endRecordOffset = LoadLe32(header + SFXH_END_RECORD_OFFSET);
}

static int CheckCentralHeader(const ZipView *zip, uint64_t position)
{
    if (!InFile(zip, position, ZIP_CENTRAL_SIZE) || LoadLe32(zip->image + position) != ZIP_CENTRAL_SIGNATURE)
        return ZIPDIR_BAD;
    return ZIPDIR_OK;
}

int ZipFirstEntry(const ZipView *zip, uint64_t *position, uint32_t *count)
{
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    if (!InFile(zip, end, ZIP_END_SIZE))
        return ZIPDIR_BAD;
    uint64_t first = zip->archiveStart + LoadLe32(zip->image + end + 16);
    if (CheckCentralHeader(zip, first) != ZIPDIR_OK)
        return ZIPDIR_BAD;
    *position = first;
    *count = LoadLe16(zip->image + end + 10);
    return ZIPDIR_OK;
}

int ZipNextEntry(const ZipView *zip, uint64_t *position)
{
    const uint8_t *h = zip->image + *position;
    uint64_t next = *position + ZIP_CENTRAL_SIZE + LoadLe16(h + 28) + LoadLe16(h + 30) + LoadLe16(h + 32);
    *position = next;
    return CheckCentralHeader(zip, next);
}

void ZipReadEntry(const ZipView *zip, uint64_t position, ZipEntry *e)
{
    const uint8_t *h = zip->image + position;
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
    e->localHeaderOffset = LoadLe32(h + 42);
}

static bool NameInFile(const ZipView *zip, const ZipEntry *e)
{
    return InFile(zip, e->position + ZIP_CENTRAL_SIZE, e->nameLength);
}

bool ZipIsFolder(const ZipView *zip, const ZipEntry *e)
{
    if (e->externalAttributes & ZIP_ATTR_DIRECTORY)
        return true;
    if (e->nameLength == 0 || !NameInFile(zip, e))
        return false;
    char last = (char)zip->image[e->position + ZIP_CENTRAL_SIZE + e->nameLength - 1];
    return last == '/' || last == '\\';
}

// A component made of dots (and blanks, which Windows drops at a component's
// end) with two dots or more climbs out of its folder on some systems.
static bool IsClimbingComponent(const char *start, const char *end)
{
    int dots = 0;
    for (const char *p = start; p < end; p++) {
        if (*p == '.')
            dots++;
        else if (*p != ' ')
            return false;
    }
    return dots >= 2;
}

// Both slashes separate path components on Windows: a forward slash that a
// code-page conversion produced counts as much as a backslash.
static bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsSafeEntryName(const char *name, uint32_t length)
{
    if (length > 0 && IsSeparator(name[0]))
        return false;
    const char *component = name;
    for (uint32_t i = 0; i <= length; i++) {
        if (i < length && name[i] == ':')
            return false;
        if (i == length || IsSeparator(name[i])) {
            if (IsClimbingComponent(component, name + i))
                return false;
            component = name + i + 1;
        }
    }
    return true;
}

// The name to show in a report: the stored bytes, or their last 100.
static void CopyShownName(const char *name, uint32_t length, char *shown)
{
    if (length > ZIP_SHOWN_NAME_MAX) {
        name += length - ZIP_SHOWN_NAME_MAX;
        length = ZIP_SHOWN_NAME_MAX;
    }
    MoveBytes(shown, name, length);
    shown[length] = 0;
}

int ZipAppendName(const ZipView *zip, const ZipEntry *e, char *buffer, char *shown)
{
    if (!NameInFile(zip, e))
        return ZIPNAME_OUTSIDE;
    const char *name = (const char *)zip->image + e->position + ZIP_CENTRAL_SIZE;
    uint32_t length = e->nameLength;

    // A UTF-8 name is brought to the ANSI code page first; it is then as long
    // as it will be on disk.
    char converted[PATH_SIZE];
    bool utf8 = (e->generalFlags & ZIP_FLAG_UTF8) != 0;
    if (utf8) {
        int32_t n = PortUtf8ToAnsi(name, length, converted, PATH_SIZE - 1);
        if (n < 0) {
            CopyShownName(name, length, shown);
            return ZIPNAME_UNCONVERTIBLE;
        }
        name = converted;
        length = (uint32_t)n;
    }

    uint32_t folderLength = 0;
    while (buffer[folderLength])
        folderLength++;
    if (folderLength + length > PATH_SIZE - 1) {
        CopyShownName(name, length, shown);
        return ZIPNAME_TOO_LONG;
    }

    char *out = buffer + folderLength;
    uint32_t i = (length > 0 && name[0] == '/') ? 1 : 0;
    uint32_t n = 0;
    for (; i < length; i++)
        out[n++] = name[i] == '/' ? '\\' : name[i];
    if (n > 0 && out[n - 1] == '\\')
        n--;
    out[n] = 0;
    if (!utf8 && (e->hostSystem == 0 || e->hostSystem == 6))
        PortOemToAnsi(out, n);

    if (!IsSafeEntryName(out, n)) {
        CopyShownName((const char *)zip->image + e->position + ZIP_CENTRAL_SIZE, e->nameLength, shown);
        buffer[folderLength] = 0;
        return ZIPNAME_UNSAFE;
    }
    return ZIPNAME_OK;
}

int ZipLocateData(const ZipView *zip, const ZipEntry *e, uint64_t *dataOffset)
{
    uint64_t local = zip->archiveStart + e->localHeaderOffset;
    if (!InFile(zip, local, ZIP_LOCAL_SIZE))
        return 1;
    const uint8_t *h = zip->image + local;
    uint64_t data = local + ZIP_LOCAL_SIZE + LoadLe16(h + 26) + LoadLe16(h + 28);
    if (!InFile(zip, data, e->compressedSize))
        return 1;
    *dataOffset = data;
    return 0;
}
