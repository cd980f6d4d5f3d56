// Making a distributable (see pack.h).  Everything that can be refused (texts,
// stub, input, header size) is settled before the output is opened, and the
// output is written under a temporary name and renamed only when complete, so
// a failed run never leaves a half-written or stale-looking distributable.
#include "pack.h"

#include "archive/sfxheader.h"
#include "port/native/port_native.h"
#include "repack.h"
#include "sign.h"
#include "pe_stubedit.h"
#include "zipcheck.h"
#include "codepage.h"
#include "command.h"
#include "entries.h"
#include "diag.h"
#include "foldertree.h"
#include "header.h"
#include "streams.h"
#include "zipinput.h"
#include "zipwriter.h"
#include "lzmaencoder.h"
#include "platform.h"

#include <errno.h>
#include <string.h>

#include <vector>

// Room kept for a signature added after packing (by --sign or later): a
// certificate chain with a time stamp takes about 10 KB, two nested
// signatures twice that.
static const uint64_t SIGNATURE_ROOM = 64 * 1024;

// What goes after the header: a folder to zip, a ZIP file to copy or a ZIP
// file to repack.
struct PackInput {
    bool isFolder;
    bool repack;                     // a ZIP file rewritten through libarchive
    std::vector<FolderItem> items;   // folder: its entries
    ZipFileInfo zip;                 // ZIP file copied: its size and end record
};

// One option's UTF-8 text in the code page, with CR LF line breaks.
static bool ConvertText(const char *option, const std::string &text, int codePage, std::string *stored)
{
    if (text.find('\0') != std::string::npos)
        return PackError("%s: the text holds a zero byte, which would end it early", option);
    std::string problem;
    if (!EncodeText(WithCrLf(text), codePage, stored, &problem))
        return PackError("%s: code page %d cannot hold %s", option, codePage, problem.c_str());
    return true;
}

static bool ConvertBaseSource(const PackOptions &options, std::string *stored)
{
    uint32_t base = options.flags & SFXF_BASE_MASK;
    if (base == SFXB_ENVIRONMENT)
        return ConvertText("--base env:", options.environmentName, options.codePage, stored);
    if (base != SFXB_REGISTRY)
        return true;
    std::string key, value;
    if (!ConvertText("--base registry: key", options.registryKey, options.codePage, &key) ||
        !ConvertText("--base registry: value", options.registryValue, options.codePage, &value))
        return false;
    *stored = RegistryBlock(options.registryRoot, key, value);
    return true;
}

static bool BuildContent(const PackOptions &options, HeaderContent *content)
{
    content->flags = options.flags;
    content->hasCommand = options.hasCommand ? 1 : 0;
    content->promptKind = options.promptKind;
    content->endRecordOffset = 0;
    struct {
        const char *option;
        const std::string *text;
        std::string *stored;
    } texts[] = {
        {"--command", &options.command, &content->command},
        {"--description", &options.description, &content->description},
        {"--title", &options.title, &content->title},
        {"--folder", &options.folder, &content->folder},
        {"--about", &options.aboutText, &content->aboutText},
        {"--start-button", &options.startButton, &content->startButton},
        {"--prompt-caption", &options.promptCaption, &content->promptCaption},
        {"--prompt-text", &options.promptText, &content->promptText},
    };
    bool ok = true;
    for (auto &text : texts)
        ok = ConvertText(text.option, *text.text, options.codePage, text.stored) && ok;
    return ConvertBaseSource(options, &content->baseSource) && ok;
}

// The default stub: beside the sfxpack binary that runs (the build's dist/,
// an unpacked release), else in ../share/sfx from its folder (an installed
// bin/sfxpack).  Where neither holds it, the first place is named in the
// error.
static std::string DefaultStubPath(const PackOptions &options, const char *argv0)
{
    std::string binary = PlatformSelfPath(argv0);
    size_t slash = PlatformLastSeparator(binary);
    std::string folder = slash == std::string::npos ? "." : binary.substr(0, slash);
    std::string name = options.arch == 64 ? "sfxstub64.exe" : "sfxstub32.exe";
    std::string installed = folder + "/../share/sfx/" + name;
    PlatformFileStatus status;
    std::string error;
    bool beside = PlatformGetStatus(folder + "/" + name, true, &status, &error);
    return !beside && PlatformGetStatus(installed, true, &status, &error) ? installed : folder + "/" + name;
}

