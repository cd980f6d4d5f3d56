// Version information: the VERSIONINFO resource that Explorer's Properties,
// the taskbar's tooltips and installers' logs read.  A fixed part holds the
// file and product versions as numbers; a block of UTF-16 strings holds the
// texts under their well-known keys.
#ifndef SFXPACK_PE_VERINFO_H
#define SFXPACK_PE_VERINFO_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

struct VersionString {
    std::string key;                 // canonical spelling (ProductName, ...)
    std::string value;               // UTF-8
};

// "ProductName, ProductVersion, ..." for messages and the help text.
std::string VersionKeyList(void);

// One "KEY=VALUE": the key matched without regard to case and stored in
// its canonical spelling.  False, saying why in *problem, for a text
// without '=', an unknown key or an empty value.
bool ParseVersionAssignment(const std::string &text, VersionString *item, std::string *problem);

// A version-information file's UTF-8 text (its byte-order mark removed):
// one KEY=VALUE a line; blank lines and lines starting with # are skipped.
// The problem names the line.
bool ParseVersionFile(const std::string &text, std::vector<VersionString> *items, std::string *problem);

// The VS_VERSIONINFO block for `items` (one per key), its string table and
// translation for `language` and code page 1200 (UTF-16).  The fixed part's
// numbers are read from FileVersion and ProductVersion ("1.2.3.4"; either
// stands in for the other when it is missing).  False, saying why, when a
// version does not begin with a number, a part exceeds 65535, a value is not
// UTF-8, or the block would exceed 64 KiB.
bool BuildVersionInfo(const std::vector<VersionString> &items, uint16_t language, std::vector<uint8_t> *block,
                      std::string *problem);

// What --inspect shows of a VERSIONINFO resource.
struct VersionSummary {
    bool hasFixed;
    uint16_t fileVersion[4];
    uint16_t productVersion[4];
    std::string table;               // the string table's key: language and code page, "000004b0"
    std::vector<VersionString> strings;
};

// Reads a VERSIONINFO resource; false when it is damaged before the strings.
bool ReadVersionInfo(const uint8_t *data, size_t size, VersionSummary *summary);

#endif
