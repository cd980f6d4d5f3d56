// Inspection of a distributable (see examine.h).  It prints whatever can be
// read before it gives its verdict, so that a damaged file still shows how far
// it is sound.  Header checks are the core's CheckSfxImage and the listing
// walks the directory with the core's reader, the stub's own.
#include "examine.h"

#include "archive/sfxheader.h"
#include "port/native/port_native.h"
#include "archive/zipdir.h"
#include "codepage.h"
#include "diag.h"
#include "entries.h"
#include "pe_stubedit.h"
#include "sign.h"
#include "util/bytes.h"
#include "zipcheck.h"

#include "platform.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

// A read-only view of the whole file.
struct MappedFile {
    // Both point into `mapping` after MapFile succeeds, and both are zero when it fails.
    const uint8_t *data;
    uint32_t size;
    PlatformMapping mapping;
};

// The flag table is tested bit by bit, but NameOf matches whole values against the other tables.
struct NamedBit {
    uint32_t bit;
    const char *name;
};

static const NamedBit FLAG_NAMES[] = {
    {SFXF_TEMP_FOLDER, "temp-folder"}, {SFXF_FIXED_FOLDER, "fixed-folder"}, {SFXF_DELETE_TEMP, "delete-temp"},
    {SFXF_AUTO_START, "auto-start"}, {SFXF_SUMMARY, "summary"}, {SFXF_NO_DIALOG, "no-dialog"},
    {SFXF_OVERWRITE_ALL, "overwrite-all"}, {SFXF_EXIT_CODE_FROM_COMMAND, "exit-code-from-command"},
    {SFXF_CREATE_FOLDER, "create-folder"},
};

static const NamedBit BASE_NAMES[] = {
    {SFXB_CURRENT, "current"}, {SFXB_TEMP, "temp"}, {SFXB_WINDOWS, "windows"},
    {SFXB_SYSTEM, "system"}, {SFXB_REGISTRY, "registry"}, {SFXB_ENVIRONMENT, "env"},
};

static const NamedBit ROOT_NAMES[] = {
    {0x80000000u, "HKCR"}, {0x80000001u, "HKCU"}, {0x80000002u, "HKLM"}, {0x80000003u, "HKU"},
};

static const NamedBit PROMPT_NAMES[] = {
    {(uint32_t)SFXP_NONE, "none"}, {(uint32_t)SFXP_OK, "ok"}, {(uint32_t)SFXP_OK_CANCEL, "okcancel"},
    {(uint32_t)SFXP_YES_NO, "yesno"}, {(uint32_t)SFXP_AGREE, "agree"},
};

template <size_t N>
static const char *NameOf(const NamedBit (&table)[N], uint32_t value)
{
    // Linear search for an exact match. It returns null for an unlisted value, and each caller
    // puts its own fallback text in its place.
    for (size_t i = 0; i < N; i++)
        if (table[i].bit == value)
            return table[i].name;
    return 0;
}

// UTF-8 text as the terminal shows it.
static std::string ForTerminal(const std::string &text)
{
    return PlatformTerminalText(text);
}

static std::string Shown(const std::string &bytes, int codePage)
{
    // Decodes the stored bytes from their code page for display, then converts the result for the
    // terminal.
    return ForTerminal(DecodeForDisplay(bytes, codePage));
}

static std::string ShownUtf8(const std::string &text)
{
    return Shown(text, 65001);
}

// Which stub runs the distributable: the PE machine field tells them apart,
// and the manifest names the release (the version resource, if any, is the
// publisher's); the size tells builds of one release apart.
static void PrintStub(const MappedFile &file, uint32_t overlay)
{
    // The 32-bit field at offset 60 gives the PE header's offset. The bounds test covers the two
    // machine bytes read at pe + 4, and a header past the end gives machine 0, "unknown machine".
    uint32_t pe = LoadLe32(file.data + 60);
    uint16_t machine = (uint64_t)pe + 6 <= file.size ? LoadLe16(file.data + pe + 4) : 0;
    const char *kind = machine == 0x14C ? "32-bit (x86)" : machine == 0x8664 ? "64-bit (x86-64)" : "unknown machine";
    std::string release = StubReleaseVersion(file.data, overlay);
    release = release.empty() ? "release unknown" : "sfx " + release;
    PackPrint("stub: %s, %s, %u bytes (machine 0x%04X)\n", kind, release.c_str(), overlay, machine);
}

