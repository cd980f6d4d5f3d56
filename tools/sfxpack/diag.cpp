// Message output for sfxpack (see diag.h).
#include "diag.h"

#include <stdarg.h>
#include <stdio.h>

static void PrintMessage(const char *kind, const char *format, va_list args)
{
    fprintf(stderr, "sfxpack: %s: ", kind);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

bool PackError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PrintMessage("error", format, args);
    va_end(args);
    return false;
}

void PackWarning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PrintMessage("warning", format, args);
    va_end(args);
}
