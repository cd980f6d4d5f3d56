// The worker thread: every entry in directory order, each created, written
// (copied or decoded), checked against its CRC-32, given its time and
// attributes, or deleted again when anything went wrong.  Per-entry failures
// skip the entry; only a stop, a failed allocation or a damaged directory
// ends the run.
#include "extract/extract.h"
#include "extract/worker.h"
#include "archive/archive.h"
#include "archive/zipwalk.h"
#include "base/fspath.h"
#include "base/state.h"
#include "crc/crc.h"
#include "inflate/inflate.h"
#include "launch/launch.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "window/protocol.h"

enum {
    MEANINGFUL_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE
};

// The entry's path in the form the walk built it in, and its name below
// the target folder: the same text past the folder's.
static void NameEntry(EntryOutput *out, BOOL wide)
{
    out->path.ansi = NULL;
    out->path.wide = NULL;
    out->name = out->path;
    if (wide) {
        out->path.wide = sfx.wideTargetPath;
        out->name.wide = sfx.wideTargetPath + sfx.wideTargetLength;
    } else {
        out->path.ansi = sfx.targetPath;
        out->name.ansi = sfx.targetPath + sfx.targetLength;
    }
}

// A report about the entry's data, naming the entry below the target folder.
static int ReportEntry(const EntryOutput *entry, int messageIndex, DWORD group)
{
    return ReportPathError(messageIndex, 0, &entry->name, NULL, group, FALSE);
}

// Attributes as stored may hold bits that make no sense on a file (Unix tools
// leave anything there); only the ones a user would expect are applied.
static DWORD FileAttributesFor(DWORD stored)
{
    DWORD attributes = stored & MEANINGFUL_ATTRIBUTES;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The output, as long as the entry declares, must pass its CRC to count as
// extracted.  0 on success, else 1 (reported).
static int AcceptOutput(const EntryOutput *out, const ZipEntry *e)
{
    if (out->crc != e->crc32)
        return ReportEntry(out, MSG_BAD_CRC, POL_SKIP_DATA);
    sfx.extractedCount++;
    sfx.extractedBytes += e->uncompressedSize;
    return 0;
}

// Writes the entry's data and checks its CRC.  0 on success, else 1 (a
// report, or a stop that closed the archive).
static int WriteEntryData(const ZipView *zip, const ZipEntry *e, EntryOutput *out)
{
    uint64_t localOffset, dataOffset;
    if (ZipLocalHeaderAt(zip, e, &localOffset) != 0)
        return ReportEntry(out, MSG_BAD_DATA, POL_SKIP_DATA);
    const uint8_t *localHeader = MapArchiveRange(&sfx.dataPiece, localOffset, ZIP_LOCAL_SIZE);
    if (!localHeader)
        return 1;
    if (ZipDataAt(zip, e, localOffset, localHeader, &dataOffset) != 0)
        return ReportEntry(out, MSG_BAD_DATA, POL_SKIP_DATA);
    if (e->generalFlags & ZIP_FLAG_ENCRYPTED)
        return ReportEntry(out, MSG_ENCRYPTED, POL_SKIP_ENCRYPTED);

    int result;
    if (e->method == ZIP_METHOD_STORED) {
        // Stored data is the file: more than the entry declares would pass
        // what the free-space check counted, less is a file cut short.
        if (e->compressedSize != e->uncompressedSize)
            return ReportEntry(out, MSG_BAD_DATA, POL_SKIP_DATA);
        result = StoreEntry(out, dataOffset, e->compressedSize);
    } else if (e->method == ZIP_METHOD_DEFLATED) {
        result = InflateEntry(out, dataOffset, e->compressedSize, e->uncompressedSize);
    } else if (e->method == ZIP_METHOD_LZMA) {
        result = LzmaEntry(out, dataOffset, e->compressedSize, e->uncompressedSize,
                           (e->generalFlags & ZIP_FLAG_LZMA_END_MARKER) != 0);
    } else {
        result = ReportEntry(out, MSG_BAD_METHOD, POL_SKIP_METHOD);
    }
    return result != 0 ? result : AcceptOutput(out, e);
}

// An entry without data makes an empty file, which must be all it declares:
// no bytes, and the CRC of nothing, 0.  Anything else lost its data.
static int WriteEmptyEntry(const EntryOutput *out, const ZipEntry *e)
{
    if (e->uncompressedSize != 0)
        return ReportEntry(out, MSG_BAD_DATA, POL_SKIP_DATA);
    return AcceptOutput(out, e);
}

// One entry, from its name in targetPath to its file on disk.  Every field
// used here was taken from the directory before anything could report.
static void ExtractEntry(const ZipView *zip, const ZipEntry *e, EntryOutput *out, BOOL folder)
{
    out->crc = 0;
    FILETIME local, entryTime;
    // An invalid MS-DOS date keeps the file's creation time instead of an
    // invented one.
    BOOL timeValid = DosDateTimeToFileTime(e->modDate, e->modTime, &local) &&
                     LocalFileTimeToFileTime(&local, &entryTime);
    DWORD attributes = e->externalAttributes & 0xFFFF;
    if (folder) {
        CreateOutputFile(out, attributes | FILE_ATTRIBUTE_DIRECTORY, &entryTime, timeValid, 0);
        // A folder that could not be made was reported, and logged there.
        DWORD made = LogIsOpen() ? FsGetAttributes(&out->path) : INVALID_FILE_ATTRIBUTES;
        if (made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY)) {
            LogAnsi("extracted: ");
            LogPath(&out->name);
            LogAnsi("\\");      // a folder, told from a file without an extension
            LogEndLine();
        }
        return;
    }
    if (sfx.mainDialog) {
        const FsPath *name = &out->name;
        SendMessageA(sfx.mainDialog, SFXM_SETFILENAME, name->wide ? (WPARAM)name->wide : (WPARAM)name->ansi,
                     name->wide != NULL);
    }

    out->file = CreateOutputFile(out, attributes & ~FILE_ATTRIBUTE_DIRECTORY, &entryTime, timeValid,
                                 e->uncompressedSize);
    if (out->file == INVALID_HANDLE_VALUE) {
        sfx.skippedCount++;
        return;
    }
    int failed = e->compressedSize == 0 ? WriteEmptyEntry(out, e) : WriteEntryData(zip, e, out);
    // An empty file too: its time is all it carries besides its name.
    if (timeValid)
        SetFileTime(out->file, &entryTime, NULL, &entryTime);
    CloseHandle(out->file);
    if (!failed) {
        // A new file carries the archive attribute already; the call is the
        // dearest of an entry's under Wine.
        DWORD wanted = FileAttributesFor(attributes);
        if (wanted != FILE_ATTRIBUTE_ARCHIVE)
            FsSetAttributes(&out->path, wanted);
        NoteExtractedFile(out->name);
        LogName("extracted", &out->name, NULL);
    } else {
        FsDeleteFile(&out->path);   // a stopped or failed entry leaves no partial file
        sfx.skippedCount++;
    }
}