// The stub must end where its image ends: the stub finds the header at the
// computed overlay start, so any byte after it would be taken for the header.
static bool ReadStub(const std::string &path, std::vector<uint8_t> *stub)
{
    std::string error;
    if (!ReadWholeFile(path, stub, &error))
        return PackError("cannot read the stub %s: %s (give one with --stub PATH)", path.c_str(), error.c_str());
    if (stub->size() >= 0xFFFFFFFFu)
        return PackError("the stub %s is far too large", path.c_str());
    uint32_t overlay = 0;
    switch (FindOverlayStart(stub->data(), (uint32_t)stub->size(), &overlay)) {
    case SFXCHECK_OK:
        break;
    case SFXCHECK_NO_MZ:
        return PackError("the stub %s is not an executable: no MZ signature", path.c_str());
    case SFXCHECK_NO_PE:
        return PackError("the stub %s is not a PE executable: no PE signature", path.c_str());
    default:
        return PackError("the stub %s is cut off inside its PE headers", path.c_str());
    }
    if (overlay < stub->size())
        return PackError("the stub %s has %zu bytes after its image (which ends at %u); "
                         "is it already a distributable? Use the bare stub",
                         path.c_str(), stub->size() - overlay, overlay);
    if (overlay > stub->size())
        return PackError("the stub %s is %zu bytes, but its headers and sections add up to %u; "
                         "it is cut off, or its sections do not follow each other without gaps",
                         path.c_str(), stub->size(), overlay);
    return true;
}

static bool ReadInput(const PackOptions &options, PackInput *input)
{
    PlatformFileStatus info;
    std::string error;
    if (!PlatformGetStatus(options.input, true, &info, &error))
        return PackError("cannot read %s: %s", options.input.c_str(), error.c_str());
    input->isFolder = info.isFolder;
    input->repack = options.repack;
    if (input->isFolder && options.repack)
        return PackError("--repack rewrites a .zip file; %s is a folder, which is zipped anyway",
                         options.input.c_str());
    if (input->isFolder)
        return CollectFolder(options.input, options.oemCodePage, options.codePage, options.followLinks, &input->items);
    if (!info.isFile)
        return PackError("%s is neither a folder nor a .zip file", options.input.c_str());
    return options.repack || ReadZipInput(options.input, &input->zip);
}

// Windows refuses to start an executable of 4 GiB or more ("not a valid
// application"), on 32- and 64-bit systems alike, and a signature still
// has to fit.
static bool CheckSize(uint64_t total)
{
    if (total + SIGNATURE_ROOM <= 0xFFFFFFFFu)
        return true;
    return PackError("the distributable would be %llu bytes; with room for a signature (64 KiB) that is 4 GiB or "
                     "more, and Windows refuses to start an executable that large (\"not a valid application\"); "
                     "split the payload into two distributables", (unsigned long long)total);
}

// Stub, header and archive into the open file; patches the end record's
// offset into the header once a zipped folder's length is known.
static bool WriteDistributable(FILE *out, const std::vector<uint8_t> &stub, const std::vector<uint8_t> &header,
                               const PackOptions &options, const PackInput &input, ZipSummary *summary)
{
    if (!WriteAll(out, stub.data(), stub.size()) || !WriteAll(out, header.data(), header.size()))
        return false;
    if (input.isFolder || input.repack) {
        uint8_t offset[4];
        if (input.isFolder ? !WriteFolderZip(out, input.items, ZipCompressionOf(options), summary)
                           : !RepackZip(out, options.input, options.output, options, summary))
            return false;
        StoreLe32(offset, summary->endRecordOffset);
        if (!SeekTo(out, stub.size() + SFXH_END_RECORD_OFFSET) || !WriteAll(out, offset, sizeof offset))
            return false;
    } else {
        if (!CopyFileTo(out, options.input, &summary->size, 0))
            return false;
        if (summary->size != input.zip.size)
            return PackError("%s changed while it was copied", options.input.c_str());
        summary->entryCount = input.zip.entryCount;
        summary->endRecordOffset = input.zip.endRecordOffset;
    }
    return CheckSize(stub.size() + header.size() + summary->size);
}

