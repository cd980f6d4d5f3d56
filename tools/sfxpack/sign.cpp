// Signing in the pack step (see sign.h).  The command is the publisher's:
// osslsigncode, jsign, signtool, a cloud HSM's client.  Its program is
// started directly, never through a shell: the output's name may come from
// a tag or a branch in CI, and as shell text "$(...)" or "a&b" in it would
// run.  A pipeline (sign into a new file, then move it over the old one, as
// osslsigncode needs) is the publisher's own script, which finds the path
// in SFXPACK_FILE.
#include "sign.h"

#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "diag.h"
#include "util/bytes.h"
#include "zipcheck.h"

#include "platform.h"

#include <stdio.h>
#include <string.h>

#include <vector>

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

static const char SIGN_PATH_VARIABLE[] = "SFXPACK_FILE";

// `word` with each {} replaced by `path`.
static std::string WithPath(const std::string &word, const std::string &path)
{
    std::string result;
    size_t at = 0, found;
    while ((found = word.find("{}", at)) != std::string::npos) {
        result += word.substr(at, found - at) + path;
        at = found + 2;
    }
    return result + word.substr(at);
}

// A cmd.exe that runs the program reads the path again, whatever its quotes.
static bool CheckInterpreter(const std::string &program, const char *interpreted, const std::string &path)
{
    size_t at = interpreted ? path.find_first_of(interpreted) : std::string::npos;
    if (at == std::string::npos)
        return true;
    return PackError("--sign: %s is a batch file, which Windows runs through cmd.exe, and cmd.exe acts on '%c' in "
                     "its arguments even within quotes, so the path %s cannot take the place of {}; let the batch "
                     "file read it from \"%%%s%%\" (in double quotes) and leave {} out, or choose an output name "
                     "without any of %s", program.c_str(), path[at], path.c_str(), SIGN_PATH_VARIABLE, interpreted);
}

static bool RunCommand(const std::string &command, const std::string &path)
{
    std::vector<std::string> words;
    std::string program, problem;
    const char *interpreted = 0;
    if (!PlatformSplitCommand(command, &words, &problem) ||
        !PlatformFindProgram(words[0], &program, &interpreted, &problem))
        return PackError("--sign \"%s\": %s", command.c_str(), problem.c_str());
    if (command.find("{}") != std::string::npos && !CheckInterpreter(program, interpreted, path))
        return false;
    for (std::string &word : words)
        word = WithPath(word, path);
    int status = 0;
    if (!PlatformRunProgram(program, words, SIGN_PATH_VARIABLE, path, &status, &problem))
        return PackError("--sign: %s: %s", problem.c_str(), command.c_str());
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
                         "does the command write the signed file somewhere else%s?",
                         options.signCommand.find("{}") == std::string::npos
                             ? ", or not read its path from SFXPACK_FILE (it holds no {})" : "");
    return CheckCertificateTable(table, size);
}

bool SignOutput(const PackOptions &options, const std::string &path)
{
    // A path that begins with a dash would read as an option.
    if (!RunCommand(options.signCommand, path[0] == '-' ? "./" + path : path))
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