// Bytes in a unit a person reads at a glance.
static std::string HumanSize(uint64_t bytes)
{
    // Divides by 1024 at most three times, stopping at GB. For example, 5,000,000 bytes gives
    // 4882.8, then 4.77, so the output is "4.8 MB", with one decimal because it is under 10.
    static const char *const UNITS[] = {"KB", "MB", "GB"};
    char text[32];
    if (bytes < 1024) {
        snprintf(text, sizeof text, "%llu bytes", (unsigned long long)bytes);
        return text;
    }
    double value = (double)bytes;
    // The loop runs at least once, since bytes is 1024 or more here, so unit ends between 0 and 2.
    int unit = -1;
    // The cap keeps larger sizes in GB; 5 TiB prints as "5120 GB".
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        unit++;
    }
    snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, UNITS[unit]);
    return text;
}

static std::string HeaderText(const MappedFile &file, const uint8_t *header, uint32_t fieldOffset, int codePage)
{
    const char *text = GetHeaderText(file.data, file.size, header, fieldOffset);
    // GetHeaderText gives null for a text outside the file or without a terminator, and that shows
    // as empty.
    return text ? ForTerminal(DecodeText(text, codePage)) : "";
}

// Where the files go, as the user's Windows would name the place.
static std::string SummaryPlace(const MappedFile &file, const uint8_t *header, uint32_t flags, int codePage)
{
    std::string folder = HeaderText(file, header, SFXH_FOLDER, codePage);
    // A drive letter with a colon or a UNC "\\" prefix replaces the base entirely. For example,
    // "C:\Apps" stays "C:\Apps", while "Tools" with SFXB_TEMP becomes "%TEMP%\Tools".
    bool absolute = folder.size() >= 2 && (folder[1] == ':' || (folder[0] == '\\' && folder[1] == '\\'));
    std::string base;
    switch (flags & SFXF_BASE_MASK) {
    case SFXB_TEMP:
        base = "%TEMP%";
        break;
    case SFXB_WINDOWS:
        base = "%WINDIR%";
        break;
    case SFXB_SYSTEM:
        base = "%WINDIR%\\System32";
        break;
    case SFXB_ENVIRONMENT:
        base = "%" + HeaderText(file, header, SFXH_BASE_SOURCE, codePage) + "%";
        break;
    case SFXB_REGISTRY:
        base = "(a folder read from the registry)";
        break;
    // Covers SFXB_CURRENT and any unlisted base value, as PrintFlags also reports the stub falling
    // back to current.
    default:
        base = "the folder it is run from";
    }
    std::string place = absolute ? folder : folder.empty() ? base : base + "\\" + folder;
    // The temporary-folder wording wraps whatever place was worked out above.
    if (flags & SFXF_TEMP_FOLDER)
        place = "a new temporary folder in " + place;
    return place;
}

static const char *PromptSummary(int32_t kind)
{
    switch (kind) {
    case SFXP_NONE:
        return "";
    case SFXP_AGREE:
        return " after the user accepts an agreement";
    case SFXP_YES_NO:
    case SFXP_OK_CANCEL:
        return " after the user says yes to a question";
    case SFXP_OK:
        return " after a notice";
    default:
        // Unlisted non-negative kinds read as a plain message box, matching PrintPromptKind's
        // "box:" form. Negative ones are undefined.
        return kind >= 0 ? " after a message box" : " after an undefined prompt";
    }
}