// Reads the written file back as the stub will and refuses what it would not
// extract in full (unless --no-check).  A ZIP copied as it came may be fixed
// by --repack.  The names read back are the ones the command is looked up in.
static bool VerifyOutput(FILE *out, const std::string &path, const PackOptions &options, const PackInput &input)
{
    if (fflush(out) != 0)
        return PackError("cannot write the output file: %s", strerror(errno));
    PlatformMapping view;
    std::string error;
    if (!PlatformMapFile(path, &view, &error))
        return PackError("cannot read the output file back: %s", error.c_str());
    const uint8_t *header = 0;
    const uint8_t *image = view.data;
    uint32_t size = (uint32_t)view.size;
    bool ok = CheckSfxImage(image, size, size, &header) == SFXCHECK_OK ||
              options.noCheck || PackError("the written distributable does not pass the stub's header check");
    const char *hint = input.isFolder || input.repack ? "" : "; sfxpack --repack rewrites the ZIP into a form the stub extracts";
    ok = ok && (options.noCheck || CheckArchive(image, size, header, options, options.input.c_str(), hint));
    if (ok && header) {
        std::vector<EntryName> entries;
        ReadEntryNames(image, size, header, options, &entries);
        WarnIfCommandMissing(options, entries);
    }
    PlatformUnmapFile(&view);
    return ok;
}

// The output's extension (".exe"), which the temporary file keeps: some
// signing tools choose what to sign by the name.
static std::string Extension(const std::string &path)
{
    size_t dot = path.rfind('.'), slash = PlatformLastSeparator(path);
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot > 8)
        return "";
    return path.substr(dot);
}

static bool WriteOutput(const std::string &path, const std::vector<uint8_t> &stub, const std::vector<uint8_t> &header,
                        const PackOptions &options, const PackInput &input, ZipSummary *summary)
{
    std::string suffix = Extension(path);
    std::string temporary, error;
    FILE *out = PlatformCreateTemporary(path + ".tmp-", suffix, &temporary, &error);
    if (!out)
        return PackError("cannot create a file beside %s: %s", path.c_str(), error.c_str());
    bool ok = WriteDistributable(out, stub, header, options, input, summary);
    ok = ok && VerifyOutput(out, temporary, options, input);
    if (fclose(out) != 0 && ok)
        ok = PackError("cannot write %s: %s", temporary.c_str(), strerror(errno));
    ok = ok && (PlatformMakeExecutable(temporary, &error) ||
                PackError("cannot make the output executable: %s", error.c_str()));
    if (ok && !options.signCommand.empty())
        ok = SignOutput(options, temporary) &&
             (PlatformMakeExecutable(temporary, &error) ||
              PackError("cannot make the signed output executable: %s", error.c_str()));
    ok = ok && (PlatformReplaceFile(temporary, path, &error) ||
                PackError("cannot rename %s to %s: %s", temporary.c_str(), path.c_str(), error.c_str()));
    if (!ok)
        PlatformRemoveFile(temporary);
    return ok;
}

