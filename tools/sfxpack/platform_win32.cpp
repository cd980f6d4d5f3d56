// The packer's system services on Windows (see platform.h).  Every path goes
// through the wide calls, so that names in any script are read and written
// whatever the ANSI code page; the packer itself sees UTF-8.  Names that are
// not UTF-16 (a lone surrogate, which NTFS allows) travel as the bytes
// WTF-8 gives them: they reopen the same file, and the packer refuses them
// as names that are not UTF-8 text, as it refuses such names on Linux.
#include "platform.h"

#include <windows.h>
#include <shellapi.h>
#include <winternl.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>

// --- UTF-8 and UTF-16 ----------------------------------------------------

static void AppendUtf8(std::string *out, uint32_t code)
{
    if (code < 0x80) {
        *out += (char)code;
    } else if (code < 0x800) {
        *out += (char)(0xC0 | (code >> 6));
        *out += (char)(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += (char)(0xE0 | (code >> 12));
        *out += (char)(0x80 | ((code >> 6) & 0x3F));
        *out += (char)(0x80 | (code & 0x3F));
    } else {
        *out += (char)(0xF0 | (code >> 18));
        *out += (char)(0x80 | ((code >> 12) & 0x3F));
        *out += (char)(0x80 | ((code >> 6) & 0x3F));
        *out += (char)(0x80 | (code & 0x3F));
    }
}

// The code point at `at` and its length in bytes; 0 when no sequence of
// UTF-8 starts there.  With `surrogates`, the WTF-8 form of a lone
// surrogate counts too.
static size_t DecodeUtf8(const std::string &text, size_t at, uint32_t *code, bool surrogates)
{
    static const uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
    unsigned char lead = (unsigned char)text[at];
    size_t count = lead < 0x80 ? 1 : lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (count == 0 || at + count > text.size())
        return 0;
    uint32_t value = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t k = 1; k < count; k++) {
        unsigned char c = (unsigned char)text[at + k];
        if ((c & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (c & 0x3F);
    }
    if (value < MIN[count] || value > 0x10FFFF || (!surrogates && value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return count;
}

static std::string Narrow(const wchar_t *text, size_t length)
{
    std::string result;
    for (size_t i = 0; i < length; i++) {
        uint32_t code = (uint16_t)text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + ((uint16_t)text[++i] - 0xDC00);
        AppendUtf8(&result, code);
    }
    return result;
}

static std::string Narrow(const wchar_t *text)
{
    return Narrow(text, wcslen(text));
}

// A byte that starts no sequence stands for the character of the same value,
// so that no text is cut short; paths made here are always well formed.
static std::wstring Widen(const std::string &text)
{
    std::wstring result;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = (unsigned char)text[at];
        size_t count = DecodeUtf8(text, at, &code, true);
        at += count ? count : 1;
        if (code >= 0x10000) {
            result += (wchar_t)(0xD800 + ((code - 0x10000) >> 10));
            result += (wchar_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += (wchar_t)code;
        }
    }
    return result;
}

// The full path of `base` ("." the current folder, "C:" that drive's
// current folder, "\\" the current drive's root), or empty.
static std::wstring FullPathOf(const wchar_t *base)
{
    DWORD length = GetFullPathNameW(base, 0, 0, 0);
    std::wstring full(length, L'\0');
    length = length ? GetFullPathNameW(base, length, &full[0], 0) : 0;
    if (length == 0 || length >= full.size())
        return L"";
    full.resize(length);
    return full;
}

// `wide` as a full path behind the \\?\ prefix, which the system takes as
// it stands: a name is never a device (CON, aux.txt), keeps a dot or blank
// at its end, and the path may be longer than MAX_PATH.  The prefix wants
// a canonical path, and GetFullPathNameW would itself make "dir\CON" the
// console, so only the root is asked of it and the "." and ".." steps are
// taken here.
static std::wstring LongPath(std::wstring wide)
{
    for (wchar_t &c : wide)
        if (c == L'/')
            c = L'\\';
    // A path given in the device or \\?\ form is taken as it stands.
    if (wide.compare(0, 4, L"\\\\?\\") == 0 || wide.compare(0, 4, L"\\\\.\\") == 0)
        return wide;
    bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
    std::wstring root, rest;
    if (wide.compare(0, 2, L"\\\\") == 0) {
        size_t server = wide.find(L'\\', 2);
        size_t share = server == std::wstring::npos ? server : wide.find(L'\\', server + 1);
        root = L"\\\\?\\UNC\\" + wide.substr(2, share == std::wstring::npos ? share : share - 2);
        rest = share == std::wstring::npos ? L"" : wide.substr(share);
    } else if (drive) {
        root = L"\\\\?\\" + wide.substr(0, 2);
        rest = wide.substr(2);
    } else {
        // Relative to a drive's current folder ("C:x"), the current drive
        // ("\\x") or the current folder.
        size_t cut = wide.size() >= 2 && wide[1] == L':' ? 2 : wide.compare(0, 1, L"\\") == 0 ? 1 : 0;
        std::wstring base = FullPathOf(cut == 2 ? wide.substr(0, 2).c_str() : cut == 1 ? L"\\" : L".");
        bool full = base.compare(0, 2, L"\\\\") == 0 || (base.size() >= 3 && base[1] == L':' && base[2] == L'\\');
        return full ? LongPath(base + L"\\" + wide.substr(cut)) : wide;
    }
    std::vector<std::wstring> steps;
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos)
            end = rest.size();
        std::wstring step = rest.substr(start, end - start);
        if (step == L"..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != L".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    for (const std::wstring &step : steps)
        root += L"\\" + step;
    return steps.empty() ? root + L"\\" : root;
}

// `path` for the wide file calls.
static std::wstring WidePath(const std::string &path)
{
    return LongPath(Widen(path));
}

// The system's text for `error`, without its closing full stop.
static std::string ErrorText(DWORD error)
{
    wchar_t *buffer = 0;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  0, error, 0, (wchar_t *)&buffer, 0, 0);
    std::string text = length ? Narrow(buffer, length) : "";
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "Windows error " + std::to_string(error) : text;
}

// --- arguments -----------------------------------------------------------

void PlatformUtf8Arguments(int *argc, char ***argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    // Kept for the life of the process, as the C runtime keeps argv.
    static std::vector<std::string> texts;
    static std::vector<char *> pointers;
    for (int i = 0; i < count; i++)
        texts.push_back(Narrow(wide[i]));
    LocalFree(wide);
    for (std::string &text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(0);
    *argc = count;
    *argv = pointers.data();
}

// --- files and folders ---------------------------------------------------

static time_t FileTimeToUnix(const FILETIME &when)
{
    int64_t ticks = (int64_t)(((uint64_t)when.dwHighDateTime << 32) | when.dwLowDateTime);
    int64_t since = ticks - 116444736000000000LL;
    int64_t seconds = since / 10000000;
    if (since % 10000000 < 0)
        seconds--;
    return (time_t)seconds;
}

// Symbolic links and junctions stand for another name; other reparse
// points (deduplicated or cloud files) are the file itself.
static bool IsLinkTag(DWORD tag)
{
    return (tag & 0x20000000) != 0;
}

static void FillStatus(DWORD attributes, uint64_t size, const FILETIME &modified, PlatformFileStatus *status)
{
    *status = PlatformFileStatus();
    status->isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status->isFile = !status->isFolder && !(attributes & FILE_ATTRIBUTE_DEVICE);
    status->readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    status->hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    status->system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    status->size = size;
    status->modified = FileTimeToUnix(modified);
}

static bool Failed(DWORD error, std::string *text, bool *missing)
{
    if (missing)
        *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    *text = ErrorText(error);
    return false;
}

// What the link leads to, through a handle opened on it.
static bool FollowedStatus(const std::wstring &path, PlatformFileStatus *status, std::string *error, bool *missing)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(GetLastError(), error, missing);
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    DWORD failure = GetLastError();
    CloseHandle(file);
    if (!ok)
        return Failed(failure, error, missing);
    FillStatus(info.dwFileAttributes, ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow, info.ftLastWriteTime,
               status);
    return true;
}

bool PlatformGetStatus(const std::string &path, bool followLinks, PlatformFileStatus *status, std::string *error,
                       bool *missing)
{
    std::wstring wide = WidePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return Failed(GetLastError(), error, missing);
    if (missing)
        *missing = false;
    bool link = false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(wide.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            link = IsLinkTag(found.dwReserved0);
            FindClose(search);
        }
    }
    if (link && followLinks)
        return FollowedStatus(wide, status, error, missing);
    FillStatus(data.dwFileAttributes, ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow, data.ftLastWriteTime,
               status);
    status->isLink = link;
    return true;
}

bool PlatformFileIdentity(const std::string &path, PlatformFileId *id)
{
    HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (ok) {
        id->volume = info.dwVolumeSerialNumber;
        id->file = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    }
    return ok;
}

// Wine's GetFinalPathNameByHandleW reads the handle's name into a buffer of
// MAX_PATH characters and fails past it (ERROR_MORE_DATA).  The name asked
// of ntdll with room enough is "\??\C:\..." there, the same path; Windows
// gives a device path instead, and its own call has no such limit.
static bool WineFinalPath(HANDLE file, std::wstring *name)
{
    typedef LONG(WINAPI * QueryObjectFn)(HANDLE, int, void *, ULONG, ULONG *);
    enum { OBJECT_NAME_INFORMATION_CLASS = 1 };
    QueryObjectFn query = (QueryObjectFn)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject");
    std::vector<uint64_t> buffer((sizeof(UNICODE_STRING) + 2 * 32768) / sizeof(uint64_t) + 1);
    ULONG size = (ULONG)(buffer.size() * sizeof(uint64_t)), used = 0;
    if (!query || query(file, OBJECT_NAME_INFORMATION_CLASS, buffer.data(), size, &used) != 0)
        return false;
    const UNICODE_STRING *text = (const UNICODE_STRING *)buffer.data();
    std::wstring found(text->Buffer, text->Length / sizeof(wchar_t));
    if (found.size() < 7 || found.compare(0, 4, L"\\??\\") != 0 || found[5] != L':' || found[6] != L'\\')
        return false;
    *name = L"\\\\?\\" + found.substr(4);
    return true;
}

bool PlatformFinalPath(const std::string &path, std::string *final, std::string *error)
{
    HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, 0);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(GetLastError(), error, 0);
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, &name[0], (DWORD)name.size(), VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(file, &name[0], (DWORD)name.size(), VOLUME_NAME_DOS);
    }
    DWORD failure = GetLastError();
    bool found = length > 0 && length < name.size();
    if (found)
        name.resize(length);
    else if (failure == ERROR_MORE_DATA)
        found = WineFinalPath(file, &name);
    CloseHandle(file);
    if (!found)
        return Failed(failure, error, 0);
    *final = Narrow(name.c_str(), name.size());
    return true;
}

