// The folder to pack as a sorted list of entries whose names are already in
// the form the stub expects: OEM code page (UTF-8 with bit 11 where the code
// pages cannot hold a name), forward slashes, a trailing slash on folders.
#ifndef SFXPACK_FOLDERTREE_H
#define SFXPACK_FOLDERTREE_H

#include <stdint.h>
#include <time.h>
#include <string>
#include <vector>

struct FolderItem {
    std::string path;                // where to read it on this machine
    std::string name;                // UTF-8 name inside the archive, for messages
    std::string storedName;          // the same as stored: OEM code page, or UTF-8 (utf8Name)
    bool utf8Name = false;           // storedName is UTF-8 (general purpose bit 11), not OEM
    uint8_t hostSystem = 0;          // 0 (MS-DOS): an OEM name; --repack keeps another host's
    bool isFolder = false;
    bool readOnly = false;           // the owner may not write it
    bool hidden = false, system = false;  // MS-DOS attributes, which only a Windows folder gives
    time_t modified = 0;
    bool keepsDosTime = false;       // --repack: the MS-DOS time below, not `modified`
    uint16_t dosTime = 0, dosDate = 0;
};

// Lists everything below `folder` (not the folder itself), a folder before
// its contents and each level sorted by byte value.  Refuses, with one error
// line per name, names that Windows does not allow or that are not UTF-8, and
// anything that is neither a file nor a folder, links to folders, and,
// unless `followLinks`, links that lead to a file outside `folder`.
bool CollectFolder(const std::string &folder, int oemCodePage, int ansiCodePage, bool followLinks,
                   std::vector<FolderItem> *items);

#endif
