// Turns the directory reader's results into reports.  A damaged directory
// ends the walk; a refused name skips only its entry: one that would escape
// the target folder, one that Windows 95/98/Me cannot write because the ANSI
// code page cannot hold it, and one too long for the system's paths.  The NT
// family writes a name the code page cannot hold, and one too long for the
// ANSI calls, through the wide calls.
#include "archive/zipwalk.h"
#include "archive/archive.h"
#include "base/fspath.h"
#include "base/state.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "util/paths.h"

// Widens the directory's view down to file offset `from`, up to the end
// record's end, unless it holds that already.  0, or 1 after a report.
static int ViewFrom(ZipView *zip, ArchivePiece *directory, uint64_t from, uint64_t end)
{
    if (from >= zip->start)
        return 0;
    if (!MapArchiveRange(directory, from, (uint32_t)(end + ZIP_END_SIZE - from)))
        return 1;
    ZipSetView(zip, directory->bytes, directory->start, directory->size, sfx.archiveSize);
    return 0;
}

int OpenZipView(ZipView *zip, ArchivePiece *directory)
{
    ZipInitView(zip, sfx.archiveView, sfx.archiveViewSize, sfx.header);
    // The end record (which lies in the file: the header check made sure)
    // and the Zip64 locator that may stand before it, then the Zip64 end
    // record the locator names, then the directory.  A place that is not
    // before the end record is left for the walk's first step to find
    // outside the view.
    uint64_t end = zip->archiveStart + zip->endRecordOffset;
    uint64_t from = end >= ZIP_ZIP64_LOCATOR_SIZE ? end - ZIP_ZIP64_LOCATOR_SIZE : 0;
    if (!MapArchiveRange(directory, from, (uint32_t)(end + ZIP_END_SIZE - from)))
        return 1;
    ZipSetView(zip, directory->bytes, directory->start, directory->size, sfx.archiveSize);
    uint64_t zip64End;
    if (ZipFindZip64End(zip, &zip64End) == ZIPDIR_OK && zip64End && zip64End < end &&
        ViewFrom(zip, directory, zip64End, end) != 0)
        return 1;
    ZipDirectory found;
    if (ZipReadDirectory(zip, &found) == ZIPDIR_OK && found.start < end && ViewFrom(zip, directory, found.start, end) != 0)
        return 1;
    return 0;
}

void CloseZipView(ArchivePiece *directory)
{
    UnmapArchivePiece(directory);
}

static int DirectoryDamaged(void)
{
    ReportStop(MSG_BAD_DATA, 0);
    return WALK_END;
}

// The report for a refused name, shown in the form it was built in.
static int ReportRefusedName(int result, const char *shown, const WCHAR *wideShown)
{
    FsPath name = {(char *)shown, (WCHAR *)wideShown};
    switch (result) {
    case ZIPNAME_TOO_LONG:
        // The data is fine: the system's paths are too short for the name.
        ReportPathError(MSG_CREATE_FILE, ERROR_FILENAME_EXCED_RANGE, &name, NULL, POL_SKIP_LONG_NAMES, FALSE);
        return WALK_REFUSED;
    case ZIPNAME_UNSAFE:
        // The name, not the data, is at fault: the report says so in the
        // system's own words.
        ReportPathError(MSG_CREATE_FILE, ERROR_INVALID_NAME, &name, NULL, POL_SKIP_CREATE, FALSE);
        return WALK_REFUSED;
    case ZIPNAME_UNCONVERTIBLE:
    case ZIPNAME_NEEDS_WIDE:
        ReportPathError(MSG_CREATE_FILE, ERROR_NO_UNICODE_TRANSLATION, &name, NULL, POL_SKIP_CREATE, FALSE);
        return WALK_REFUSED;
    default:
        return DirectoryDamaged();
    }
}

// A refused UTF-8 name, shown in UTF-16 as the NT family shows it.
static int ReportWideShown(const ZipView *zip, const ZipEntry *entry, int result)
{
    WCHAR wideShown[ZIP_SHOWN_NAME_MAX + 1];
    ZipShownWideName(zip, entry, (uint16_t *)wideShown);
    return ReportRefusedName(result, NULL, wideShown);
}

static int BuildEntryName(const ZipView *zip, const ZipEntry *entry, const ZipPathBuffers *buffers)
{
    char shown[ZIP_SHOWN_NAME_MAX + 1];
    int refusal;
    switch (ZipBuildPath(zip, entry, buffers, shown, &refusal)) {
    case ZIPPATH_ANSI:
        return WALK_OK;
    case ZIPPATH_WIDE:
        return WALK_WIDE;
    case ZIPPATH_REFUSED_WIDE:
        return ReportWideShown(zip, entry, refusal);
    default:
        return ReportRefusedName(refusal, shown, NULL);
    }
}

int FindFirstCentralEntry(const ZipView *zip, ZipEntry *entry, uint32_t *count, const ZipPathBuffers *buffers)
{
    uint64_t position;
    if (ZipFirstEntry(zip, &position, count) != ZIPDIR_OK)
        return DirectoryDamaged();
    ZipReadEntry(zip, position, entry);
    return buffers ? BuildEntryName(zip, entry, buffers) : WALK_OK;
}

int FindNextCentralEntry(const ZipView *zip, ZipEntry *entry, const ZipPathBuffers *buffers)
{
    uint64_t position = entry->position;
    if (ZipNextEntry(zip, &position) != ZIPDIR_OK)
        return DirectoryDamaged();
    ZipReadEntry(zip, position, entry);
    return buffers ? BuildEntryName(zip, entry, buffers) : WALK_OK;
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
