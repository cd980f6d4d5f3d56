// ShowUsage and the console writer.  The stub is a GUI program: Windows
// gives it no console, and a command interpreter does not wait for it, so
// text reaches a console only through a redirected standard output
// (`setup.exe /? > switches.txt`, or a deployment tool capturing it) or by
// attaching to the starting program's console (Windows XP and later).
#include "app/usage.h"
#include "base/state.h"
#include "base/syslib.h"
#include "port/port.h"
#include "report/messages.h"

#ifndef ATTACH_PARENT_PROCESS
#define ATTACH_PARENT_PROCESS ((DWORD)-1)
#endif

// A handle that the command interpreter gave as standard output.  A GUI
// program started otherwise may find any value there, so only a file, a
// pipe or a character device counts.
static HANDLE RedirectedOutput(void)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD kind = GetFileType(out);
    return kind == FILE_TYPE_DISK || kind == FILE_TYPE_PIPE || kind == FILE_TYPE_CHAR ? out : NULL;
}

static HANDLE ParentConsole(void)
{
    AttachConsoleFn attach = (AttachConsoleFn)SystemRoutine(SYSLIB_KERNEL32, "AttachConsole");
    if (!attach || !attach(ATTACH_PARENT_PROCESS))
        return NULL;
    HANDLE out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                             NULL);
    return out == INVALID_HANDLE_VALUE ? NULL : out;
}

void WriteToConsole(const char *text)
{
    HANDLE out = RedirectedOutput();
    if (!out)
        out = ParentConsole();
    if (!out)
        return;
    DWORD written;
    for (const char *line = text; *line;) {
        const char *end = line;
        while (*end && *end != '\n')
            end++;
        WriteFile(out, line, (DWORD)(end - line), &written, NULL);
        WriteFile(out, "\r\n", 2, &written, NULL);
        line = *end ? end + 1 : end;
    }
}

void ShowUsage(void)
{
    const char *head = MessageTable[MSG_USAGE];
    const char *tail = MessageTable[MSG_USAGE_SWITCHES];
    char *text = (char *)PortAlloc(lstrlenA(head) + lstrlenA(tail) + 1);
    if (!text)
        return;
    lstrcpyA(text, head);
    lstrcatA(text, tail);
    WriteToConsole(text);
    if (!sfx.quiet)
        MessageBoxA(NULL, text, sfx.title, MB_SETFOREGROUND | MB_ICONINFORMATION);
    PortFree(text);
}
