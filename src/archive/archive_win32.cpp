// OpenArchive and CloseArchive: the stub's own file, its appended header and
// the resolution of the target folder's base.
#include "archive/archive.h"
#include "archive/sfxheader.h"
#include "base/fspath.h"
#include "base/state.h"
#include "port/port.h"
#include "report/messages.h"
#include "report/report.h"
#include "util/bytes.h"
#include "util/paths.h"

enum {
    TITLE_MAX = 256,            // bound of the title copy: 255 characters and the terminator
    REGISTRY_VALUE_SIZE = 260,  // characters of the registry value, with its terminator
    VIEW_ALIGNMENT = 0x10000    // the allocation granularity of every Windows: views start at multiples of it
};

static int Fail(int messageIndex, DWORD systemError)
{
    return ReportStop(messageIndex, systemError);
}

const char *HeaderText(unsigned fieldOffset)
{
    return GetHeaderText(sfx.archiveView, sfx.archiveViewSize, sfx.header, fieldOffset);
}

uint32_t HeaderFlags(void)
{
    return LoadLe32(sfx.header + SFXH_FLAGS);
}

int RunsWithoutDialog(void)
{
    return sfx.quiet || ((HeaderFlags() & SFXF_NO_DIALOG) && !sfx.safeMode);
}

static BOOL PieceHolds(const ArchivePiece *piece, uint64_t offset, uint32_t count)
{
    return piece->bytes && offset >= piece->start && offset + count <= piece->start + piece->size;
}

void UnmapArchivePiece(ArchivePiece *piece)
{
    if (piece->view)
        UnmapViewOfFile(piece->view);
    piece->view = NULL;
    piece->bytes = NULL;
    piece->size = 0;
}

const uint8_t *MapArchiveRange(ArchivePiece *piece, uint64_t offset, uint32_t count)
{
    if (PieceHolds(piece, offset, count))
        return piece->bytes + (offset - piece->start);
    UnmapArchivePiece(piece);
    if (!sfx.archiveView)
        return NULL;    // a stop closed the archive; the reader ends without a word
    uint64_t first = offset & ~(uint64_t)(VIEW_ALIGNMENT - 1);
    uint64_t want = count > (uint32_t)ARCHIVE_PIECE_SIZE ? count : (uint64_t)ARCHIVE_PIECE_SIZE;
    uint64_t end = offset + want < sfx.archiveSize ? offset + want : sfx.archiveSize;
    piece->view = MapViewOfFile(sfx.archiveMapping, FILE_MAP_READ, (DWORD)(first >> 32), (DWORD)first,
                                (SIZE_T)(end - first));
    if (!piece->view) {
        ReportStop(MSG_VIEW_ARCHIVE, GetLastError());
        return NULL;
    }
    piece->bytes = (const uint8_t *)piece->view + (offset - first);
    piece->start = offset;
    piece->size = (uint32_t)(end - offset);
    return piece->bytes;
}