bool PlatformListFolder(const std::string &folder, std::vector<std::string> *names, std::string *error)
{
    std::wstring pattern = WidePath(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND)
            return true;
        return Failed(failure, error, 0);
    }
    do {
        std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..")
            names->push_back(name);
    } while (FindNextFileW(search, &found));
    DWORD failure = GetLastError();
    FindClose(search);
    return failure == ERROR_NO_MORE_FILES || Failed(failure, error, 0);
}

FILE *PlatformOpenFile(const std::string &path, const char *mode)
{
    return _wfopen(WidePath(path).c_str(), Widen(mode).c_str());
}

bool PlatformTruncate(FILE *file, uint64_t size, std::string *error)
{
    if (fflush(file) == 0 && _chsize_s(_fileno(file), (__int64)size) == 0)
        return true;
    *error = strerror(errno);
    return false;
}

bool PlatformMapFile(const std::string &path, PlatformMapping *mapping, std::string *error)
{
    *mapping = PlatformMapping();
    // Others may go on writing: the packer reads its own output back while
    // it still holds it open.
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(GetLastError(), error, 0);
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) != 0;
    DWORD failure = GetLastError();
    if (ok && size.QuadPart > 0) {
        HANDLE section = CreateFileMappingW(file, 0, PAGE_READONLY, 0, 0, 0);
        const void *view = section ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : 0;
        failure = GetLastError();
        if (section)
            CloseHandle(section);
        ok = view != 0;
        mapping->data = (const uint8_t *)view;
    }
    CloseHandle(file);
    if (!ok)
        return Failed(failure, error, 0);
    mapping->size = (uint64_t)size.QuadPart;
    return true;
}

