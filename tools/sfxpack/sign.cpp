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

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The path in single quotes, each quote in it closed, escaped and reopened.
static std::string ShellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

static std::string CommandFor(const std::string &pattern, const std::string &path)
{
    std::string command;
    size_t at = 0, found;
    while ((found = pattern.find("{}", at)) != std::string::npos) {
        command += pattern.substr(at, found - at) + ShellQuoted(path);
        at = found + 2;
    }
    return command + pattern.substr(at);
}

static bool RunCommand(const std::string &command)
{
    fflush(stdout);
    fflush(stderr);
    int status = system(command.c_str());
    if (status == -1)
        return PackError("--sign: cannot run the signing command: %s", strerror(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return PackError("--sign: the shell could not find the signing command's program: %s", command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return PackError("--sign: the signing command ended with exit status %d: %s", WEXITSTATUS(status),
                         command.c_str());
    if (!WIFEXITED(status))
        return PackError("--sign: the signing command was ended by signal %d: %s", WTERMSIG(status), command.c_str());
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
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return PackError("--sign: the signed file %s cannot be read: %s", path.c_str(), strerror(errno));
    struct stat info;
    bool ok = fstat(fd, &info) == 0 || PackError("--sign: cannot read the signed file: %s", strerror(errno));
    ok = ok && (info.st_size > 0 || PackError("--sign: the signing command left the file empty"));
    ok = ok && (info.st_size <= 0xFFFFFFFFLL ||
                PackError("--sign: the signed file is %lld bytes, 4 GiB or more, and Windows refuses to start it; "
                          "split the payload into two distributables", (long long)info.st_size));
    void *view = ok ? mmap(0, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ok = ok && (view != MAP_FAILED || PackError("--sign: cannot map the signed file: %s", strerror(errno)));
    close(fd);
    if (!ok)
        return false;
    ok = CheckSignedImage((const uint8_t *)view, (uint32_t)info.st_size, options, path);
    munmap(view, (size_t)info.st_size);
    return ok;
}
