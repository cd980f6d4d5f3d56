// The publisher's icon, version information and execution level in the
// stub's image (see pe_stubedit.h).  The resources are read into a list,
// changed there and written back as a new resource section (pe_resources.h), so
// the dialogs, the cursor, the manifest and everything else stay as built.
#include "pe_stubedit.h"

#include "archive/sfxheader.h"
#include "diag.h"
#include "platform.h"
#include "pe_icon.h"
#include "pe_resources.h"
#include "pe_verinfo.h"
#include "streams.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

// The two execution levels ApplyRequireAdmin accepts in a manifest. It overwrites either with
// requireAdministrator and refuses any other value it finds rather than replacing it.
static const char LEVEL_AS_INVOKER[] = "asInvoker";
static const char LEVEL_ADMINISTRATOR[] = "requireAdministrator";

// Any one of the three options is enough. A version language given without version strings does
// not count, since ApplyVersion runs only when versionInfo is non-empty.
bool StubEditsWanted(const PackOptions &options)
{
    return !options.iconPath.empty() || !options.versionInfo.empty() || options.requireAdmin;
}

// Matches ordinal types only. A resource whose type is a name, even one spelled like a number,
// never counts as an icon, version or manifest here.
static bool IsType(const Resource &resource, uint16_t type)
{
    return resource.type.name.empty() && resource.type.id == type;
}

// The icon group Explorer shows is the first in the tree: the lowest
// ordinal, when there are no named ones.
static Resource *FirstIconGroup(std::vector<Resource> *resources)
{
    // Keeps the group whose name sorts lowest under CompareResourceKeys, so a named group beats
    // every ordinal one; with groups 5 and 2 the result is 2. The pointer points into the vector
    // and is valid only until the vector changes.
    Resource *first = 0;
    for (Resource &resource : *resources)
        if (IsType(resource, RES_TYPE_GROUP_ICON) && (!first || CompareResourceKeys(resource.name, first->name) < 0))
            first = &resource;
    return first;
}

// The group's images go with it; the publisher's get the ordinals after
// every image that stays.
static void ReplaceIconGroup(std::vector<Resource> *resources, const std::vector<IconImage> &images)
{
    // Ordinal 1 in the neutral language is the key only when the stub has no icon group. Otherwise
    // `added = *group` keeps the old group's type, name, language and code page.
    Resource *group = FirstIconGroup(resources);
    Resource added;
    added.type = ResourceId(RES_TYPE_GROUP_ICON);
    added.name = ResourceId(1);
    added.language = 0;
    added.codePage = 0;
    if (group) {
        added = *group;
        std::vector<IconGroupEntry> old;
        // The entries are read before the erase, because erasing invalidates `group` and the
        // entries name the icon ordinals to drop. The return value is not checked, so whatever
        // entries come back decide which icons go.
        ReadIconGroup(group->data.data(), group->data.size(), &old);
        // The pointer difference is the group's index in the vector.
        resources->erase(resources->begin() + (group - resources->data()));
        // Drops only the ordinal icons the old group lists. Named icons and icons that no entry
        // names stay in the list.
        resources->erase(std::remove_if(resources->begin(), resources->end(),
                                        [&old](const Resource &r) {
                                            return IsType(r, RES_TYPE_ICON) && r.name.name.empty() &&
                                                   std::any_of(old.begin(), old.end(), [&r](const IconGroupEntry &e) {
                                                       return e.iconId == r.name.id;
                                                   });
                                        }),
                         resources->end());
    }
    // New ordinals start one past the highest ordinal icon left. With icons 1, 2 and 7 remaining,
    // firstId becomes 8 and three new images get 8, 9 and 10. With no icons left it stays 1.
    uint16_t firstId = 1;
    for (const Resource &resource : *resources)
        if (IsType(resource, RES_TYPE_ICON) && resource.name.name.empty() && resource.name.id >= firstId)
            firstId = resource.name.id + 1;
    // The group's entries number the images from firstId upward, in the order the loop below adds
    // them, so entry i names icon firstId + i.
    added.data = BuildIconGroup(images, firstId);
    for (size_t i = 0; i < images.size(); i++) {
        Resource icon;
        icon.type = ResourceId(RES_TYPE_ICON);
        icon.name = ResourceId((uint16_t)(firstId + i));
        // Each image takes the group's language, which is the old group's language when one was
        // replaced.
        icon.language = added.language;
        icon.codePage = 0;
        icon.data = images[i].data;
        resources->push_back(icon);
    }
    resources->push_back(added);
}

