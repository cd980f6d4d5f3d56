// GetImagePath: the running image's path from the system, in a block that
// grows until the whole path fits, so a path past MAX_PATH is whole too.
#include "archive/image.h"
#include "base/state.h"
#include "port/port.h"

enum {
    IMAGE_PATH_FIRST = MAX_PATH,    // units first asked for
    IMAGE_PATH_LIMIT = 0x10000      // more than any Windows path holds
};

// The call fills the buffer to its end, terminator or not, when the path
// does not fit: only a shorter answer is the whole path.  Windows 95/98/Me
// have only a stub of the wide call.
static BOOL AskSystem(FsPath *image, DWORD units)
{
    BOOL wide = sfx.osKind != OS_WINDOWS_9X;
    void *buffer = PortAlloc(units * (wide ? sizeof(WCHAR) : 1));
    if (!buffer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    DWORD length = wide ? GetModuleFileNameW(NULL, (WCHAR *)buffer, units)
                        : GetModuleFileNameA(NULL, (char *)buffer, units);
    if (length != 0 && length < units) {
        if (wide)
            image->wide = (WCHAR *)buffer;
        else
            image->ansi = (char *)buffer;
        return TRUE;
    }
    DWORD error = length ? ERROR_INSUFFICIENT_BUFFER : GetLastError();
    PortFree(buffer);
    SetLastError(error);
    return FALSE;
}

BOOL GetImagePath(FsPath *image)
{
    image->ansi = NULL;
    image->wide = NULL;
    for (DWORD units = IMAGE_PATH_FIRST; units <= IMAGE_PATH_LIMIT; units *= 2) {
        if (AskSystem(image, units))
            return TRUE;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return FALSE;
    }
    return FALSE;
}

void FreeImagePath(FsPath *image)
{
    PortFree(image->ansi);
    PortFree(image->wide);
    image->ansi = NULL;
    image->wide = NULL;
}

FsPath ImageFileName(const FsPath *image)
{
    FsPath name = *image;
    if (image->wide) {
        for (WCHAR *unit = image->wide; *unit; unit++)
            if (*unit == L'\\' || *unit == L'/')
                name.wide = unit + 1;
    } else {
        // Stepped by character: a trail byte of a double-byte code page
        // may look like a backslash.
        for (char *read = image->ansi; *read; read = CharNextA(read))
            if (*read == '\\' || *read == '/')
                name.ansi = read + 1;
    }
    return name;
}