// One plain sentence of what the distributable does when run, before the
// fields it is built from.
static void PrintSummary(const MappedFile &file, const uint8_t *header, const PackOptions &options)
{
    std::vector<EntryName> entries;
    ReadEntryNames(file.data, file.size, header, options, &entries);
    uint32_t files = 0;
    uint64_t total = 0;
    for (const EntryName &entry : entries) {
        // Folders are left out of the file count, but their stated sizes still add to the total.
        files += entry.isFolder ? 0 : 1;
        total += entry.size;
    }
    uint32_t flags = LoadLe32(header + SFXH_FLAGS);
    std::string line = "Extracts " + std::to_string(files) + (files == 1 ? " file (" : " files (") +
                       HumanSize(total) + ") into " + SummaryPlace(file, header, flags, options.codePage) +
                       PromptSummary((int32_t)LoadLe32(header + SFXH_PROMPT_KIND));
    // No-dialog wins over auto-start when both bits are set.
    line += flags & SFXF_NO_DIALOG ? ", without a dialog" : flags & SFXF_AUTO_START ? ", starting at once" : "";
    if (LoadLe16(header + SFXH_HAS_COMMAND)) {
        const char *command = (const char *)header + SFX_HEADER_FIXED;
        // The caller has run CheckSfxImage, so the fixed header lies inside the file. `room` runs
        // from the command text to the file's end, which bounds strnlen for an unterminated
        // command.
        size_t room = file.size - (header - file.data) - SFX_HEADER_FIXED;
        line += ", then runs " + ForTerminal(DecodeText(std::string(command, strnlen(command, room)), options.codePage));
        // Deleting the temporary folder implies waiting, so that wording takes precedence over a
        // plain wait.
        if ((flags & SFXF_TEMP_FOLDER) && (flags & SFXF_DELETE_TEMP))
            line += ", waits for it and deletes the folder";
        else if (flags & SFXF_EXIT_CODE_FROM_COMMAND)
            line += " and waits for it";
        if (flags & SFXF_EXIT_CODE_FROM_COMMAND)
            line += ", whose exit code becomes its own";
    }
    PackPrint("%s.\n", line.c_str());
}

static bool MapFile(const std::string &path, MappedFile *file)
{
    PlatformFileStatus info;
    std::string error;
    // The status is read first so that an empty file, or one of 4 GiB or more, is refused before
    // it is mapped. Each later check is chained through PackError's false return, so the first
    // failure prints and skips the rest.
    if (!PlatformGetStatus(path, true, &info, &error))
        return PackError("cannot open %s: %s", path.c_str(), error.c_str());
    // Sizes from 0xFFFFFFFF up are refused, so the size fits in the uint32_t field.
    bool ok = info.size < 0xFFFFFFFFu || PackError("%s is 4 GiB or larger, which the stub refuses", path.c_str());
    ok = ok && (info.size > 0 || PackError("%s is empty", path.c_str()));
    ok = ok && (PlatformMapFile(path, &file->mapping, &error) ||
                PackError("cannot map %s: %s", path.c_str(), error.c_str()));
    // The file may have changed since its status was read.
    if (ok && (file->mapping.size == 0 || file->mapping.size >= 0xFFFFFFFFu)) {
        // RunInspect returns without unmapping when MapFile fails, so this mapping must be
        // released here.
        PlatformUnmapFile(&file->mapping);
        ok = PackError("%s changed while it was read", path.c_str());
    }
    file->data = ok ? file->mapping.data : 0;
    file->size = ok ? (uint32_t)file->mapping.size : 0;
    return ok;
}

static void PrintText(const char *field, const MappedFile &file, const uint8_t *header, uint32_t fieldOffset,
                      int codePage)
{
    // The stored field is printed as a signed 16-bit value even when its text cannot be read.
    int16_t offset = (int16_t)LoadLe16(header + fieldOffset);
    const char *text = GetHeaderText(file.data, file.size, header, fieldOffset);
    if (text)
        PackPrint("%s: @%d \"%s\"\n", field, offset, Shown(text, codePage).c_str());
    else
        PackPrint("%s: @%d (outside the file or without a terminator)\n", field, offset);
}

