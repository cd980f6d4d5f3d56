// Entry names as the stub makes them (see namecheck.h).  The mapping is the
// core's: ZipAppendName as the stub builds the ANSI path, and, where it
// would take the wide calls, ZipAppendWideName; both name the same file, so
// the UTF-16 form is the one names are compared in.
#include "namecheck.h"

#include "util/paths.h"

#include "platform.h"

#include <string.h>

#include <vector>

static const char CHECK_TARGET_FOLDER[] = CHECK_TARGET_TEXT;

// Why the core refuses the name, or null.
static const char *AppendProblem(int result)
{
    switch (result) {
    case ZIPNAME_OK:
        return 0;
    case ZIPNAME_OUTSIDE:
        return "its name lies outside the file";
    case ZIPNAME_TOO_LONG:
        return "its name is too long: in a target folder such as " CHECK_TARGET_TEXT " the path passes the "
               "32,759 characters of a long path on Windows NT";
    case ZIPNAME_UNSAFE:
        return "the stub refuses its name: it would leave the target folder, names a device, or holds a colon or "
               "a zero byte";
    default:
        return "the stub refuses its name: it is marked as UTF-8 but is not valid UTF-8";
    }
}

// Characters Windows refuses in a name: the file could not be created.
static bool HoldsForbiddenCharacter(const std::u16string &name)
{
    for (char16_t unit : name)
        if (unit < 0x20 || (unit < 0x80 && strchr("*?\"<>|", (char)unit)))
            return true;
    return false;
}

// The name in UTF-16 after the target folder, as the NT family's wide calls
// create it; `path` receives the part below the folder.
static int AppendWideName(const ZipView *zip, const ZipEntry &entry, std::u16string *path)
{
    static std::vector<uint16_t> buffer(WIDE_PATH_SIZE);
    for (size_t i = 0; i < sizeof CHECK_TARGET_FOLDER; i++)
        buffer[i] = (uint8_t)CHECK_TARGET_FOLDER[i];
    int result = ZipAppendWideName(zip, &entry, buffer.data(), WIDE_PATH_SIZE);
    const uint16_t *start = buffer.data() + strlen(CHECK_TARGET_FOLDER);
    size_t length = 0;
    while (start[length])
        length++;
    path->assign(start, start + length);
    return result;
}

const char *NameProblem(const ZipView *zip, const ZipEntry &entry, bool folder, MappedName *mapped)
{
    char buffer[PATH_SIZE];
    char shown[ZIP_SHOWN_NAME_MAX + 1];
    strcpy(buffer, CHECK_TARGET_FOLDER);
    int result = ZipAppendName(zip, &entry, buffer, shown);
    mapped->needsWide = result == ZIPNAME_NEEDS_WIDE;
    if (result == ZIPNAME_OK || result == ZIPNAME_NEEDS_WIDE || result == ZIPNAME_TOO_LONG) {
        int wide = AppendWideName(zip, entry, &mapped->path);
        // An ANSI name that the stub creates as it stands is the name, also
        // where its wide build would differ.
        if (result != ZIPNAME_OK)
            result = wide;
        else if (wide != ZIPNAME_OK) {
            const char *name = buffer + strlen(CHECK_TARGET_FOLDER);
            mapped->path.assign(name, name + strlen(name));
        }
    }
    if (const char *problem = AppendProblem(result))
        return problem;
    if (mapped->path.empty() && !folder)
        return "its name is empty: the stub would open the target folder itself as the file";
    if (HoldsForbiddenCharacter(mapped->path))
        return "its name holds a character that Windows does not allow in names (* ? \" < > | or a control "
               "character), so the file cannot be created";
    return 0;
}

bool IsUnixLink(const ZipView *zip, const ZipEntry &entry)
{
    uint32_t type = (entry.externalAttributes >> 16) & ZIP_UNIX_TYPE_MASK;
    return entry.hostSystem == ZIP_HOST_UNIX && type == ZIP_UNIX_TYPE_LINK && ZipEntryKind(zip, &entry) == ZIPKIND_FILE;
}

// Shift-JIS: lead bytes 0x81-0x9F and 0xE0-0xFC, each followed by a trail
// byte 0x40-0x7E or 0x80-0xFC; 0xA1-0xDF are single-byte katakana.
bool SplitsShiftJis(const std::string &stored)
{
    bool split = false;
    for (size_t i = 0; i < stored.size(); i++) {
        uint8_t c = (uint8_t)stored[i];
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF))
            continue;
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (!lead || i + 1 == stored.size())
            return false;
        uint8_t trail = (uint8_t)stored[++i];
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            return false;
        split = split || trail == '\\';
    }
    return split;
}

// Windows compares names unit by unit after upper-casing each UTF-16 unit.
static std::u16string Folded(const std::u16string &name)
{
    std::u16string folded(name);
    for (char16_t &unit : folded)
        unit = PlatformUpperUnit(unit);
    return folded;
}

static std::string Other(const TreeName &other)
{
    return "entry " + std::to_string(other.index) + " \"" + other.shown + "\"";
}

static const char SAME_NAME[] = " (Windows compares names without regard to case)";

std::string AddToTree(NameTree *tree, const MappedName &name, bool folder, uint32_t index, const std::string &shown)
{
    std::u16string folded = Folded(name.path);
    if (folded.empty())
        return "";                   // the target folder itself
    TreeName self = {index, folder, false, shown};
    for (size_t at = folded.find(u'\\'); at != std::u16string::npos; at = folded.find(u'\\', at + 1)) {
        auto found = tree->names.find(folded.substr(0, at));
        if (found == tree->names.end())
            tree->names.emplace(folded.substr(0, at), TreeName{index, true, true, shown});
        else if (!found->second.folder)
            return "it needs a folder where " + Other(found->second) + " is a file" + SAME_NAME +
                   ": one of the two cannot be created and would be lost";
    }
    auto found = tree->names.find(folded);
    if (found == tree->names.end()) {
        tree->names.emplace(folded, self);
        return "";
    }
    TreeName &other = found->second;
    if (other.folder && folder)
        return "";
    if (!other.folder && !folder) {
        if (tree->allowDuplicates) {
            other = self;
            return "";
        }
        return "it names the same file as " + Other(other) + SAME_NAME + ": the user would be asked to overwrite "
               "one with the other, and one of them would be lost (--allow-duplicates lets a later entry replace "
               "an earlier one on purpose)";
    }
    if (folder)
        return "it is a folder where " + Other(other) + " is a file" + SAME_NAME +
               ": one of the two cannot be created and would be lost";
    return "it is a file where " + Other(other) + (other.implied ? " needs a folder" : " is a folder") + SAME_NAME +
           ": one of the two cannot be created and would be lost";
}
