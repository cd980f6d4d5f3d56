// CheckFreeSpace: compares the cluster-rounded sizes of all entries with the
// free space of the volume that holds the target folder, and counts the
// progress total in the same walk.  On Windows 95/98/Me, FAT32 volumes are measured through VWIN32,
// because GetDiskFreeSpaceA caps its answer at 2 GiB there.
#include "extract/extract.h"
#include "archive/archive.h"
#include "archive/zipwalk.h"
#include "base/fspath.h"
#include "base/state.h"
#include "report/exitcode.h"
#include "report/log.h"
#include "report/messages.h"
#include "report/report.h"
#include "util/numfmt.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "window/window.h"

#undef GetFreeSpace  // a 16-bit leftover macro of the system headers

enum {
    SPACE_TEXT_SIZE = 500,
    VWIN32_DIOC_DOS_DRIVEINFO = 6,
    EXT_FREE_SPACE = 0x7303,
    FREE_SPACE_RECORD_SIZE = 44
};

// The register block of the VWIN32 device interface.
struct DiocRegisters {
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
};
static_assert(sizeof(DiocRegisters) == 28, "DIOC_REGISTERS");

struct VolumeSpace {
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
};

// The extended free-space call of the MS-DOS interface, through VWIN32.
// Reached only on Windows 95/98/Me, a 32-bit system, so the addresses fit
// the 32-bit registers of the record.
static BOOL AskVwin32(const char *root, VolumeSpace *space)
{
    HANDLE device = CreateFileA("\\\\.\\VWIN32", 0, 0, NULL, 0, FILE_FLAG_DELETE_ON_CLOSE, NULL);
    if (device == INVALID_HANDLE_VALUE)
        return FALSE;
    BYTE record[FREE_SPACE_RECORD_SIZE];
    ZeroBytes(record, sizeof record);
    DiocRegisters regs;
    regs.ebx = 0;
    regs.edx = (DWORD)(ULONG_PTR)root;
    regs.ecx = sizeof record;
    regs.eax = EXT_FREE_SPACE;
    regs.edi = (DWORD)(ULONG_PTR)record;
    regs.esi = 0;
    regs.flags = 1;     // carry set: cleared by a call that succeeded
    DWORD returned;
    BOOL ok = DeviceIoControl(device, VWIN32_DIOC_DOS_DRIVEINFO, &regs, sizeof regs, &regs, sizeof regs, &returned,
                              NULL) && !(regs.flags & 1);
    if (ok)
        MoveBytes(space, record + 4, sizeof *space);
    CloseHandle(device);
    return ok;
}

static BOOL IsFat32(const char *root)
{
    char fileSystem[PATH_SIZE];
    DWORD maxComponent, flags;
    return GetVolumeInformationA(root, NULL, 0, NULL, &maxComponent, &flags, fileSystem, PATH_SIZE) &&
           lstrcmpiA(fileSystem, "FAT32") == 0;
}

// Windows 95/98/Me take roots alone, in ANSI.
static BOOL GetRootSpace9x(char *root, VolumeSpace *space)
{
    if (IsFat32(root)) {
        if (root[0] == '\\')
            RemoveBackslash(root);
        if (AskVwin32(root, space))
            return TRUE;
    }
    return GetDiskFreeSpaceA(root, &space->sectorsPerCluster, &space->bytesPerSector, &space->freeClusters,
                             &space->totalClusters);
}

static BOOL AskFreeSpace(const WCHAR *path, VolumeSpace *space)
{
    return GetDiskFreeSpaceW(path, &space->sectorsPerCluster, &space->bytesPerSector, &space->freeClusters,
                             &space->totalClusters);
}

// `path` with a backslash after it, bounded so that there is room for one.
static void CopyWithBackslash(WCHAR *copy, const WCHAR *path, int length)
{
    if (length > PATH_SIZE - 2)
        length = PATH_SIZE - 2;
    MoveBytes(copy, path, length * sizeof(WCHAR));
    copy[length] = 0;
    AppendBackslash(copy);
}