void PlatformUnmapFile(PlatformMapping *mapping)
{
    if (mapping->data)
        UnmapViewOfFile(mapping->data);
    *mapping = PlatformMapping();
}

FILE *PlatformCreateTemporary(const std::string &prefix, const std::string &suffix, std::string *path,
                              std::string *error)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static uint32_t counter;
    uint32_t seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 100; attempt++) {
        uint32_t value = seed + 7919u * ++counter;
        std::string unique;
        for (int i = 0; i < 6; i++, value /= 36)
            unique += LETTERS[value % 36];
        *path = prefix + unique + suffix;
        HANDLE file = CreateFileW(WidePath(*path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, 0);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            Failed(GetLastError(), error, 0);
            return 0;
        }
        int fd = _open_osfhandle((intptr_t)file, _O_RDWR | _O_BINARY);
        FILE *stream = fd >= 0 ? _fdopen(fd, "w+b") : 0;
        if (stream)
            return stream;
        *error = strerror(errno);
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(file);
        PlatformRemoveFile(*path);
        return 0;
    }
    *error = "no free name";
    return 0;
}

bool PlatformMakeExecutable(const std::string &, std::string *)
{
    return true;
}

bool PlatformReplaceFile(const std::string &from, const std::string &to, std::string *error)
{
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    return Failed(GetLastError(), error, 0);
}

