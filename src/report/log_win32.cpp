// The log writer.  Text reaches the file as UTF-8 (through UTF-16 from the
// ANSI code page), so names of any language read alike whatever the
// machine's code pages; Windows 95 without UTF-8 conversion gets the ANSI
// bytes as they are.
#include "report/log.h"
#include <stdarg.h>
#include "base/state.h"
#include "port/port.h"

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

// Line breaks and tabs of a text (a system message ends in one) would
// break the one-line-per-event form.
static void Flatten(char *bytes, int length)
{
    for (int i = 0; i < length; i++)
        if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\t')
            bytes[i] = ' ';
}

// `units` UTF-16 units (-1: up to the terminator) as UTF-8; FALSE when the
// system cannot convert or the heap is out.
static BOOL WriteUtf16(const WCHAR *text, int units)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, units, NULL, 0, NULL, NULL);
    if (size <= 0)
        return FALSE;
    char *bytes = (char *)PortAlloc(size);
    if (!bytes)
        return FALSE;
    int length = WideCharToMultiByte(CP_UTF8, 0, text, units, bytes, size, NULL, NULL);
    if (length > 0 && units == -1)
        length--;   // the terminator
    Flatten(bytes, length);
    WriteBytes(bytes, length);
    PortFree(bytes);
    return length >= 0;
}

void LogWide(const WCHAR *text)
{
    if (sfx.logFile && text && *text)
        WriteUtf16(text, -1);
}

void LogUtf8(const char *text)
{
    if (!sfx.logFile || !text || !*text)
        return;
    int length = lstrlenA(text);
    char *copy = (char *)PortAlloc(length + 1);
    if (!copy)
        return;
    lstrcpyA(copy, text);
    Flatten(copy, length);
    WriteBytes(copy, length);
    PortFree(copy);
}

void LogAnsi(const char *text)
{
    if (!sfx.logFile || !text || !*text)
        return;
    int length = lstrlenA(text);
    WCHAR *wide = (WCHAR *)PortAlloc((length + 1) * sizeof(WCHAR));
    int units = wide ? MultiByteToWideChar(CP_ACP, 0, text, length, wide, length + 1) : 0;
    if (units <= 0 || !WriteUtf16(wide, units))
        LogUtf8(text);      // the ANSI bytes as they are: better than nothing
    PortFree(wide);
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