// The free space of the volume that holds the target folder.  On the NT
// family the folder itself is asked: another volume may be mounted on it or
// on a folder above it (a mounted folder; under Wine, any Unix mount point),
// and the drive's root would tell of the wrong volume.  The root is the way
// back if that fails, and the only way on Windows 95/98/Me, whose calls take
// roots alone.
static BOOL GetTargetSpace(VolumeSpace *space)
{
    WCHAR root[PATH_SIZE], folder[PATH_SIZE];
    CopyWithBackslash(root, sfx.targetFolder, GetRootLength(sfx.targetFolder));
    if (sfx.osKind != OS_WINDOWS_9X) {
        CopyWithBackslash(folder, sfx.targetFolder, lstrlenW(sfx.targetFolder));
        return AskFreeSpace(folder, space) || AskFreeSpace(root, space);
    }
    char ansiRoot[PATH_SIZE];
    return FsNarrow(root, ansiRoot, PATH_SIZE) && GetRootSpace9x(ansiRoot, space);
}

static int SumWalk(const ZipView *zip, uint64_t clusterSize, uint64_t *required)
{
    ZipEntry entry;
    uint32_t count;
    if (FindFirstCentralEntry(zip, &entry, &count, NULL) != WALK_OK)
        return 1;
    for (;;) {
        sfx.progressTotal += (uint64_t)entry.uncompressedSize + 1;
        *required += (entry.uncompressedSize + clusterSize - 1) / clusterSize * clusterSize;
        if (!MoreCentralEntries(zip, &entry, &count))
            return 0;
        if (FindNextCentralEntry(zip, &entry, NULL) != WALK_OK)
            return 1;
    }
}

// Sums the space every entry takes and the progress units; 1 after a
// reported walk failure.
static int SumEntries(uint64_t clusterSize, uint64_t *required)
{
    ZipView zip;
    ArchivePiece directory = {};
    sfx.progressTotal = 0;
    *required = 0;
    int result = OpenZipView(&zip, &directory) != 0 ? 1 : SumWalk(&zip, clusterSize, required);
    CloseZipView(&directory);
    return result;
}

// Too little space: the user decides, or, in a quiet run, the run ends as
// a full disk would end it (nobody is there to make room).
static int AskAboutSpace(uint64_t required, uint64_t available, BOOL *proceed)
{
    char requiredText[NUMBER_TEXT_SIZE], availableText[NUMBER_TEXT_SIZE], text[SPACE_TEXT_SIZE];
    FormatNumber(requiredText, (uint32_t)required, (uint32_t)(required >> 32));
    FormatNumber(availableText, (uint32_t)available, (uint32_t)(available >> 32));
    LogFormat("not enough space: %s bytes required, %s bytes available", requiredText, availableText);
    if (sfx.quiet) {
        NoteFailure(EXIT_WRITE_FAILED);
        CloseArchive();
        return 1;
    }
    wsprintfA(text, MessageTable[MSG_SPACE_QUESTION], requiredText, availableText,
              sfx.mainDialog ? "" : MessageTable[MSG_SAFE_MODE_NOTE]);
    int answer = MessageBoxA(sfx.mainDialog, text, BoxCaption(MessageTable[MSG_QUESTION]),
                             MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer == IDYES) {
        *proceed = TRUE;
        return 0;
    }
    if (answer == IDNO && sfx.mainDialog) {
        *proceed = FALSE;
        return 0;
    }
    NoteFailure(answer ? EXIT_CANCELLED : EXIT_FAILED);
    CloseArchive();
    return 1;
}

int CheckFreeSpace(BOOL *proceed)
{
    VolumeSpace space;
    if (!GetTargetSpace(&space))
        return ReportStop(MSG_FREE_SPACE, GetLastError());
    uint64_t clusterSize = (uint64_t)space.sectorsPerCluster * space.bytesPerSector;
    uint64_t available = (uint64_t)space.freeClusters * clusterSize;
    if (clusterSize == 0)
        clusterSize = 1;    // a volume that reports no geometry must not divide by zero

    uint64_t required;
    if (SumEntries(clusterSize, &required) != 0)
        return 1;
    if (available >= required) {
        *proceed = TRUE;
        return 0;
    }
    return AskAboutSpace(required, available, proceed);
}