static void PrintFlags(uint32_t flags)
{
    PackPrint("flags: 0x%08X", flags);
    for (const NamedBit &flag : FLAG_NAMES)
        if (flags & flag.bit)
            PackPrint(" %s", flag.name);
    PackPrint("\n");
    const char *base = NameOf(BASE_NAMES, flags & SFXF_BASE_MASK);
    PackPrint("base: 0x%04X %s\n", flags & SFXF_BASE_MASK, base ? base : "unknown (the stub uses current)");
}

static void PrintPromptKind(int32_t kind)
{
    const char *name = NameOf(PROMPT_NAMES, (uint32_t)kind);
    if (name)
        PackPrint("promptKind: 0x%08X %s\n", (uint32_t)kind, name);
    else if (kind >= 0)
        PackPrint("promptKind: 0x%08X box:0x%X\n", (uint32_t)kind, (uint32_t)kind);
    else
        PackPrint("promptKind: 0x%08X undefined\n", (uint32_t)kind);
}

// The registry block: root key, then sub-key and value name, each of which
// must end inside the file.
static void PrintRegistryBlock(const MappedFile &file, const uint8_t *header, int codePage)
{
    const char *block = GetHeaderText(file.data, file.size, header, SFXH_BASE_SOURCE);
    // When no block is found, `at` is set to file.size so the 4-byte root test below fails.
    uint64_t at = block ? (uint64_t)((const uint8_t *)block - file.data) : file.size;
    if (at + 4 > file.size) {
        PackPrint("registryRoot: (outside the file)\n");
        return;
    }
    PackPrint("baseSource: @%d (registry block)\n", (int16_t)LoadLe16(header + SFXH_BASE_SOURCE));
    uint32_t root = LoadLe32(file.data + at);
    const char *rootName = NameOf(ROOT_NAMES, root);
    PackPrint("registryRoot: 0x%08X %s\n", root, rootName ? rootName : "");
    at += 4;
    const char *fields[] = {"registryKey", "registryValue"};
    for (const char *field : fields) {
        // `at` never passes file.size here, because the root fitted and each string ended before
        // the end. The strnlen bound therefore stays non-negative.
        size_t length = strnlen((const char *)file.data + at, file.size - at);
        // A length that reaches the end means no NUL was found. For example, at 100 in a 110-byte
        // file with no NUL, length is 10 and 110 >= 110.
        if (at + length >= file.size) {
            PackPrint("%s: (without a terminator)\n", field);
            return;
        }
        PackPrint("%s: \"%s\"\n", field, Shown(std::string((const char *)file.data + at, length), codePage).c_str());
        // Skips the string and its NUL to reach the value name.
        at += length + 1;
    }
}

static void PrintHeader(const MappedFile &file, const uint8_t *header, const PackOptions &options)
{
    uint32_t flags = LoadLe32(header + SFXH_FLAGS);
    PackPrint("magic: 0x%08X\n", LoadLe32(header + SFXH_MAGIC));
    PackPrint("archiveOffset: %u\n", LoadLe32(header + SFXH_ARCHIVE_OFFSET));
    PrintFlags(flags);
    PackPrint("endRecordOffset: %u\n", LoadLe32(header + SFXH_END_RECORD_OFFSET));
    PackPrint("hasCommand: %u\n", LoadLe16(header + SFXH_HAS_COMMAND));
    size_t room = file.size - (header - file.data) - SFX_HEADER_FIXED;
    const char *command = (const char *)header + SFX_HEADER_FIXED;
    size_t length = strnlen(command, room);
    // A length below `room` means a NUL was found before the file's end.
    if (length < room)
        PackPrint("commandText: @48 \"%s\"\n", Shown(std::string(command, length), options.codePage).c_str());
    else
        PackPrint("commandText: @48 (without a terminator)\n");
    PrintText("description", file, header, SFXH_DESCRIPTION, options.codePage);
    PrintText("title", file, header, SFXH_TITLE, options.codePage);
    PrintText("folder", file, header, SFXH_FOLDER, options.codePage);
    PrintText("aboutText", file, header, SFXH_ABOUT_TEXT, options.codePage);
    PrintText("startButton", file, header, SFXH_START_BUTTON, options.codePage);
    // The base-source field holds a registry block only for the registry base; for every other
    // base it is a text.
    if ((flags & SFXF_BASE_MASK) == SFXB_REGISTRY)
        PrintRegistryBlock(file, header, options.codePage);
    else
        PrintText("baseSource", file, header, SFXH_BASE_SOURCE, options.codePage);
    PrintPromptKind((int32_t)LoadLe32(header + SFXH_PROMPT_KIND));
    PrintText("promptCaption", file, header, SFXH_PROMPT_CAPTION, options.codePage);
    PrintText("promptText", file, header, SFXH_PROMPT_TEXT, options.codePage);
}