// A folder's name on an entry that declares bytes: no folder may swallow
// them, and no file can bear the name, so it is damaged data.
static void RefuseFolderWithData(const EntryOutput *entry)
{
    ReportEntry(entry, MSG_BAD_DATA, POL_SKIP_DATA);
    sfx.skippedCount++;
}

static void ShowEntryDone(uint64_t entryStart, uint32_t size)
{
    if (!sfx.mainDialog)
        return;
    // The bar's thread writes the position itself: on i686 a 64-bit store
    // from here could be painted half done.
    uint64_t position = entryStart + size + 1;
    SendMessageA(sfx.progressBar, PROGRESS_SETPOS, 0, (LPARAM)&position);
}

static int Walk(const ZipView *zip)
{
    ZipEntry entry;
    uint32_t count;
    // wideTargetPath exists on the NT family alone; without the folder's
    // ANSI text every path is built wide.
    ZipPathBuffers buffers = {sfx.targetPath, (uint16_t *)sfx.wideTargetPath, WIDE_PATH_SIZE,
                              sfx.targetLength ? (uint32_t)FS_PLAIN_PATH_MAX : 0};
    int walk = FindFirstCentralEntry(zip, &entry, &count, &buffers);
    for (;;) {
        if (walk == WALK_END)
            return 1;
        uint64_t entryStart = sfx.progressPos;
        if (walk == WALK_REFUSED) {
            sfx.skippedCount++;
        } else {
            EntryOutput out;
            NameEntry(&out, walk == WALK_WIDE);
            int kind = ZipEntryKind(zip, &entry);
            if (kind == ZIPKIND_FOLDER_WITH_DATA)
                RefuseFolderWithData(&out);
            else
                ExtractEntry(zip, &entry, &out, kind == ZIPKIND_FOLDER);
        }
        sfx.targetPath[sfx.targetLength] = 0;
        if (sfx.wideTargetPath)
            sfx.wideTargetPath[sfx.wideTargetLength] = 0;
        WaitWhileHeld();
        if (sfx.stopRequested)
            break;
        ShowEntryDone(entryStart, entry.uncompressedSize);
        if (!MoreCentralEntries(zip, &entry, &count))
            break;
        walk = FindNextCentralEntry(zip, &entry, &buffers);
    }
    return sfx.stopRequested ? 1 : 0;
}

