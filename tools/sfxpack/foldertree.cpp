// Walks the input folder (see foldertree.h).  Names are checked here, before
// anything is written, so a bad name fails the run early and every bad name
// is listed at once rather than one per attempt.
#include "foldertree.h"

#include "codepage.h"
#include "diag.h"
#include "platform.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

// Windows keeps these names for devices, with or without an extension.
static const char *const DEVICE_NAMES[] = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Why Windows cannot hold this one path component, or null when it can.
static const char *WindowsNameProblem(const std::string &component)
{
    for (unsigned char c : component) {
        if (c < 0x20)
            return "a control character";
        if (strchr("\\:*?\"<>|", c))
            return "a character that Windows does not allow in names (\\ : * ? \" < > |)";
    }
    char last = component.back();
    if (last == '.' || last == ' ')
        return "a dot or blank at its end, which Windows drops";
    std::string stem = component.substr(0, component.find('.'));
    for (const char *device : DEVICE_NAMES)
        if (strcasecmp(stem.c_str(), device) == 0)
            return "the name of a Windows device";
    return 0;
}

// Bytes past ASCII as \xNN, for a name that is not text.
static std::string EscapeBytes(const std::string &name)
{
    std::string shown;
    for (unsigned char c : name) {
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += c < 0x80 ? std::string(1, (char)c) : std::string(escaped);
    }
    return shown;
}

// Each component is converted on its own, so that a bad folder name is
// reported once and not again for everything inside it.  A name that the
// code pages cannot hold is stored as UTF-8 with bit 11, its whole path
// with it, as today's tools store it: the NT family creates it through the
// wide calls; Windows 95, 98 and Me refuse it, which the check of the
// written distributable points out.
static bool ConvertName(const std::string &component, const FolderItem *parent, int oemCodePage, int ansiCodePage,
                        FolderItem *item)
{
    const char *problem = WindowsNameProblem(component);
    if (problem)
        return PackError("cannot pack \"%s\": the name holds %s", item->name.c_str(), problem);
    std::string ansi, oem, where;
    bool fits = !(parent && parent->utf8Name) && EncodeText(component, ansiCodePage, &ansi, &where) &&
                EncodeText(component, oemCodePage, &oem, &where);
    if (fits) {
        item->storedName = (parent ? parent->storedName : "") + oem + (item->isFolder ? "/" : "");
        return true;
    }
    if (!IsUtf8Text(component))
        return PackError("cannot pack \"%s\": the name is not UTF-8 text, so it has no Windows name",
                         EscapeBytes(item->name).c_str());
    item->utf8Name = true;
    item->storedName = item->name;
    return true;
}

static bool ListNames(const std::string &folder, std::vector<std::string> *names)
{
    std::string error;
    if (!PlatformListFolder(folder, names, &error))
        return PackError("cannot read the folder %s: %s", folder.c_str(), error.c_str());
    std::sort(names->begin(), names->end());
    return true;
}

// What the walk keeps for the whole tree: the code pages names are stored
// in, and the packed folder as the system names it with its links resolved.
struct FolderWalk {
    int oemCodePage, ansiCodePage;
    bool followLinks;                // a file outside the folder may be packed too
    std::string root;
};

// The item's status, following a link to a file but not to a folder, which
// could lead out of the tree or round in a circle.  A junction counts as a
// link to a folder.
static bool StatItem(const std::string &path, PlatformFileStatus *info)
{
    std::string error;
    if (!PlatformGetStatus(path, false, info, &error))
        return PackError("cannot read %s: %s", path.c_str(), error.c_str());
    if (!info->isLink)
        return true;
    // Windows tells a link to a folder by the link itself.
    if (!info->isFolder && !PlatformGetStatus(path, true, info, &error))
        return PackError("cannot follow the link %s: %s", path.c_str(), error.c_str());
    if (info->isFolder)
        return PackError("%s is a link to a folder; links to folders are not followed", path.c_str());
    return true;
}

// `final` joined below `folder`, both as PlatformFinalPath gives them: true
// when `final` lies in `folder` (directly, with `component`, as the name).
static bool StandsBelow(const std::string &final, const std::string &folder, const std::string *component)
{
    if (final.size() <= folder.size() || final.compare(0, folder.size(), folder) != 0)
        return false;
    size_t start = folder.size();
    if (PlatformLastSeparator(folder) != folder.size() - 1) {
        if (PlatformLastSeparator(final.substr(0, start + 1)) != start)
            return false;
        start++;
    }
    return !component || final.compare(start, std::string::npos, *component) == 0;
}

// Every item is asked where it really lies, not only those the system
// marks as links, since Wine shows a Unix link as a plain file or folder.
// A file is packed only when it lies inside the packed folder once every
// link is resolved: a link left in a build folder must not carry a file from
// elsewhere (a key, a user's document) into a distributable that goes out
// to the world.  A folder must be the very folder its name says, so that a
// link to a folder is never walked, inside the tree or out of it.
static bool WhereItLies(const FolderWalk &walk, const std::string &parentFinal, const std::string &component,
                        FolderItem *item, std::string *final)
{
    std::string error;
    if (!PlatformFinalPath(item->path, final, &error))
        return PackError("cannot follow %s: %s", item->path.c_str(), error.c_str());
    if (item->isFolder && !StandsBelow(*final, parentFinal, &component))
        return PackError("%s is a link to a folder; links to folders are not followed", item->path.c_str());
    if (!item->isFolder && !walk.followLinks && !StandsBelow(*final, walk.root, 0))
        return PackError("%s leads to %s, outside the folder being packed; a link is packed only when it leads to a "
                         "file inside it (copy the file in, or give --follow-links)", item->path.c_str(),
                         final->c_str());
    return true;
}

static bool CollectLevel(const FolderWalk &walk, const std::string &folder, const std::string &folderFinal,
                         const FolderItem *parent, std::vector<FolderItem> *items)
{
    std::vector<std::string> names;
    if (!ListNames(folder, &names))
        return false;
    bool ok = true;
    for (const std::string &component : names) {
        FolderItem item;
        item.path = folder + "/" + component;
        PlatformFileStatus info;
        std::string final;
        if (!StatItem(item.path, &info)) {
            ok = false;
            continue;
        }
        item.isFolder = info.isFolder;
        if (!WhereItLies(walk, folderFinal, component, &item, &final)) {
            ok = false;
            continue;
        }
        if (!item.isFolder && !info.isFile) {
            ok = PackError("%s is neither a file nor a folder", item.path.c_str());
            continue;
        }
        item.name = (parent ? parent->name : "") + component + (item.isFolder ? "/" : "");
        item.readOnly = info.readOnly;
        item.hidden = info.hidden;
        item.system = info.system;
        item.utf8Name = false;
        item.modified = info.modified;
        if (!ConvertName(component, parent, walk.oemCodePage, walk.ansiCodePage, &item))
            ok = false;
        items->push_back(item);
        if (item.isFolder && !CollectLevel(walk, item.path, final, &item, items))
            ok = false;
    }
    return ok;
}

bool CollectFolder(const std::string &folder, int oemCodePage, int ansiCodePage, bool followLinks,
                   std::vector<FolderItem> *items)
{
    items->clear();
    FolderWalk walk = {oemCodePage, ansiCodePage, followLinks, ""};
    std::string error;
    if (!PlatformFinalPath(folder, &walk.root, &error))
        return PackError("cannot read the folder %s: %s", folder.c_str(), error.c_str());
    if (!CollectLevel(walk, folder, walk.root, 0, items))
        return false;
    if (items->empty())
        return PackError("nothing to pack: the folder %s is empty", folder.c_str());
    return true;
}
