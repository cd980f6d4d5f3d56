// Signing in the pack step (see sign.h).  The command is the publisher's:
// osslsigncode, jsign, signtool through Wine, a cloud HSM's client.  It runs
// through the shell, so that it may be a pipeline (sign into a new file,
// then move it over the old one, as osslsigncode needs).
#include "sign.h"

#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "diag.h"
#include "util/bytes.h"
#include "zipcheck.h"

#include "platform.h"

#include <stdio.h>
#include <string.h>

enum {
    SECURITY_DIRECTORY = 4
};

bool FindCertificateTable(const uint8_t *image, uint32_t size, const uint8_t *header, CertificateTable *table)
{
    uint32_t pe = LoadLe32(image + 60);
    uint64_t optional = (uint64_t)pe + 24;
    bool plus = LoadLe16(image + optional) == 0x20B;
    uint64_t directory = optional + (plus ? 112 : 96) + 8 * SECURITY_DIRECTORY;
    uint32_t directories = LoadLe32(image + optional + (plus ? 108 : 92));
    if (directories <= SECURITY_DIRECTORY || !InBounds(directory, 8, size) || LoadLe32(image + directory + 4) == 0)
        return false;
    const uint8_t *end = header + LoadLe32(header + SFXH_ARCHIVE_OFFSET) + LoadLe32(header + SFXH_END_RECORD_OFFSET);
    table->start = LoadLe32(image + directory);
    table->length = LoadLe32(image + directory + 4);
    table->archiveEnd = (uint64_t)(end - image) + ZIP_END_SIZE + LoadLe16(end + 20);
    return true;
}

bool CheckCertificateTable(const CertificateTable &table, uint32_t size)
{
    if (table.start + table.length > size)
        return PackError("the certificate table runs past the end of the file");
    if (table.start < table.archiveEnd)
        return PackError("the certificate table starts at %llu, inside the archive (which ends at %llu)",
                         (unsigned long long)table.start, (unsigned long long)table.archiveEnd);
    return true;
}

static std::string CommandFor(const std::string &pattern, const std::string &path)
{
    std::string command;
    size_t at = 0, found;
    while ((found = pattern.find("{}", at)) != std::string::npos) {
        command += pattern.substr(at, found - at) + PlatformShellQuoted(path);
        at = found + 2;
    }
    return command + pattern.substr(at);
}

static bool RunCommand(const std::string &command)
{
    int status = 0;
    std::string problem;
    if (!PlatformRunCommand(command, &status, &problem))
        return PackError("--sign: %s: %s", problem.c_str(), command.c_str());
    if (status == 127)
        return PackError("--sign: the shell could not find the signing command's program: %s", command.c_str());
    if (status != 0)
        return PackError("--sign: the signing command ended with exit status %d: %s", status, command.c_str());
    return true;
}

static bool CheckSignedImage(const uint8_t *image, uint32_t size, const PackOptions &options, const std::string &path)
{
    const uint8_t *header = 0;
    if (CheckSfxImage(image, size, size, &header) != SFXCHECK_OK)
        return PackError("--sign: the signed file no longer passes the stub's header check; the signing command "
                         "changed the image or what follows it");
    if (!CheckArchive(image, size, header, options, path.c_str(), "; the signing command changed the archive"))
        return false;
    CertificateTable table;
    if (!FindCertificateTable(image, size, header, &table))
        return PackError("--sign: the signing command ended without an error, but the file carries no signature; "
                         "does the command write the signed file somewhere else?");
    return CheckCertificateTable(table, size);
}

bool SignOutput(const PackOptions &options, const std::string &path)
{
    if (!RunCommand(CommandFor(options.signCommand, path)))
        return false;
    PlatformMapping view;
    std::string error;
    if (!PlatformMapFile(path, &view, &error))
        return PackError("--sign: the signed file %s cannot be read: %s", path.c_str(), error.c_str());
    bool ok = view.size > 0 || PackError("--sign: the signing command left the file empty");
    ok = ok && (view.size <= 0xFFFFFFFFu ||
                PackError("--sign: the signed file is %llu bytes, 4 GiB or more, and Windows refuses to start it; "
                          "split the payload into two distributables", (unsigned long long)view.size));
    ok = ok && CheckSignedImage(view.data, (uint32_t)view.size, options, path);
    PlatformUnmapFile(&view);
    return ok;
}