static int WalkEntries(void)
{
    ZipView zip;
    ArchivePiece directory = {};
    int result = OpenZipView(&zip, &directory) != 0 ? 1 : Walk(&zip);
    CloseZipView(&directory);
    UnmapArchivePiece(&sfx.dataPiece);
    return result;
}

// The target folder's wide path, once per run, for the names only the wide
// file calls can create: names the ANSI code page cannot hold, paths too
// long for the ANSI calls, and every name in a folder whose own name the
// code page cannot hold.  The folder is taken in the system's full form, as
// a long path is given to the system literally.  Windows 95/98/Me have no
// such calls and go without.  FALSE when the block could not be had.
static BOOL MakeWideTarget(void)
{
    if (sfx.osKind == OS_WINDOWS_9X)
        return TRUE;
    // One block: the entry path, then the output files' memo of the last
    // folder they made sure of.
    sfx.wideTargetPath = (WCHAR *)PortAlloc(2 * WIDE_PATH_SIZE * sizeof(WCHAR));
    if (!sfx.wideTargetPath)
        return FALSE;
    sfx.wideKnownFolder = sfx.wideTargetPath + WIDE_PATH_SIZE;
    sfx.wideKnownFolder[0] = 0;
    // The folder without its backslash: the system drops trailing dots and
    // blanks of a path's last component only.
    DWORD length = GetFullPathNameW(sfx.targetFolder, WIDE_PATH_SIZE - 1, sfx.wideTargetPath, NULL);
    if (length == 0 || length >= WIDE_PATH_SIZE - 1) {
        // Cannot happen for a folder the system gave out; such names are then
        // refused as on Windows 95.
        PortFree(sfx.wideTargetPath);
        sfx.wideTargetPath = NULL;
        sfx.wideKnownFolder = NULL;
        return TRUE;
    }
    if (sfx.wideTargetPath[length - 1] != '\\')
        sfx.wideTargetPath[length++] = '\\';
    sfx.wideTargetPath[length] = 0;
    sfx.wideTargetLength = (int)length;
    return TRUE;
}

static int RunExtraction(void)
{
    FsSetCurrentFolder(sfx.targetFolder);
    // Entry paths stay ANSI (the plain calls, no conversion) where the code
    // page holds the folder exactly; a look-alike would be another folder.
    sfx.targetLength = 0;
    DWORD narrowError = 0;
    if (FsNarrow(sfx.targetFolder, sfx.targetPath, PATH_SIZE - 1)) {
        AppendBackslash(sfx.targetPath);
        sfx.targetLength = lstrlenA(sfx.targetPath);
    } else {
        narrowError = GetLastError();
        sfx.targetPath[0] = 0;
    }
    ForgetKnownFolder();

    int result = 1;
    sfx.crcTable = (uint32_t *)PortAlloc(CRC_TABLE_WORDS * sizeof(uint32_t));
    sfx.window = (uint8_t *)PortAlloc(WINDOW_SIZE);
    if (!sfx.crcTable || !sfx.window || !MakeWideTarget()) {
        ReportStop(MSG_LOW_MEMORY, 0);
    } else if (!sfx.targetLength && !sfx.wideTargetPath) {
        // Neither form names the folder: Windows 95/98/Me, which have no
        // wide calls, and a folder their code page does not hold.
        ReportStop(MSG_FOLDER_NAME, narrowError);
    } else {
        // Cleared once, so a distance reaching before the first output copies
        // zeros rather than whatever the heap held.
        ZeroBytes(sfx.window, WINDOW_SIZE);
        CrcInit(sfx.crcTable);
        result = WalkEntries();
    }

    FreeInflateRun(&sfx.inflate);
    FreeLzmaRun(&sfx.lzma);
    PortFree(sfx.crcTable);
    PortFree(sfx.window);
    PortFree(sfx.wideTargetPath);
    sfx.crcTable = NULL;
    sfx.window = NULL;
    sfx.wideTargetPath = NULL;
    sfx.wideKnownFolder = NULL;
    return result;
}

DWORD WINAPI ExtractThreadProc(LPVOID parameter)
{
    (void)parameter;
    sfx.workerRunning = TRUE;
    int result = RunExtraction();
    if (sfx.mainDialog)
        EndDialog(sfx.mainDialog, result);
    sfx.workerRunning = FALSE;
    return (DWORD)result;
}
