// Turns the directory reader's results into reports.  A damaged directory
// ends the walk; a name that does not fit ends it too (its report names the
// entry); a name that would escape the target folder or cannot be written in
// the ANSI code page skips only that entry.
#include "archive/zipwalk.h"
#include "app/state.h"
#include "archive/archive.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"

int OpenZipView(ZipView *zip, ArchivePiece *directory)
{
    ZipInitView(zip, sfx.archiveView, sfx.archiveViewSize, sfx.header);
    // The end record (which lies in the file: the header check made sure)
    // tells where the directory starts; a start that is not before it is
    // left for the walk's first step to find outside the view.
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    if (!MapArchiveRange(directory, end, ZIP_END_SIZE))
        return 1;
    ZipSetView(zip, directory->bytes, directory->start, directory->size, sfx.archiveSize);
    uint64_t first;
    if (ZipDirectoryRange(zip, &end, &first) == 0 && first < end) {
        if (!MapArchiveRange(directory, first, (uint32_t)(end + ZIP_END_SIZE - first)))
            return 1;
        ZipSetView(zip, directory->bytes, directory->start, directory->size, sfx.archiveSize);
    }
    return 0;
}

void CloseZipView(ArchivePiece *directory)
{
    UnmapArchivePiece(directory);
}

static int DirectoryDamaged(void)
{
    ReportError(MSG_BAD_DATA, 0, NULL, NULL, 0, FALSE);
    return WALK_END;
}

int BuildEntryName(const ZipView *zip, const ZipEntry *entry, char *buffer)
{
    char shown[ZIP_SHOWN_NAME_MAX + 1];
    switch (ZipAppendName(zip, entry, buffer, shown)) {
    case ZIPNAME_OK:
        return WALK_OK;
    case ZIPNAME_TOO_LONG:
        ReportError(MSG_BAD_DATA, 0, shown, NULL, POL_SKIP_LONG_NAMES, FALSE);
        return WALK_END;
    case ZIPNAME_UNSAFE:
        // The name, not the data, is at fault: the report says so in the
        // system's own words.
        ReportError(MSG_CREATE_FILE, ERROR_INVALID_NAME, shown, NULL, POL_SKIP_CREATE, FALSE);
        return WALK_REFUSED;
    case ZIPNAME_UNCONVERTIBLE:
        ReportError(MSG_CREATE_FILE, ERROR_NO_UNICODE_TRANSLATION, shown, NULL, POL_SKIP_CREATE, FALSE);
        return WALK_REFUSED;
    default:
        return DirectoryDamaged();
    }
}

int FindFirstCentralEntry(const ZipView *zip, ZipEntry *entry, uint32_t *count, char *nameBuffer)
{
    uint64_t position;
    if (ZipFirstEntry(zip, &position, count) != ZIPDIR_OK)
        return DirectoryDamaged();
    ZipReadEntry(zip, position, entry);
    return nameBuffer ? BuildEntryName(zip, entry, nameBuffer) : WALK_OK;
}

int FindNextCentralEntry(const ZipView *zip, ZipEntry *entry, char *nameBuffer)
{
    uint64_t position = entry->position;
    if (ZipNextEntry(zip, &position) != ZIPDIR_OK)
        return DirectoryDamaged();
    ZipReadEntry(zip, position, entry);
    return nameBuffer ? BuildEntryName(zip, entry, nameBuffer) : WALK_OK;
}

bool MoreCentralEntries(const ZipView *zip, const ZipEntry *entry, uint32_t *count)
{
    if (*count > 1) {
        --*count;
        return true;
    }
    *count = 0;
    return ZipHeaderFollows(zip, entry->position);
}
