// Fuzz target for the directory walk as the worker runs it: the directory
// mapped as a view of its own (the end record, then the range it names), the
// first entry, then each next one while the end record's count lasts and any
// that follow within the directory's stated size, every header read, every
// name appended to the target folder, every entry's data located from its
// local header; the Zip64 records and extra fields where the end record or
// a central header marks a field.  Beside
// memory safety it holds each accepted name against a rule of its own,
// written here apart from the reader's code: an accepted name stays below the
// target folder and names no device; and each accepted entry against a rule
// of what it makes: never a folder when it carries data.
//
// A name the ANSI code page cannot hold, one too long for an ANSI path, and
// every accepted one are also built the NT family's way, in UTF-16, and held
// to the same rule; accepted names of both forms must be in the normal form
// that a long path needs, and as a label would show them, they keep no
// character that hides or reorders them.
//
// Input: byte 0 picks the target folder (bits 0-1), the plain-path bound
// of the route to a path's form (bit 2: a short one) and the ANSI code page
// (bit 7: UTF-8, else 1252); the rest is the file, with the
// configuration header at its start (only its archive and end-record offsets
// matter here).  The file, the directory's view, the name buffer and the
// shown-name buffer each end at a guard page.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include <string>

#include "archive/zipdir.h"
#include "guard.h"
#include "port/native/port_native.h"
#include "util/paths.h"
#include "util/visible.h"

