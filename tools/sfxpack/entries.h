// The archive's entries as the packer talks about them: names in UTF-8,
// sizes, folders told from files.  Shared by --inspect's summary and the
// check that --command names something the archive holds.
#ifndef SFXPACK_ENTRIES_H
#define SFXPACK_ENTRIES_H

#include "options.h"

#include <stdint.h>
#include <string>
#include <vector>

struct EntryName {
    std::string name;                // UTF-8, as stored (forward slashes)
    bool isFolder;
    uint32_t size;                   // uncompressed bytes
};

// The code page a stored name is in: UTF-8 when bit 11 says so, the OEM
// page for MS-DOS and OS/2 hosts (the stub converts those), else the ANSI
// page, in which other hosts' names reach Windows unconverted.
int EntryCodePage(uint16_t generalFlags, uint8_t hostSystem, const PackOptions &options);

// The entries, walked as the stub walks them (the count, then while another
// header follows within the directory's stated size), in
// the distributable at `image` whose header passed the stub's checks.  Stops
// quietly at the first damaged header: what the damage means is the
// archive check's to say.
void ReadEntryNames(const uint8_t *image, uint32_t size, const uint8_t *header, const PackOptions &options,
                    std::vector<EntryName> *entries);

#endif
