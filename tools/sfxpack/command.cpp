// The command's program against the archive's names (see command.h).  The
// program is looked for as the stub looks for it: the first token of the
// command, joined to the target folder unless it is absolute (a drive, a
// colon, or \\server), and, when its last component has no extension, tried
// with .com, .exe, .bat and .cmd in turn, then as named.  Names compare as
// Windows compares them, without regard to case (ASCII case here: enough
// for the names people type).
#include "command.h"

#include "diag.h"
#include "links.h"
#include "util/tokens.h"

#include <string.h>
#include <strings.h>

static const char *const PROGRAM_ENDINGS[] = {".com", ".exe", ".bat", ".cmd"};

// Programs every Windows keeps in its own folders, run by a bare name.
static const char *const SYSTEM_PROGRAMS[] = {
    "attrib", "cmd", "command", "control", "cscript", "explorer", "icacls", "msiexec", "mshta", "net", "netsh",
    "notepad", "powershell", "reg", "regedit", "regsvr32", "robocopy", "rundll32", "sc", "schtasks", "taskkill",
    "wscript", "xcopy",
};

static bool EndsWithProgramEnding(const std::string &name, std::string *stem)
{
    for (const char *ending : PROGRAM_ENDINGS) {
        size_t length = strlen(ending);
        if (name.size() > length && strcasecmp(name.c_str() + name.size() - length, ending) == 0) {
            *stem = name.substr(0, name.size() - length);
            return true;
        }
    }
    *stem = name;
    return false;
}

static bool IsSystemProgram(const std::string &name)
{
    std::string stem;
    EndsWithProgramEnding(name, &stem);
    for (const char *program : SYSTEM_PROGRAMS)
        if (strcasecmp(stem.c_str(), program) == 0)
            return true;
    return false;
}

static bool Holds(const std::vector<EntryName> &entries, const std::string &wanted)
{
    for (const EntryName &entry : entries) {
        if (entry.isFolder)
            continue;
        std::string name = entry.name;
        for (char &c : name)
            if (c == '/')
                c = '\\';
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0)
            return true;
    }
    return false;
}

void WarnIfCommandMissing(const PackOptions &options, const std::vector<EntryName> &entries)
{
    if (!options.hasCommand)
        return;
    char token[TOKEN_MAX + 1];
    const char *args;
    ParseToken(token, &args, options.command.c_str());
    std::string program = token;
    bool absolute = program.compare(0, 2, "\\\\") == 0 || program.find(':') != std::string::npos;
    bool bare = program.find_first_of("\\/") == std::string::npos;
    if (absolute || (bare && IsSystemProgram(program)))
        return;
    std::string path;
    if (!ResolveRelativePath(program, "\\/", '\\', &path)) {
        PackWarning("--command: \"%s\" lies outside the target folder, so the archive cannot provide it; the "
                    "command fails on every machine that lacks it there", program.c_str());
        return;
    }
    std::string last = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    bool hasExtension = last.find('.') != std::string::npos;
    if (Holds(entries, path))
        return;
    if (!hasExtension)
        for (const char *ending : PROGRAM_ENDINGS)
            if (Holds(entries, path + ending))
                return;
    PackWarning("--command: the archive holds no \"%s\"%s, which the stub will look for in the target folder "
                "after extracting; check the name, or give an absolute path for a program installed elsewhere",
                path.c_str(), hasExtension ? "" : " (nor with .com, .exe, .bat or .cmd)");
}