// Maps the image and its header read-only (the first ARCHIVE_HEADER_VIEW
// bytes, or the whole file when it is smaller).  Before the view exists every failure
// releases what it opened itself; afterwards a report's stop closes it all.
static int MapArchive(const FsPath *image)
{
    sfx.archiveFile = FsCreateFile(image, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (sfx.archiveFile == INVALID_HANDLE_VALUE)
        return Fail(MSG_OPEN_ARCHIVE, GetLastError());

    DWORD high = 0;
    DWORD size = GetFileSize(sfx.archiveFile, &high);
    DWORD error = GetLastError();
    int failure = 0;
    if (size == INVALID_FILE_SIZE && error != NO_ERROR)
        failure = Fail(MSG_ARCHIVE_SIZE, error);
    else if (high != 0)
        failure = Fail(MSG_ARCHIVE_TOO_BIG, 0);
    if (failure) {
        CloseHandle(sfx.archiveFile);
        return failure;
    }
    sfx.archiveSize = size;

    sfx.archiveMapping = CreateFileMappingA(sfx.archiveFile, NULL, PAGE_READONLY, 0, 0, NULL);
    if (!sfx.archiveMapping) {
        failure = Fail(MSG_MAP_ARCHIVE, GetLastError());
        CloseHandle(sfx.archiveFile);
        return failure;
    }
    sfx.archiveViewSize = size < (DWORD)ARCHIVE_HEADER_VIEW ? size : (DWORD)ARCHIVE_HEADER_VIEW;
    sfx.archiveView = (const uint8_t *)MapViewOfFile(sfx.archiveMapping, FILE_MAP_READ, 0, 0, sfx.archiveViewSize);
    if (!sfx.archiveView) {
        failure = Fail(MSG_VIEW_ARCHIVE, GetLastError());
        CloseHandle(sfx.archiveMapping);
        CloseHandle(sfx.archiveFile);
        return failure;
    }
    return 0;
}

static int CopyTitle(void)
{
    const char *text = HeaderText(SFXH_TITLE);
    char *copy = (char *)PortAlloc(lstrlenA(text) + 1);
    if (!copy)
        return Fail(MSG_LOW_MEMORY, 0);
    lstrcpynA(copy, text, TITLE_MAX);
    sfx.title = copy;
    return 0;
}

// A folder query's result: 0 is failure, and so is a length that did not fit.
static BOOL QueryFits(DWORD length)
{
    return length != 0 && length < PATH_SIZE;
}

// The registry value's text, into REGISTRY_VALUE_SIZE + 1 units: in UTF-16
// on the NT family, where the value is held so; the ANSI call's, converted,
// on Windows 95/98/Me.  Data without a terminator is cut at the buffer's end.
static BOOL ReadRegistryText(HKEY root, const char *subKey, const char *valueName, WCHAR *value)
{
    HKEY key;
    LONG status;
    if (sfx.osKind == OS_WINDOWS_9X) {
        char text[REGISTRY_VALUE_SIZE + 1];
        DWORD size = REGISTRY_VALUE_SIZE;
        if (RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return FALSE;
        status = RegQueryValueExA(key, valueName, NULL, NULL, (BYTE *)text, &size);
        RegCloseKey(key);
        text[size < (DWORD)REGISTRY_VALUE_SIZE ? size : (DWORD)REGISTRY_VALUE_SIZE] = 0;
        return status == ERROR_SUCCESS && FsWiden(text, value, REGISTRY_VALUE_SIZE + 1);
    }
    WCHAR wideKey[PATH_SIZE], wideName[PATH_SIZE];
    if (!FsWiden(subKey, wideKey, PATH_SIZE) || !FsWiden(valueName, wideName, PATH_SIZE) ||
        RegOpenKeyExW(root, wideKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD size = REGISTRY_VALUE_SIZE * sizeof(WCHAR);
    status = RegQueryValueExW(key, wideName, NULL, NULL, (BYTE *)value, &size);
    RegCloseKey(key);
    size /= sizeof(WCHAR);
    value[size < (DWORD)REGISTRY_VALUE_SIZE ? size : (DWORD)REGISTRY_VALUE_SIZE] = 0;
    return status == ERROR_SUCCESS;
}

// The registry value names the base; environment references in it are
// expanded.  The root key is a predefined handle value, which the platform
// sign-extends on 64-bit systems.
static BOOL ReadRegistryBase(WCHAR *folder)
{
    const char *block = HeaderText(SFXH_BASE_SOURCE);
    HKEY root = (HKEY)(LONG_PTR)(LONG)LoadLe32((const uint8_t *)block);
    const char *subKey = block + 4;
    WCHAR value[REGISTRY_VALUE_SIZE + 1];
    return ReadRegistryText(root, subKey, subKey + lstrlenA(subKey) + 1, value) &&
           QueryFits(FsExpandFolder(value, folder));
}

// Fills targetFolder with the base folder.  Every source is read in UTF-16,
// where a name outside the ANSI code page stays itself: through the ANSI
// calls the system would give a look-alike (another folder) or question
// marks.  0, or 1 after a reported failure.
static int ResolveBase(void)
{
    WCHAR *folder = sfx.targetFolder;
    BOOL useCurrent = FALSE;
    switch (HeaderFlags() & SFXF_BASE_MASK) {
    case SFXB_TEMP: {
        DWORD length = FsQueryFolder(FS_TEMP_FOLDER, folder);
        if (!QueryFits(length))
            return Fail(MSG_TEMP_PATH, length ? ERROR_BUFFER_OVERFLOW : GetLastError());
        RemoveBackslash(folder);
        FsPath temp = {NULL, folder};
        if (FsGetAttributes(&temp) == INVALID_FILE_ATTRIBUTES) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                return Fail(MSG_FILE_ATTRIBUTES, error);
            useCurrent = TRUE;  // a missing temporary folder is not the user's fault
        }
        break;
    }
    case SFXB_WINDOWS:
        if (!QueryFits(FsQueryFolder(FS_WINDOWS_FOLDER, folder)))
            sfx.safeMode = useCurrent = TRUE;
        break;
    case SFXB_SYSTEM:
        if (!QueryFits(FsQueryFolder(FS_SYSTEM_FOLDER, folder)))
            sfx.safeMode = useCurrent = TRUE;
        break;
    case SFXB_REGISTRY:
        useCurrent = !ReadRegistryBase(folder);
        break;
    case SFXB_ENVIRONMENT:
        if (!QueryFits(FsEnvironmentFolder(HeaderText(SFXH_BASE_SOURCE), folder)))
            sfx.safeMode = useCurrent = TRUE;
        break;
    default:
        useCurrent = TRUE;
        break;
    }
    if (useCurrent) {
        DWORD length = FsQueryFolder(FS_CURRENT_FOLDER, folder);
        if (!QueryFits(length))
            return Fail(MSG_CURRENT_DIR, length ? ERROR_BUFFER_OVERFLOW : GetLastError());
    }
    return 0;
}

int OpenArchive(const FsPath *image)
{
    int failure = MapArchive(image);
    if (failure)
        return failure;

    const uint8_t *header;
    // The image checks answer with the row of the message that reports them.
    static_assert((int)SFXCHECK_NO_MZ == (int)MSG_NO_EXE && (int)SFXCHECK_NO_PE == (int)MSG_NO_PE &&
                      (int)SFXCHECK_INCOMPLETE == (int)MSG_INCOMPLETE &&
                      (int)SFXCHECK_NO_MAGIC == (int)MSG_NO_SFX_MAGIC,
                  "image check results are message rows");
    int check = CheckSfxImage(sfx.archiveView, sfx.archiveViewSize, sfx.archiveSize, &header);
    if (check != SFXCHECK_OK)
        return Fail(check, 0);
    sfx.header = header;

    if (CopyTitle() || ResolveBase())
        return 1;
    sfx.headerBaseLength = lstrlenW(sfx.targetFolder);
    // The folder text comes in the ANSI code page; one that does not convert
    // is taken as one that does not fit.
    WCHAR text[PATH_SIZE];
    if (!FsWiden(HeaderText(SFXH_FOLDER), text, PATH_SIZE) || !CombinePath(sfx.targetFolder, text))
        sfx.safeMode = TRUE;
    TrimFolderNames(sfx.targetFolder);
    MoveBytes(sfx.headerFolder, sfx.targetFolder, PATH_SIZE * sizeof(WCHAR));
    return 0;
}

void CloseArchive(void)
{
    if (sfx.archiveView) {
        UnmapViewOfFile(sfx.archiveView);
        CloseHandle(sfx.archiveMapping);
        CloseHandle(sfx.archiveFile);
        sfx.archiveView = NULL;
    }
    sfx.title = MessageTable[MSG_DEFAULT_TITLE];
}