void PlatformRemoveFile(const std::string &path)
{
    DeleteFileW(WidePath(path).c_str());
}

std::string PlatformSelfPath(const char *argv0)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(0, buffer.data(), (DWORD)buffer.size());
        if (length == 0)
            return argv0;
        if (length < buffer.size())
            return Narrow(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

size_t PlatformLastSeparator(const std::string &path)
{
    return path.find_last_of("/\\");
}

static bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::string PlatformFolderOf(const std::string &path)
{
    bool drive = path.size() >= 2 && path[1] == ':' && isalpha((unsigned char)path[0]);
    size_t slash = PlatformLastSeparator(path);
    if (slash == std::string::npos)
        return drive ? path.substr(0, 2) : "";
    // The root keeps its separator: "C:\", "\", a share's "\\server\share\".
    if (slash == 0 || (drive && slash == 2))
        return path.substr(0, slash + 1);
    std::string folder = path.substr(0, slash);
    if (folder.size() > 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
        size_t server = folder.find_first_of("/\\", 2);
        if (server != std::string::npos && folder.find_first_of("/\\", server + 1) == std::string::npos)
            return folder + "\\";
    }
    return folder;
}

void PlatformLocalTime(time_t when, struct tm *local)
{
    uint64_t ticks = (uint64_t)((int64_t)when * 10000000 + 116444736000000000LL);
    FILETIME universal = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    SYSTEMTIME utc, there;
    if (!FileTimeToSystemTime(&universal, &utc) || !SystemTimeToTzSpecificLocalTime(0, &utc, &there))
        memset(&there, 0, sizeof there);
    *local = tm();
    local->tm_year = there.wYear ? there.wYear - 1900 : 0;
    local->tm_mon = there.wMonth ? there.wMonth - 1 : 0;
    local->tm_mday = there.wDay;
    local->tm_hour = there.wHour;
    local->tm_min = there.wMinute;
    local->tm_sec = there.wSecond;
    local->tm_wday = there.wDayOfWeek;
}

// --- text ----------------------------------------------------------------

void PlatformWriteText(FILE *stream, const std::string &text)
{
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(handle, &mode)) {
        fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // What the C library holds back comes first.
    fflush(stream);
    std::wstring wide = Widen(text);
    const wchar_t *at = wide.c_str();
    size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD piece = left > 16384 ? 16384 : (DWORD)left;
        if (!WriteConsoleW(handle, at, piece, &written, 0) || written == 0)
            break;
        at += written;
        left -= written;
    }
}

std::string PlatformTerminalText(const std::string &text)
{
    return text;
}

char16_t PlatformUpperUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'a' && unit <= 'z' ? (char16_t)(unit - 'a' + 'A') : unit;
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit;
    wchar_t in = (wchar_t)unit, out = in;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1) != 1)
        return unit;
    return (char16_t)out;
}

bool PlatformCodePageKnown(int codePage)
{
    return codePage == 65001 || (codePage > 0 && codePage < 65000 && IsValidCodePage((UINT)codePage));
}

// Windows gives the bytes that some single-byte pages leave undefined a
// character of their own: the C1 control of the same value (1252's 0x81) or
// one from the private use area.  Linux's tables leave them undefined, and
// so does the packer here, so that both refuse and show the same names.
static bool IsStandIn(unsigned char byte, uint16_t unit)
{
    return (byte >= 0x80 && byte <= 0x9F && unit == byte) || (unit >= 0xE000 && unit <= 0xF8FF);
}