static bool ApplyIcon(const std::string &path, std::vector<Resource> *resources)
{
    std::vector<uint8_t> file;
    std::string error;
    if (!ReadWholeFile(path, &file, &error))
        return PackError("--icon: cannot read %s: %s", path.c_str(), error.c_str());
    std::vector<IconImage> images;
    std::string problem;
    if (!ParseIconFile(file, &images, &problem))
        return PackError("--icon %s is not a valid icon file: %s", path.c_str(), problem.c_str());
    // Every check comes before ReplaceIconGroup, so an unreadable or refused .ico leaves the list
    // exactly as read.
    if (images.size() > 0x7FFF)
        return PackError("--icon %s holds more images than an icon group can list", path.c_str());
    ReplaceIconGroup(resources, images);
    return true;
}

// One value per key, the last one given winning: --version-info after the
// file's lines, a later option after an earlier one.
static std::vector<VersionString> LastOfEachKey(const std::vector<VersionString> &items)
{
    // Keeps an item only when no later item has the same key, so the survivors stay in input
    // order. For example, A=1, B=2, A=3 gives B=2, A=3. Keys are compared exactly as stored.
    std::vector<VersionString> result;
    for (size_t i = 0; i < items.size(); i++) {
        bool overridden = false;
        for (size_t j = i + 1; j < items.size(); j++)
            overridden = overridden || items[j].key == items[i].key;
        if (!overridden)
            result.push_back(items[i]);
    }
    return result;
}

static bool ApplyVersion(const PackOptions &options, std::vector<Resource> *resources)
{
    Resource version;
    std::string problem;
    // The block is built before anything is erased, so a refused version leaves the stub's version
    // resources in place. Then every RT_VERSION resource of any name or language goes, and one
    // with ordinal 1 in the chosen language replaces them.
    if (!BuildVersionInfo(LastOfEachKey(options.versionInfo), (uint16_t)options.versionLanguage, &version.data,
                          &problem))
        return PackError("--version-info: %s", problem.c_str());
    resources->erase(std::remove_if(resources->begin(), resources->end(),
                                    [](const Resource &r) { return IsType(r, RES_TYPE_VERSION); }),
                     resources->end());
    version.type = ResourceId(RES_TYPE_VERSION);
    version.name = ResourceId(1);
    version.language = (uint16_t)options.versionLanguage;
    version.codePage = 0;
    resources->push_back(version);
    return true;
}

// Where the manifest's level="..." value starts, or npos.
static size_t FindLevel(const std::string &manifest, size_t *length)
{
    // A plain text search, not XML parsing: the first requestedExecutionLevel, then the first
    // "level=" after it. "level=" has six characters, so the quote sits at at+6 and the value
    // starts at at+7. For a match at 100 with "asInvoker", the quote is at 106, the value at 107
    // and the length 9.
    size_t element = manifest.find("requestedExecutionLevel");
    size_t at = element == std::string::npos ? element : manifest.find("level=", element);
    if (at == std::string::npos || at + 7 > manifest.size())
        return std::string::npos;
    char quote = manifest[at + 6];
    size_t end = manifest.find(quote, at + 7);
    // The closing quote must be the same character as the opening one. Anything other than ' or "
    // right after the = means no value is found.
    if ((quote != '"' && quote != '\'') || end == std::string::npos)
        return std::string::npos;
    *length = end - (at + 7);
    return at + 7;
}

static bool ApplyRequireAdmin(std::vector<Resource> *resources)
{
    // Every ordinal manifest that has a level is changed, not only the first, and manifests
    // without one are skipped. An unknown level stops with an error even if earlier manifests were
    // already changed in the list. EditStub then returns before writing, so the stub keeps its old
    // manifest.
    bool changed = false;
    for (Resource &resource : *resources) {
        if (!IsType(resource, RES_TYPE_MANIFEST))
            continue;
        std::string manifest(resource.data.begin(), resource.data.end());
        size_t length, at = FindLevel(manifest, &length);
        if (at == std::string::npos)
            continue;
        std::string level = manifest.substr(at, length);
        if (level != LEVEL_AS_INVOKER && level != LEVEL_ADMINISTRATOR)
            return PackError("--require-admin: the stub's manifest asks for the execution level \"%s\", which "
                             "sfxpack does not change", level.c_str());
        // Replacing requireAdministrator with itself changes nothing. Replacing asInvoker changes
        // the manifest's length by the difference of the two names.
        manifest.replace(at, length, LEVEL_ADMINISTRATOR);
        resource.data.assign(manifest.begin(), manifest.end());
        changed = true;
    }
    // Succeeds only when at least one manifest was changed; otherwise the result of PackError is
    // returned.
    return changed || PackError("--require-admin: the stub has no manifest with an execution level to change");
}