static const char *MethodName(uint16_t method)
{
    // Any method other than these three is shown as "unsupported".
    return method == ZIP_METHOD_STORED     ? "stored"
           : method == ZIP_METHOD_DEFLATED ? "deflated"
           : method == ZIP_METHOD_LZMA     ? "lzma"
                                           : "unsupported";
}

// Walks the central headers as the stub will (the count, then any header
// that follows within the directory's stated size), listing each, names in
// the code page the stub reads them in (EntryCodePage).
static bool ListEntries(const MappedFile &file, const uint8_t *header, const PackOptions &options)
{
    ZipView zip;
    ZipInitView(&zip, file.data, file.size, header);
    uint64_t at = 0;
    uint32_t count = 0;
    // A failed first entry with a nonzero count is not returned here. The loop's first pass then
    // reports entry 1 of count as missing or damaged.
    int result = ZipFirstEntry(&zip, &at, &count);
    if (result != ZIPDIR_OK && count == 0)
        return PackError("the ZIP archive has no entries");
    PackPrint("  %-11s %10s %10s  %-9s  %-13s %s\n", "method", "size", "packed", "attribute", "local header", "name");
    for (uint32_t i = 0;; i++) {
        // The first pass uses the position ZipFirstEntry gave, and only later passes advance.
        if (i > 0)
            result = ZipNextEntry(&zip, &at);
        if (result != ZIPDIR_OK)
            return PackError("central directory entry %u of %u is missing or damaged (at file offset %llu)", i + 1,
                             count, (unsigned long long)at);
        ZipEntry entry;
        ZipReadEntry(&zip, at, &entry);
        if (at + ZIP_CENTRAL_SIZE + entry.nameLength > file.size)
            return PackError("the name of entry %u runs past the end of the file", i + 1);
        std::string name((const char *)file.data + at + ZIP_CENTRAL_SIZE, entry.nameLength);
        int codePage = EntryCodePage(entry.generalFlags, entry.hostSystem, options);
        PackPrint("  %-11s %10u %10u  0x%02X       at %-10u \"%s\"\n", MethodName(entry.method),
               entry.uncompressedSize, entry.compressedSize, entry.externalAttributes & 0xFFFF,
               entry.localHeaderOffset, Shown(name, codePage).c_str());
        // After `count` entries, the walk goes on only while another header follows. A directory
        // claiming 3 entries but holding 4 headers lists all 4, as the stub does and as
        // ReadEntryNames does.
        if (i + 1 >= count && !ZipHeaderFollows(&zip, at))
            return true;
    }
}

static bool CheckZip(const MappedFile &file, const uint8_t *header, const PackOptions &options)
{
    // Both offsets count from the header. CheckSfxImage has already found the end record within
    // the file before this runs.
    const uint8_t *end = header + LoadLe32(header + SFXH_ARCHIVE_OFFSET) + LoadLe32(header + SFXH_END_RECORD_OFFSET);
    if (LoadLe32(end) != ZIP_END_SIGNATURE)
        return PackError("no end of central directory record (PK\\5\\6) where endRecordOffset points");
    ZipView zip;
    ZipInitView(&zip, file.data, file.size, header);
    ZipDirectory directory;
    // The count is printed only when the directory reads; otherwise ListEntries reports where the
    // damage is.
    if (ZipReadDirectory(&zip, &directory) == ZIPDIR_OK)
        PackPrint("zip entries: %u\n", directory.entryCount);
    // The listing shows the entries; the check says whether the stub gets
    // every one of them out whole.
    return ListEntries(file, header, options) &&
           CheckArchive(file.data, file.size, header, options, options.input.c_str(), "");
}