namespace {

enum { SLOT_IMAGE, SLOT_NAME, SLOT_SHOWN, SLOT_VIEW, SLOT_WIDE_NAME, SLOT_WIDE_SHOWN };

// Target folders as the worker holds them: with the backslash appended.
const char *const FOLDERS[] = {
    "C:\\Users\\Me\\AppData\\Local\\Temp\\SFX1A2B.TMP\\",
    "C:\\",
    "\\\\server\\share\\setup\\",
    "D:\\a\\",
};
enum { FOLDER_SHAPES = sizeof FOLDERS / sizeof FOLDERS[0] };
static_assert(FOLDER_SHAPES == 4, "two bits pick the folder");

bool ansiIsUtf8;

void Fail(const char *what, const char *name)
{
    fprintf(stderr, "directory walk fault: %s: \"%s\"\n", what, name);
    abort();
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

bool SameText(const char *a, size_t length, const char *b)
{
    if (strlen(b) != length)
        return false;
    for (size_t i = 0; i < length; i++)
        if (Upper(a[i]) != b[i])
            return false;
    return true;
}

// Windows opens a device for a component whose part before the first dot,
// with trailing blanks and dots dropped, is a device name, whatever follows.
bool NamesDevice(const char *component, size_t length)
{
    size_t stem = 0;
    while (stem < length && component[stem] != '.')
        stem++;
    while (stem > 0 && (component[stem - 1] == ' ' || component[stem - 1] == '.'))
        stem--;
    static const char *const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : DEVICES)
        if (SameText(component, stem, device))
            return true;
    if (stem < 4 || !(SameText(component, 3, "COM") || SameText(component, 3, "LPT")))
        return false;
    // A digit, or a superscript one, two or three in the ANSI code page.
    const unsigned char *last = (const unsigned char *)component + 3;
    bool superscript = last[stem - 4] == 0xB9 || last[stem - 4] == 0xB2 || last[stem - 4] == 0xB3;
    if (stem == 4)
        return (last[0] >= '0' && last[0] <= '9') || (!ansiIsUtf8 && superscript);
    return stem == 5 && ansiIsUtf8 && last[0] == 0xC2 && superscript;
}

// A component of dots and blanks with two dots or more: Windows drops the
// trailing dots and blanks and may take what is left as the parent.
bool Climbs(const char *component, size_t length)
{
    int dots = 0;
    for (size_t i = 0; i < length; i++) {
        if (component[i] == '.')
            dots++;
        else if (component[i] != ' ')
            return false;
    }
    return dots >= 2;
}

// The rule for an accepted name: the folder text is kept, the name starts no
// new root, has no colon (drive or stream), no climbing component and no
// device component, and the stored bytes held no NUL that Windows would stop at.
void CheckAccepted(const char *folder, const char *buffer, const uint8_t *stored, uint32_t storedLength)
{
    size_t folderLength = strlen(folder);
    if (strncmp(buffer, folder, folderLength) != 0)
        Fail("the target folder text changed", buffer);
    if (strlen(buffer) >= WIDE_PATH_SIZE)
        Fail("longer than a path buffer", buffer);
    if (memchr(stored, 0, storedLength))
        Fail("a stored name with a NUL byte accepted", buffer);
    const char *name = buffer + folderLength;
    if (IsSeparator(name[0]))
        Fail("starts at a root", buffer);
    const char *component = name;
    for (const char *p = name;; p++) {
        if (*p == ':')
            Fail("holds a colon", buffer);
        if (*p == 0 || IsSeparator(*p)) {
            size_t length = (size_t)(p - component);
            if (Climbs(component, length))
                Fail("climbs out of the target folder", buffer);
            if (NamesDevice(component, length))
                Fail("names a device", buffer);
            // The normal form a long path needs: no empty or "." component,
            // no trailing dot or blank.
            if (length == 0 ? *p != 0 || p != name : component[length - 1] == '.' || component[length - 1] == ' ')
                Fail("not in the normal form", buffer);
            if (*p == 0)
                break;
            component = p + 1;
        }
    }
}

// The rule for what an accepted entry makes: a folder never declares
// bytes, and carries no data at all unless its stored name ends in a slash
// (tools write an empty deflate stream for such folders); an entry refused
// as a folder with data does declare bytes.
void CheckKind(const ZipView *zip, const ZipEntry *entry, int kind, const char *name)
{
    const char *stored = (const char *)zip->bytes + (entry->position - zip->start) + ZIP_CENTRAL_SIZE;
    bool slash = entry->nameLength && IsSeparator(stored[entry->nameLength - 1]);
    if (kind == ZIPKIND_FOLDER && entry->uncompressedSize)
        Fail("a folder that declares bytes", name);
    if (kind == ZIPKIND_FOLDER && entry->compressedSize && !slash)
        Fail("a folder that carries data without a folder's name", name);
    if (kind == ZIPKIND_FOLDER_WITH_DATA && (!entry->uncompressedSize || !slash))
        Fail("refused as a folder with data, but it is none", name);
    if (kind != ZIPKIND_FILE && kind != ZIPKIND_FOLDER && kind != ZIPKIND_FOLDER_WITH_DATA)
        Fail("unknown entry kind", name);
}

void CheckRefused(const char *folder, const char *buffer, const char *shown)
{
    if (strcmp(buffer, folder) != 0)
        Fail("a refused name changed the buffer", buffer);
    if (strlen(shown) > ZIP_SHOWN_NAME_MAX)
        Fail("shown name too long", shown);
}

// A wide path held to the same rule: each unit past ASCII becomes '_', which
// completes no device name (a letter would: "au°" is no device, "aux" is),
// except the superscript digits, which keep their code page 1252 bytes.
void CheckAcceptedWide(const char *folder, const uint16_t *buffer, const uint8_t *stored, uint32_t storedLength)
{
    std::string narrow;
    size_t length = 0;
    while (buffer[length])
        length++;
    if (length >= WIDE_PATH_SIZE)
        Fail("a wide path longer than a long path buffer", folder);
    for (size_t i = 0; i < length; i++) {
        uint16_t unit = buffer[i];
        bool superscript = unit == 0xB9 || unit == 0xB2 || unit == 0xB3;
        narrow += unit < 0x80 || superscript ? (char)unit : '_';
    }
    bool utf8 = ansiIsUtf8;
    ansiIsUtf8 = false;
    CheckAccepted(folder, narrow.c_str(), stored, storedLength);
    ansiIsUtf8 = utf8;
}


// The directory's view as OpenZipView maps it: the end record's 22 bytes
// with the 20 before them (a Zip64 locator), then from the Zip64 end record
// the locator names, then from the directory's start, each time up to the
// record's end when it lies before the record.  Copied to a guarded slot,
// so a read past the view faults although the file goes on.  0, or 1 when
// the record lies outside the file.
void ViewFrom(ZipView *zip, const uint8_t *image, uint32_t imageSize, uint64_t from, uint64_t end)
{
    if (from >= zip->start)
        return;
    uint32_t size = (uint32_t)(end + ZIP_END_SIZE - from);
    ZipSetView(zip, GuardedPlace(SLOT_VIEW, image + from, size), from, size, imageSize);
}

int MapDirectory(ZipView *zip, const uint8_t *image, uint32_t imageSize)
{
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    if (end + ZIP_END_SIZE > imageSize)
        return 1;   // the header check refuses such a file
    uint64_t from = end >= ZIP_ZIP64_LOCATOR_SIZE ? end - ZIP_ZIP64_LOCATOR_SIZE : 0;
    uint32_t size = (uint32_t)(end + ZIP_END_SIZE - from);
    ZipSetView(zip, GuardedPlace(SLOT_VIEW, image + from, size), from, size, imageSize);
    uint64_t zip64End;
    if (ZipFindZip64End(zip, &zip64End) == ZIPDIR_OK && zip64End && zip64End < end)
        ViewFrom(zip, image, imageSize, zip64End, end);
    ZipDirectory directory;
    if (ZipReadDirectory(zip, &directory) == ZIPDIR_OK && directory.start < end)
        ViewFrom(zip, image, imageSize, directory.start, end);
    return 0;
}

// The worker's way to an entry's data: the local header's place from the
// directory, its 30 bytes from the file, then the data's place.
void LocateData(const ZipView *zip, const ZipEntry *entry, const uint8_t *image, uint32_t imageSize,
                const char *name)
{
    uint64_t local, data;
    if (ZipLocalHeaderAt(zip, entry, &local) != 0)
        return;
    if (local + ZIP_LOCAL_SIZE > imageSize)
        Fail("a local header accepted outside the file", name);
    if (ZipDataAt(zip, entry, local, image + local, &data) != 0)
        return;
    if (data + entry->compressedSize > imageSize)
        Fail("entry data outside the file", name);
    volatile uint8_t touch = entry->compressedSize ? image[data + entry->compressedSize - 1] : 0;
    (void)touch;
}

// A name as a label shows it: no unit left that could hide or reorder it,
// no tag character (a pair), and never longer than the name.
void CheckMasked(const uint16_t *name)
{
    uint32_t length = 0;
    while (name[length])
        length++;
    std::vector<uint16_t> shown(name, name + length + 1);   // a long path's name passes PATH_SIZE
    uint32_t masked = MaskHiddenCharacters(shown.data(), length);
    if (masked > length)
        Fail("a masked name grew", "");
    for (uint32_t i = 0; i < masked; i++) {
        if (IsHiddenUnit(shown[i]))
            Fail("a hidden character shown", "");
        if (shown[i] == 0xDB40 && i + 1 < masked && shown[i + 1] >= 0xDC00 && shown[i + 1] <= 0xDC7F)
            Fail("a tag character shown", "");
    }
}

// The NT family's way for a name the code page cannot hold: the same name in
// UTF-16 after the folder's wide text, the shown name in UTF-16 too.
void CheckWideName(const char *folder, const ZipView *zip, const ZipEntry *entry, const char *buffer,
                   const char *shown)
{
    if (shown)  // the ANSI form was refused: its buffer and shown name first
        CheckRefused(folder, buffer, shown);
    uint16_t *wide = (uint16_t *)GuardedPlace(SLOT_WIDE_NAME, 0, WIDE_PATH_SIZE * sizeof(uint16_t));
    size_t folderLength = strlen(folder);
    for (size_t i = 0; i <= folderLength; i++)
        wide[i] = (uint8_t)folder[i];
    int result = ZipAppendWideName(zip, entry, wide, WIDE_PATH_SIZE);
    const uint8_t *stored = zip->bytes + (entry->position - zip->start) + ZIP_CENTRAL_SIZE;
    if (result == ZIPNAME_OK) {
        CheckAcceptedWide(folder, wide, stored, entry->nameLength);
    } else if (result == ZIPNAME_OUTSIDE) {
        Fail("a wide name outside the file after the ANSI one was inside", folder);
    } else {
        for (size_t i = 0; i <= folderLength; i++)
            if (wide[i] != (uint8_t)folder[i])
                Fail("a refused wide name changed the buffer", folder);
    }
    uint16_t *wideShown = (uint16_t *)GuardedPlace(SLOT_WIDE_SHOWN, 0, (ZIP_SHOWN_NAME_MAX + 1) * sizeof(uint16_t));
    ZipShownWideName(zip, entry, wideShown);
    if (result == ZIPNAME_OK)
        CheckMasked(wide + folderLength);
}

// The route the worker's walk takes, with and without the wide calls and
// with a short or the usual plain-path bound: the form built is in its
// buffer, and every other buffer holds the folder text alone.
void CheckBuildPath(const char *folder, const ZipView *zip, const ZipEntry *entry, bool shortPlain)
{
    size_t folderLength = strlen(folder);
    for (bool withWide : {false, true}) {
        std::vector<char> ansi(PATH_SIZE);
        std::vector<uint16_t> wide(WIDE_PATH_SIZE);
        std::vector<char> shown(ZIP_SHOWN_NAME_MAX + 1);
        strcpy(ansi.data(), folder);
        for (size_t i = 0; i <= folderLength; i++)
            wide[i] = (uint8_t)folder[i];
        ZipPathBuffers buffers = {ansi.data(), withWide ? wide.data() : nullptr, WIDE_PATH_SIZE,
                                  shortPlain ? 40u : 247u};
        int refusal = ZIPNAME_OK;
        int form = ZipBuildPath(zip, entry, &buffers, shown.data(), &refusal);
        if (form == ZIPPATH_WIDE && !withWide)
            Fail("a wide path without the wide calls", folder);
        if (form != ZIPPATH_ANSI && strcmp(ansi.data(), folder) != 0)
            Fail("the ANSI buffer holds more than the folder for another form", folder);
        if (form != ZIPPATH_WIDE)
            for (size_t i = 0; i <= folderLength; i++)
                if (wide[i] != (uint8_t)folder[i])
                    Fail("the wide buffer changed for another form", folder);
        if ((form == ZIPPATH_REFUSED || form == ZIPPATH_REFUSED_WIDE) == (refusal == ZIPNAME_OK))
            Fail("a refusal without its reason, or a reason without a refusal", folder);
        if (form == ZIPPATH_ANSI && withWide && strlen(ansi.data()) > buffers.plainMax)
            Fail("an ANSI path past the plain calls' bound", ansi.data());
    }
    // A folder without ANSI text (one the code page cannot hold): the path
    // is built wide, or refused, never ANSI.
    std::vector<char> none(PATH_SIZE);
    std::vector<uint16_t> wide(WIDE_PATH_SIZE);
    std::vector<char> shown(ZIP_SHOWN_NAME_MAX + 1);
    for (size_t i = 0; i <= folderLength; i++)
        wide[i] = (uint8_t)folder[i];
    ZipPathBuffers buffers = {none.data(), wide.data(), WIDE_PATH_SIZE, 0};
    int refusal = ZIPNAME_OK;
    if (ZipBuildPath(zip, entry, &buffers, shown.data(), &refusal) == ZIPPATH_ANSI)
        Fail("an ANSI path in a folder without ANSI text", folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 17 || size - 1 > 0xFFFFFFFFu)
        return 0;
    const char *folder = FOLDERS[input[0] & 3];
    ansiIsUtf8 = (input[0] & 0x80) != 0;
    PortNativeSetAnsiUtf8(ansiIsUtf8);
    uint32_t imageSize = (uint32_t)(size - 1);
    const uint8_t *image = GuardedPlace(SLOT_IMAGE, input + 1, imageSize);

    ZipView zip;
    ZipInitView(&zip, image, imageSize, image);
    if (MapDirectory(&zip, image, imageSize) != 0)
        return 0;
    uint64_t position;
    uint32_t count;
    if (ZipFirstEntry(&zip, &position, &count) != ZIPDIR_OK)
        return 0;
    char *buffer = (char *)GuardedPlace(SLOT_NAME, 0, PATH_SIZE);
    char *shown = (char *)GuardedPlace(SLOT_SHOWN, 0, ZIP_SHOWN_NAME_MAX + 1);
    strcpy(buffer, folder);
    for (bool first = true;; first = false) {
        if (!first && ZipNextEntry(&zip, &position) != ZIPDIR_OK)
            break;
        if (position < zip.start || position + ZIP_CENTRAL_SIZE > zip.start + zip.size)
            Fail("a central header accepted outside the view", "");
        ZipEntry entry;
        ZipReadEntry(&zip, position, &entry);
        int kind = ZipEntryKind(&zip, &entry);
        CheckBuildPath(folder, &zip, &entry, (input[0] & 4) != 0);
        int result = ZipAppendName(&zip, &entry, buffer, shown);
        // The stub's worker tries the wide form on the NT family for these,
        // and for an accepted name whose path is long.
        if (result == ZIPNAME_NEEDS_WIDE || result == ZIPNAME_TOO_LONG)
            CheckWideName(folder, &zip, &entry, buffer, shown);
        if (result == ZIPNAME_OK) {
            CheckAccepted(folder, buffer, zip.bytes + (position - zip.start) + ZIP_CENTRAL_SIZE, entry.nameLength);
            CheckWideName(folder, &zip, &entry, buffer, nullptr);
            CheckKind(&zip, &entry, kind, buffer);
            LocateData(&zip, &entry, image, imageSize, buffer);
        } else if (result == ZIPNAME_OUTSIDE) {
            break;
        } else if (result == ZIPNAME_TOO_LONG || result == ZIPNAME_UNSAFE || result == ZIPNAME_UNCONVERTIBLE ||
                   result == ZIPNAME_NEEDS_WIDE) {
            CheckRefused(folder, buffer, shown);
        } else {
            Fail("unknown ZipAppendName result", "");
        }
        buffer[strlen(folder)] = 0;
        // MoreCentralEntries: the count leads, then headers that follow
        // within the directory's stated size.
        if (count > 1) {
            count--;
            continue;
        }
        count = 0;
        if (!ZipHeaderFollows(&zip, entry.position))
            break;
    }
    return 0;
}
