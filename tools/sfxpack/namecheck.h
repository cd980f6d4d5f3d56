// Entry names as the stub makes them on Windows, for the archive check: the
// core's own name mapping decides what each entry is called below the
// target folder, and the names are then held against each other as Windows
// compares them, so that no two entries are written to one file.
#ifndef SFXPACK_NAMECHECK_H
#define SFXPACK_NAMECHECK_H

#include "archive/zipdir.h"

#include <stdint.h>
#include <string>
#include <unordered_map>

// The target folder names are judged in: a user's temporary folder, a
// common and fairly long one.
#define CHECK_TARGET_TEXT "C:\\Users\\Username\\AppData\\Local\\Temp\\"

// The name the stub creates for one entry.
struct MappedName {
    std::u16string path;             // below the target folder, separated by backslashes
    bool needsWide;                  // the ANSI code page cannot hold it: only the wide calls create it
};

// Why the stub would not create this entry under its name, or null; on
// success `mapped` holds the name.  `folder`: the entry makes a folder.
const char *NameProblem(const ZipView *zip, const ZipEntry &entry, bool folder, MappedName *mapped);

// A Unix symbolic link, which the stub writes as a file holding the link's
// text.
bool IsUnixLink(const ZipView *zip, const ZipEntry &entry);

// True when a name without the UTF-8 flag reads as Shift-JIS (code page 932)
// with a double-byte character whose second byte is 0x5C, the backslash:
// where the stub reads the name in a single-byte code page, it takes that
// byte for a folder separator.
bool SplitsShiftJis(const std::string &stored);

// Every name accepted so far, folded as Windows compares names (without
// regard to case), with the entry that made it.
struct TreeName {
    uint32_t index;                  // the entry, counted from 1
    bool folder;
    bool implied;                    // a folder that only a deeper entry's path needs
    std::string shown;               // the entry's name for messages
};
struct NameTree {
    std::unordered_map<std::u16string, TreeName> names;
    bool allowDuplicates;            // a later file may replace an earlier one of the same name
};

// Adds one entry's name and the folders above it.  Empty when it takes no
// place another entry holds; else what goes wrong, naming the other entry.
std::string AddToTree(NameTree *tree, const MappedName &name, bool folder, uint32_t index, const std::string &shown);

#endif