// A signature added after packing (Authenticode, by signtool or osslsigncode)
// is a certificate table that the PE security directory points at by file
// offset.  It belongs after the archive, which the header still points at;
// a table that reaches back into the archive means the archive was changed.
static bool CheckSignature(const MappedFile &file, const uint8_t *header)
{
    CertificateTable table;
    if (!FindCertificateTable(file.data, file.size, header, &table)) {
        PackPrint("signature: none\n");
        return true;
    }
    PackPrint("signature: certificate table at %llu, %llu bytes, %s the archive\n", (unsigned long long)table.start,
           (unsigned long long)table.length, table.start < table.archiveEnd ? "inside" : "after");
    return CheckCertificateTable(table, file.size);
}

static const char *CheckMessage(int result)
{
    switch (result) {
    case SFXCHECK_NO_MZ:
        return "no EXE signature (MZ)";
    case SFXCHECK_NO_PE:
        return "no PE signature";
    case SFXCHECK_NO_MAGIC:
        return "no self-extractor header (SsSE) where the image ends";
    // Covers SFXCHECK_INCOMPLETE and any other code.
    default:
        return "incomplete: the header, the end record or one of the texts the stub reads lies beyond the file's end";
    }
}

int RunInspect(const PackOptions &options)
{
    // Zeroed so that data and size are defined even before MapFile runs.
    MappedFile file = {0, 0, PlatformMapping()};
    // Names are judged as a system with these code pages reads them.
    if (!CodePageSupported(options.codePage) || !CodePageSupported(options.oemCodePage) ||
        !PortNativeSetCodePages(options.oemCodePage, options.codePage)) {
        PackError("code page %d or %d is not known to the system", options.codePage, options.oemCodePage);
        return 1;
    }
    if (!MapFile(options.input, &file))
        return 1;
    uint32_t overlay = 0;
    int result = FindOverlayStart(file.data, file.size, &overlay);
    const uint8_t *header = 0;
    // The summary line comes first, and only when both the overlay and the full image check pass.
    // That check also sets `header`.
    if (result == SFXCHECK_OK && CheckSfxImage(file.data, file.size, file.size, &header) == SFXCHECK_OK)
        PrintSummary(file, header, options);
    PackPrint("file: %s (%u bytes)\n", options.input.c_str(), file.size);
    if (result == SFXCHECK_OK) {
        PrintStub(file, overlay);
        PrintStubResources(file.data, overlay, ShownUtf8);
        PackPrint("overlayStart: %u\n", overlay);
    }
    // Show what can be read even of a header that fails the check below.
    if (result == SFXCHECK_OK && (uint64_t)overlay + SFX_HEADER_FIXED <= file.size &&
        LoadLe32(file.data + overlay) == SFX_MAGIC)
        PrintHeader(file, file.data + overlay, options);
    // Rerun here so `result` holds the image check's verdict, replacing the overlay result.
    result = CheckSfxImage(file.data, file.size, file.size, &header);
    bool valid;
    if (result == SFXCHECK_OK)
        valid = CheckZip(file, header, options) && CheckSignature(file, header);
    else if (result == SFXCHECK_INCOMPLETE && overlay == file.size)
        valid = PackError("nothing is appended after the stub's image (it ends at %u)", overlay);
    else
        valid = PackError("%s", CheckMessage(result));
    // After unmapping, file.data is no longer readable, so every check must finish before this
    // point.
    PlatformUnmapFile(&file.mapping);
    if (valid)
        PackPrint("valid: yes\n");
    // The exit status is 0 when the file is valid and 1 otherwise.
    return valid ? 0 : 1;
}