// The bytes of one character in `codePage`: 0 when the page does not hold it
// exactly.
static int EncodeCharacter(int codePage, const wchar_t *units, int count, char bytes[8])
{
    BOOL usedDefault = FALSE;
    int made = WideCharToMultiByte((UINT)codePage, WC_NO_BEST_FIT_CHARS, units, count, bytes, 8, 0, &usedDefault);
    if (made <= 0 || usedDefault)
        return 0;
    if (made == 1 && count == 1 && IsStandIn((unsigned char)bytes[0], (uint16_t)units[0]))
        return 0;
    wchar_t back[4];
    int read = MultiByteToWideChar((UINT)codePage, MB_ERR_INVALID_CHARS, bytes, made, back, 4);
    if (read != count || memcmp(back, units, count * sizeof(wchar_t)) != 0)
        return 0;
    return made;
}

bool PlatformEncodeText(const std::string &text, int codePage, std::string *encoded, size_t *failedAt)
{
    encoded->clear();
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        size_t length = DecodeUtf8(text, at, &code, false);
        char bytes[8];
        wchar_t units[2];
        int count = code >= 0x10000 ? 2 : 1;
        units[0] = count == 2 ? (wchar_t)(0xD800 + ((code - 0x10000) >> 10)) : (wchar_t)code;
        units[1] = (wchar_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
        int made = length == 0 ? 0 : codePage == 65001 ? -1 : EncodeCharacter(codePage, units, count, bytes);
        if (made == 0) {
            *failedAt = at;
            return false;
        }
        if (made < 0)
            encoded->append(text, at, length);
        else
            encoded->append(bytes, made);
        at += length;
    }
    return true;
}

bool PlatformDecodeText(const std::string &bytes, int codePage, std::string *decoded, size_t *failedAt)
{
    decoded->clear();
    for (size_t at = 0; at < bytes.size();) {
        unsigned char lead = (unsigned char)bytes[at];
        uint32_t code = 0;
        size_t length = 0;
        if (codePage == 65001) {
            length = DecodeUtf8(bytes, at, &code, false);
        } else {
            length = IsDBCSLeadByteEx((UINT)codePage, lead) ? 2 : 1;
            wchar_t unit;
            if (at + length > bytes.size() ||
                MultiByteToWideChar((UINT)codePage, MB_ERR_INVALID_CHARS, bytes.data() + at, (int)length, &unit, 1) != 1 ||
                (length == 1 && IsStandIn(lead, (uint16_t)unit)))
                length = 0;
            code = (uint16_t)unit;
        }
        if (length == 0) {
            *failedAt = at;
            return false;
        }
        AppendUtf8(decoded, code);
        at += length;
    }
    return true;
}

// --- programs ------------------------------------------------------------

// cmd.exe's operators: started without it, the program would get them as
// they stand, and a "&& copy ..." would become its arguments.
static const char CMD_OPERATORS[] = "&|<>";

// What cmd.exe reads in a batch file's arguments even within quotes: "%",
// and "!" with delayed expansion, always; "&", "|" and "^" once a quote it
// does not take for escaped (cmd.exe knows no \") has turned its quoting
// around.
static const char CMD_READS[] = "&|^%!";

bool PlatformSplitCommand(const std::string &command, std::vector<std::string> *words, std::string *problem)
{
    words->clear();
    bool quoted = false;
    size_t backslashes = 0, opening = 0;
    for (size_t at = 0; at < command.size(); at++) {
        char c = command[at];
        if (c == '"' && backslashes % 2 == 0) {
            quoted = !quoted;
            opening = at;
        } else if (!quoted && strchr(CMD_OPERATORS, c)) {
            *problem = std::string("an unquoted '") + c + "' at character " + std::to_string(at + 1) +
                       ", which cmd.exe would act on; sfxpack starts the program itself, without cmd.exe: put the "
                       "character in double quotes to pass it on as it is, or run the steps as a batch file that "
                       "reads the path from \"%SFXPACK_FILE%\"";
            return false;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    if (quoted) {
        *problem = "a double quote that is not closed at character " + std::to_string(opening + 1);
        return false;
    }
    size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos) {
        *problem = "the command names no program";
        return false;
    }
    // Leading blanks would make the program's name empty.
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(Widen(command.substr(start)).c_str(), &count);
    if (!wide) {
        *problem = ErrorText(GetLastError());
        return false;
    }
    for (int i = 0; i < count; i++)
        words->push_back(Narrow(wide[i]));
    LocalFree(wide);
    return true;
}

// The folders CreateProcess looks in for a program named without one, in
// its order: the packer's own, the current one, the system folder, the
// 16-bit system folder, the Windows folder, then PATH.
static std::wstring ProgramSearchPath(void)
{
    std::wstring self = Widen(PlatformSelfPath(""));
    size_t slash = self.find_last_of(L"\\/");
    std::wstring path = slash == std::wstring::npos ? L"" : self.substr(0, slash);
    path += L";" + FullPathOf(L".");
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length && length < MAX_PATH)
        path += L";" + std::wstring(folder, length);
    length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length && length < MAX_PATH)
        path += L";" + std::wstring(folder, length) + L"\\System;" + std::wstring(folder, length);
    DWORD size = GetEnvironmentVariableW(L"PATH", 0, 0);
    std::wstring variable(size, L'\0');
    size = size ? GetEnvironmentVariableW(L"PATH", &variable[0], size) : 0;
    if (size && size < variable.size())
        path += L";" + variable.substr(0, size);
    return path;
}

