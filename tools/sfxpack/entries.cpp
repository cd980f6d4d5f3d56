// Entry names and sizes of a distributable (see entries.h).
#include "entries.h"

#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "codepage.h"
#include "util/bytes.h"

int EntryCodePage(uint16_t generalFlags, uint8_t hostSystem, const PackOptions &options)
{
    // Bit 11 outranks the host: a UTF-8-flagged name from host 0 still decodes as 65001, while an
    // unflagged name from host 3 falls to options.codePage.
    if (generalFlags & ZIP_FLAG_UTF8)
        return 65001;
    return hostSystem == 0 || hostSystem == 6 ? options.oemCodePage : options.codePage;
}

void ReadEntryNames(const uint8_t *image, uint32_t size, const uint8_t *header, const PackOptions &options,
                    std::vector<EntryName> *entries)
{
    entries->clear();
    ZipView zip;
    ZipInitView(&zip, image, size, header);
    uint64_t at;
    uint32_t count;
    // When the first entry cannot be found, the list stays empty, having been cleared above.
    if (ZipFirstEntry(&zip, &at, &count) != ZIPDIR_OK)
        return;
    for (uint32_t i = 0;; i++) {
        // The stub's walk: the count, then on while a header follows.
        if (i > 0 && ((i >= count && !ZipHeaderFollows(&zip, at)) || ZipNextEntry(&zip, &at) != ZIPDIR_OK))
            return;
        ZipEntry entry;
        ZipReadEntry(&zip, at, &entry);
        // A name that runs past the image ends the walk; the entries already read stay in the
        // list.
        if (at + ZIP_CENTRAL_SIZE + entry.nameLength > size)
            return;
        EntryName item;
        std::string stored((const char *)image + at + ZIP_CENTRAL_SIZE, entry.nameLength);
        item.name = DecodeText(stored, EntryCodePage(entry.generalFlags, entry.hostSystem, options));
        item.isFolder = ZipEntryKind(&zip, &entry) == ZIPKIND_FOLDER;
        // The size is taken as the central header states it, folders included.
        item.size = entry.uncompressedSize;
        entries->push_back(item);
    }
}
