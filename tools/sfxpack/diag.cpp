// Message output for sfxpack (see diag.h).
#include "diag.h"

#include "platform.h"

#include <stdarg.h>
#include <stdio.h>

// Formats into a 512-byte buffer first. When vsnprintf reports a longer result, it formats again
// from the copied list into a string sized length + 1 for the terminator, then trims the
// terminator off. A negative (failed) or zero length leaves the text empty.
static std::string Formatted(const char *format, va_list args)
{
    va_list again;
    // The first vsnprintf uses up `args`, so the second pass needs its own copy.
    va_copy(again, args);
    char small[512];
    int length = vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (length >= (int)sizeof small) {
        text.resize((size_t)length + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize((size_t)length);
    } else if (length > 0) {
        text.assign(small, (size_t)length);
    }
    va_end(again);
    return text;
}

static void PrintMessage(const char *kind, const char *format, va_list args)
{
    PlatformWriteText(stderr, std::string("sfxpack: ") + kind + ": " + Formatted(format, args) + "\n");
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

void PackPrint(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    PlatformWriteText(stdout, Formatted(format, args));
    va_end(args);
}

void PackText(FILE *stream, const std::string &text)
{
    PlatformWriteText(stream, text);
}