// Whether the file starts as a program image does; anything else that
// CreateProcess starts, it starts through an interpreter.
static bool IsImage(const std::wstring &path)
{
    HANDLE file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    char magic[2] = {0, 0};
    DWORD read = 0;
    bool image = ReadFile(file, magic, 2, &read, 0) && read == 2 && magic[0] == 'M' && magic[1] == 'Z';
    CloseHandle(file);
    return image;
}

bool PlatformFindProgram(const std::string &name, std::string *program, const char **interpreted,
                         std::string *problem)
{
    std::wstring wide = Widen(name);
    size_t folder = wide.find_last_of(L"\\/:");
    bool extension = wide.find(L'.', folder == std::wstring::npos ? 0 : folder + 1) != std::wstring::npos;
    std::wstring found;
    if (folder != std::wstring::npos) {
        found = FullPathOf((wide + (extension ? L"" : L".exe")).c_str());
        if (found.empty() || GetFileAttributesW(LongPath(found).c_str()) == INVALID_FILE_ATTRIBUTES) {
            *problem = "cannot find the program " + name;
            return false;
        }
    } else {
        std::wstring path = ProgramSearchPath();
        DWORD length = SearchPathW(path.c_str(), wide.c_str(), L".exe", 0, 0, 0);
        found.assign(length, L'\0');
        length = length ? SearchPathW(path.c_str(), wide.c_str(), L".exe", length, &found[0], 0) : 0;
        if (length == 0 || length >= found.size()) {
            *problem = "cannot find the program " + name + " in sfxpack's folder, the current folder, the system "
                       "folders or PATH";
            return false;
        }
        found.resize(length);
    }
    *program = Narrow(found.c_str(), found.size());
    *interpreted = IsImage(found) ? 0 : CMD_READS;
    return true;
}

// One argument as the C runtime and CommandLineToArgvW read it back: in
// quotes when it is empty or holds a blank or a quote; within them a quote
// gets a backslash, and the backslashes before a quote or the closing one
// are doubled.
static std::wstring QuotedArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (size_t at = 0;; at++) {
        size_t backslashes = 0;
        while (at < argument.size() && argument[at] == L'\\') {
            at++;
            backslashes++;
        }
        if (at == argument.size()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[at] == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        quoted += argument[at];
    }
    return quoted + L"\"";
}

bool PlatformRunProgram(const std::string &program, const std::vector<std::string> &words, const char *variable,
                        const std::string &value, int *exitStatus, std::string *problem)
{
    fflush(stdout);
    fflush(stderr);
    // The program's name is read without escapes, and a name holds no quote.
    // The path found goes first, so that cmd.exe, which reads a batch
    // file's name again, runs the one found.
    std::wstring line = L"\"" + Widen(program) + L"\"";
    for (size_t i = 1; i < words.size(); i++)
        line += L" " + QuotedArgument(Widen(words[i]));
    if (!SetEnvironmentVariableW(Widen(variable).c_str(), Widen(value).c_str())) {
        *problem = std::string("cannot set ") + variable + ": " + ErrorText(GetLastError());
        return false;
    }
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');
    if (!CreateProcessW(Widen(program).c_str(), writable.data(), 0, 0, TRUE, 0, 0, 0, &startup, &process)) {
        *problem = "cannot start " + program + ": " + ErrorText(GetLastError());
        return false;
    }
    CloseHandle(process.hThread);
    DWORD code = 0;
    bool ended = WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                 GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!ended) {
        *problem = "cannot wait for the signing command: " + ErrorText(GetLastError());
        return false;
    }
    *exitStatus = (int)code;
    return true;
}