// Said before any work is done, in plain words rather than as the failure
// to create the temporary file beside the output.
static bool CheckOutputFolder(const std::string &output)
{
    std::string folder = PlatformFolderOf(output);
    if (folder.empty())
        return true;
    PlatformFileStatus info;
    std::string error;
    bool missing = false;
    if (!PlatformGetStatus(folder, true, &info, &error, &missing))
        return missing ? PackError("the output folder %s does not exist; create it first", folder.c_str())
                       : PackError("cannot reach the output folder %s: %s", folder.c_str(), error.c_str());
    if (!info.isFolder)
        return PackError("the output folder %s is not a folder", folder.c_str());
    return true;
}

// The output must be none of the files the run reads, or the publisher's
// input would be replaced by the distributable without a word.  Files are
// compared as the system knows them, so that "./in.zip", another spelling
// of the name or a hard link count as the same file.
static bool CheckOutputIsNoInput(const PackOptions &options, const std::string &stubPath, const PackInput &input)
{
    PlatformFileId output, other;
    if (!PlatformFileIdentity(options.output, &output))
        return true;
    const struct {
        const std::string *path;
        const char *what;
    } READ[] = {
        {&options.input, "the input"}, {&stubPath, "the stub"}, {&options.iconPath, "the --icon file"},
        {&options.aboutFile, "the --about-file"}, {&options.promptFile, "the --prompt-file"},
        {&options.versionInfoFile, "the --version-info-file"},
    };
    for (const auto &read : READ)
        if (!read.path->empty() && PlatformFileIdentity(*read.path, &other) && other.volume == output.volume &&
            other.file == output.file)
            return PackError("the output %s is %s %s itself, which the distributable would replace; name another "
                             "output", options.output.c_str(), read.what, read.path->c_str());
    for (const FolderItem &item : input.items)
        if (!item.isFolder && PlatformFileIdentity(item.path, &other) && other.volume == output.volume &&
            other.file == output.file)
            return PackError("the output %s is %s in the folder being packed, which the distributable would "
                             "replace; name another output", options.output.c_str(), item.path.c_str());
    return true;
}

int RunPack(const PackOptions &options, const char *argv0)
{
    if (!CheckOutputFolder(options.output))
        return PACK_EXIT_REFUSED;
    // Names are judged as a system with these code pages reads them.
    if (!CodePageSupported(options.codePage) || !CodePageSupported(options.oemCodePage) ||
        !PortNativeSetCodePages(options.oemCodePage, options.codePage)) {
        PackError("code page %d or %d is not known to the system", options.codePage, options.oemCodePage);
        return PACK_EXIT_REFUSED;
    }
    if (options.method == PACK_METHOD_LZMA && !LzmaEncoderBuiltIn()) {
        PackError("%s", LZMA_MISSING_MESSAGE);
        return PACK_EXIT_REFUSED;
    }
    HeaderContent content;
    std::vector<uint8_t> stub, header;
    PackInput input;
    std::string stubPath = options.stubPath.empty() ? DefaultStubPath(options, argv0) : options.stubPath;
    WarnIfElevationNeeded(options);
    if (!BuildContent(options, &content) || !ReadStub(stubPath, &stub) || !ReadInput(options, &input) ||
        !CheckOutputIsNoInput(options, stubPath, input))
        return PACK_EXIT_REFUSED;
    if (StubEditsWanted(options) && !EditStub(options, &stub))
        return PACK_EXIT_REFUSED;
    if (!input.isFolder)
        content.endRecordOffset = input.zip.endRecordOffset;
    ZipSummary summary;
    if (!BuildHeader(content, &header))
        return PACK_EXIT_REFUSED;
    // A ZIP copied as it is has its size now: refused before anything is written.
    if (!input.isFolder && !input.repack && !CheckSize(stub.size() + header.size() + input.zip.size))
        return PACK_EXIT_REFUSED;
    if (!WriteOutput(options.output, stub, header, options, input, &summary))
        return PACK_EXIT_REFUSED;
    PackPrint("sfxpack: wrote %s: stub %zu bytes, header %zu bytes, ZIP archive %llu bytes with %u entries\n",
           options.output.c_str(), stub.size(), header.size(), (unsigned long long)summary.size, summary.entryCount);
    return PACK_EXIT_OK;
}