bool EditStub(const PackOptions &options, std::vector<uint8_t> *stub)
{
    // The order is: read the whole list once, apply the requested edits to it in memory, then
    // write it back once. Every failure returns before WriteResources, so *stub changes only when
    // the rewrite succeeds.
    std::vector<Resource> resources;
    std::string problem;
    if (!ReadResources(stub->data(), stub->size(), &resources, &problem))
        return PackError("cannot read the stub's resources: %s", problem.c_str());
    if (!options.iconPath.empty() && !ApplyIcon(options.iconPath, &resources))
        return false;
    if (!options.versionInfo.empty() && !ApplyVersion(options, &resources))
        return false;
    if (options.requireAdmin && !ApplyRequireAdmin(&resources))
        return false;
    if (!WriteResources(stub, resources, &problem))
        return PackError("cannot rewrite the stub's resources: %s", problem.c_str());
    return true;
}

// ---- elevation --------------------------------------------------------------

static bool Contains(const std::string &text, const char *part)
{
    // Lowers ASCII letters only, so `part` must be given in lower case. It may match anywhere in
    // the text.
    std::string lower = text;
    for (char &c : lower)
        c = (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find(part) != std::string::npos;
}

// Which protected folder the files go below, or null.
static const char *ProtectedBase(const PackOptions &options)
{
    static const char PROGRAM_FILES[] = "Program Files", WINDOWS[] = "the Windows folder";
    const std::string &folder = options.folder;
    // Handles paths of the form X:\... . "\program files" anywhere below the drive root matches,
    // which includes "Program Files (x86)". "\windows" matches only as the whole first component:
    // size 10 is exactly "C:\Windows", so "C:\windows\x" matches but "C:\WindowsApps" does not.
    if (folder.size() > 3 && folder[1] == ':' && folder[2] == '\\') {
        if (Contains(folder.substr(2), "\\program files"))
            return PROGRAM_FILES;
        if (strncasecmp(folder.c_str() + 2, "\\windows", 8) == 0 && (folder.size() == 10 || folder[10] == '\\'))
            return WINDOWS;
    }
    // Any other absolute path, starting with a drive letter or a backslash, is treated as not
    // protected. Only relative folders go on to the base that the flags choose.
    if (folder.size() > 1 && (folder[1] == ':' || folder[0] == '\\'))
        return 0;
    // The Windows and system bases are always protected. A registry value or an environment
    // variable is judged by its name, matched case-insensitively: substrings for programfiles,
    // commonfiles and w6432, whole names for windir and SystemRoot.
    switch (options.flags & SFXF_BASE_MASK) {
    case SFXB_WINDOWS:
    case SFXB_SYSTEM:
        return WINDOWS;
    case SFXB_REGISTRY:
        return Contains(options.registryValue, "programfiles") || Contains(options.registryValue, "commonfiles") ||
                       Contains(options.registryValue, "w6432")
                   ? PROGRAM_FILES
                   : 0;
    case SFXB_ENVIRONMENT:
        if (Contains(options.environmentName, "programfiles") || Contains(options.environmentName, "programw6432"))
            return PROGRAM_FILES;
        return strcasecmp(options.environmentName.c_str(), "windir") == 0 ||
                       strcasecmp(options.environmentName.c_str(), "SystemRoot") == 0
                   ? WINDOWS
                   : 0;
    default:
        return 0;
    }
}

void WarnIfElevationNeeded(const PackOptions &options)
{
    const char *base = ProtectedBase(options);
    // Only a warning; packing goes on either way.
    if (base && !options.requireAdmin)
        PackWarning("the files go below %s, where only an administrator may write: on Windows with UAC a "
                    "double-clicked distributable meets an access-denied report there; --require-admin makes "
                    "Windows ask for elevation first", base);
}

// ---- inspecting -------------------------------------------------------------

static void PrintIcon(const std::vector<Resource> &resources)
{
    // FirstIconGroup takes a mutable list, so it is given a copy. The pointer it returns stays
    // valid while the copy lives.
    std::vector<Resource> copy = resources;
    Resource *group = FirstIconGroup(&copy);
    std::vector<IconGroupEntry> entries;
    if (!group || !ReadIconGroup(group->data.data(), group->data.size(), &entries)) {
        PackPrint("icon: %s\n", group ? "(a damaged icon group)" : "none");
        return;
    }
    std::string line;
    for (const IconGroupEntry &entry : entries) {
        // Tests the image the entry names for PNG. If several ordinal icons share that id, the
        // last one decides, and a missing icon counts as not PNG.
        bool png = false;
        for (const Resource &r : resources)
            if (IsType(r, RES_TYPE_ICON) && r.name.name.empty() && r.name.id == entry.iconId)
                png = IsPngImage(r.data.data(), r.data.size());
        char text[64];
        snprintf(text, sizeof text, "%s%ux%u %u-bit%s", line.empty() ? "" : ", ", entry.width, entry.height,
                 entry.bitCount, png ? " PNG" : "");
        line += text;
    }
    PackPrint("icon: %zu images: %s\n", entries.size(), line.c_str());
}

static void PrintVersion(const std::vector<Resource> &resources, std::string (*shown)(const std::string &))
{
    // Only the first version resource in list order is printed, and a damaged one ends the
    // printing. The fixed-version line appears only when the signature was found. Strings pass
    // through `shown` because they come from the image.
    for (const Resource &resource : resources) {
        VersionSummary summary;
        if (!IsType(resource, RES_TYPE_VERSION))
            continue;
        if (!ReadVersionInfo(resource.data.data(), resource.data.size(), &summary)) {
            PackPrint("version: (damaged)\n");
            return;
        }
        if (summary.hasFixed)
            PackPrint("version: file %u.%u.%u.%u, product %u.%u.%u.%u, strings %s\n", summary.fileVersion[0],
                   summary.fileVersion[1], summary.fileVersion[2], summary.fileVersion[3], summary.productVersion[0],
                   summary.productVersion[1], summary.productVersion[2], summary.productVersion[3],
                   summary.table.c_str());
        for (const VersionString &item : summary.strings)
            PackPrint("version %s: \"%s\"\n", shown(item.key).c_str(), shown(item.value).c_str());
        return;
    }
    PackPrint("version: none\n");
}

// The manifest's own assembly identity (the first; the Common Controls'
// one follows inside <dependency>), when it names this project's stub.
static std::string ReleaseInManifest(const std::string &manifest)
{
    // A text search: the first "<assemblyIdentity" up to its first '>', which must contain
    // name="SfxStub" and a version attribute. Both attributes are matched with a leading space and
    // double quotes only.
    size_t start = manifest.find("<assemblyIdentity");
    size_t end = start == std::string::npos ? start : manifest.find('>', start);
    if (end == std::string::npos)
        return "";
    std::string element = manifest.substr(start, end - start);
    size_t at = element.find(" version=\"");
    if (element.find(" name=\"SfxStub\"") == std::string::npos || at == std::string::npos)
        return "";
    at += 10;
    size_t close = element.find('"', at);
    std::string version = element.substr(at, close == std::string::npos ? 0 : close - at);
    if (version.empty() || version.size() > 23 || version.find_first_not_of("0123456789.") != std::string::npos)
        return "";
    // The fourth part is always 0: the release's version has three.
    if (std::count(version.begin(), version.end(), '.') == 3 && version.compare(version.size() - 2, 2, ".0") == 0)
        version.erase(version.size() - 2);
    return version;
}

// Only the first ordinal manifest is examined. Damaged resources give the same empty result as a
// stub without the identity.
std::string StubReleaseVersion(const uint8_t *image, uint32_t size)
{
    std::vector<Resource> resources;
    std::string problem;
    if (!ReadResources(image, size, &resources, &problem))
        return "";
    for (const Resource &resource : resources)
        if (IsType(resource, RES_TYPE_MANIFEST))
            return ReleaseInManifest(std::string(resource.data.begin(), resource.data.end()));
    return "";
}

// Prints the icon, then the version, then the execution level of the first manifest that has one.
// Nothing is printed for the level when no manifest has it.
void PrintStubResources(const uint8_t *image, uint32_t size, std::string (*shown)(const std::string &utf8))
{
    std::vector<Resource> resources;
    std::string problem;
    if (!ReadResources(image, size, &resources, &problem)) {
        PackPrint("resources: damaged: %s\n", problem.c_str());
        return;
    }
    PrintIcon(resources);
    PrintVersion(resources, shown);
    for (const Resource &resource : resources) {
        std::string manifest(resource.data.begin(), resource.data.end());
        size_t length, at = IsType(resource, RES_TYPE_MANIFEST) ? FindLevel(manifest, &length) : std::string::npos;
        if (at != std::string::npos) {
            PackPrint("executionLevel: %s\n", shown(manifest.substr(at, length)).c_str());
            return;
        }
    }
}
