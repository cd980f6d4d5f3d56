// The log writer.  Text reaches the file as UTF-8 (through UTF-16 from the
// ANSI code page), so names of any language read alike whatever the
// machine's code pages; Windows 95 without UTF-8 conversion gets the ANSI
// bytes as they are.  A name comes from the archive, so a hostile one must
// not forge a line (say "end: exit code 0") for a reader that splits lines
// at Unicode's separators, nor pass for another name.
#include "report/log.h"
#include <stdarg.h>
#include "base/state.h"
#include "port/port.h"
#include "util/visible.h"

enum { LOG_FORMAT_SIZE = 1025 };    // wvsprintfA writes at most 1,024 characters

BOOL OpenLog(const FsPath *path)
{
    // Appending by the system where it can (the NT family): another
    // program's lines in the same file then never overlap ours.
    BOOL nt = sfx.osKind != OS_WINDOWS_9X;
    HANDLE file = FsCreateFile(path, nt ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        sfx.logError = GetLastError();
        if (sfx.logError == 0)
            sfx.logError = ERROR_OPEN_FAILED;
        return FALSE;
    }
    sfx.logFile = file;
    return TRUE;
}

BOOL LogIsOpen(void)
{
    return sfx.logFile != NULL;
}

static void WriteBytes(const char *bytes, int length)
{
    if (!sfx.logFile || length <= 0)
        return;
    if (sfx.osKind == OS_WINDOWS_9X)
        SetFilePointer(sfx.logFile, 0, NULL, FILE_END);
    DWORD written;
    WriteFile(sfx.logFile, bytes, (DWORD)length, &written, NULL);
}

// Bytes the system could not convert, as they are: better than nothing.
// Line breaks and tabs would still break the one-line-per-event form.
static void WriteRaw(const char *text)
{
    int length = lstrlenA(text);
    char *copy = (char *)PortAlloc(length + 1);
    if (!copy)
        return;
    for (int i = 0; i <= length; i++)
        copy[i] = text[i] == '\r' || text[i] == '\n' || text[i] == '\t' ? ' ' : text[i];
    WriteBytes(copy, length);
    PortFree(copy);
}

// `units` UTF-16 units as UTF-8, every character that would end a line or
// hide or reorder text shown as its code point (util/visible.h); FALSE when
// the system cannot convert or the heap is out.
static BOOL WriteUtf16(const WCHAR *text, int units)
{
    WCHAR *escaped = (WCHAR *)PortAlloc((SIZE_T)units * ESCAPED_UNIT_MAX * sizeof(WCHAR));
    if (!escaped)
        return FALSE;
    uint32_t length = EscapeHiddenCharacters((const uint16_t *)text, (uint32_t)units, (uint16_t *)escaped);
    int size = length ? WideCharToMultiByte(CP_UTF8, 0, escaped, (int)length, NULL, 0, NULL, NULL) : 0;
    char *bytes = size > 0 ? (char *)PortAlloc(size) : NULL;
    if (bytes) {
        WideCharToMultiByte(CP_UTF8, 0, escaped, (int)length, bytes, size, NULL, NULL);
        WriteBytes(bytes, size);
        PortFree(bytes);
    }
    PortFree(escaped);
    return bytes != NULL;
}

void LogWide(const WCHAR *text)
{
    if (sfx.logFile && text && *text)
        WriteUtf16(text, lstrlenW(text));
}

// `text` in code page `codePage`, through UTF-16.
static void LogInCodePage(const char *text, UINT codePage)
{
    if (!sfx.logFile || !text || !*text)
        return;
    int length = lstrlenA(text);
    WCHAR *wide = (WCHAR *)PortAlloc((length + 1) * sizeof(WCHAR));
    int units = wide ? MultiByteToWideChar(codePage, 0, text, length, wide, length + 1) : 0;
    if (units <= 0 || !WriteUtf16(wide, units))
        WriteRaw(text);
    PortFree(wide);
}

void LogUtf8(const char *text)
{
    LogInCodePage(text, CP_UTF8);
}

void LogAnsi(const char *text)
{
    LogInCodePage(text, CP_ACP);
}

void LogPath(const FsPath *path)
{
    if (path->wide)
        LogWide(path->wide);
    else
        LogAnsi(path->ansi);
}

void LogEndLine(void)
{
    WriteBytes("\r\n", 2);
}

void LogStamp(void)
{
    if (!sfx.logFile)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    WriteBytes(stamp, lstrlenA(stamp));
}

void LogName(const char *label, const FsPath *name, const char *text)
{
    if (!sfx.logFile)
        return;
    LogAnsi(label);
    LogAnsi(": ");
    LogPath(name);
    if (text) {
        LogAnsi(": ");
        LogAnsi(text);
    }
    LogEndLine();
}

void LogFormat(const char *format, ...)
{
    if (!sfx.logFile)
        return;
    char *line = (char *)PortAlloc(LOG_FORMAT_SIZE);
    if (!line)
        return;
    va_list values;
    va_start(values, format);
    wvsprintfA(line, format, values);
    va_end(values);
    LogAnsi(line);
    LogEndLine();
    PortFree(line);
}
