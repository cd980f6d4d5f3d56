// Splits a program name off a command text, for the header's command, and
// skips the program's name on the process command line.  Only blanks, tabs
// and double quotes matter: there are no escapes, and the rest is handed back
// untouched as a position in the source so the arguments reach the launched
// program exactly as written.
#include "util/tokens.h"

#include <stddef.h>

static bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

static const char *SkipSeparators(const char *text)
{
    while (IsSeparator(*text))
        text++;
    return text;
}

static char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

static int TextLength(const char *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

static bool SameFolded(const char *a, const char *b, int length)
{
    for (int i = 0; i < length; i++)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// True when the text from `start` to `end` ends in the `length` characters
// of `name`, standing as its last component.
static bool EndsWithComponent(const char *start, const char *end, const char *name, int length)
{
    if (length == 0 || end - start < length)
        return false;
    const char *at = end - length;
    return SameFolded(at, name, length) && (at == start || at[-1] == '\\' || at[-1] == '/' || at[-1] == ':');
}

// "setup" starts setup.exe as well as "setup.exe" does.
static bool EndsWithImageName(const char *start, const char *end, const char *imageName)
{
    int length = TextLength(imageName);
    if (EndsWithComponent(start, end, imageName, length))
        return true;
    return length > 4 && SameFolded(imageName + length - 4, ".exe", 4) &&
           EndsWithComponent(start, end, imageName, length - 4);
}

int ParseToken(char *token, const char **rest, const char *text)
{
    const char *read = SkipSeparators(text);
    int count = 0;
    if (*read == '"') {
        read++;
        while (*read && *read != '"' && count < TOKEN_MAX)
            token[count++] = *read++;
        // A quoted name cut at TOKEN_MAX keeps its tail, closing quote
        // included, in the rest.
        if (*read == '"')
            read++;
    } else {
        while (*read && *read != ' ' && *read != '\t' && count < TOKEN_MAX)
            token[count++] = *read++;
    }
    token[count] = 0;
    *rest = SkipSeparators(read);
    return count;
}

const char *SkipProgramName(const char *commandLine, const char *imageName)
{
    const char *start = SkipSeparators(commandLine);
    if (*start == '"') {
        const char *read = start + 1;
        while (*read && *read != '"')
            read++;
        if (*read == '"')
            read++;
        return SkipSeparators(read);
    }
    const char *firstEnd = NULL;
    for (const char *read = start;; read++) {
        if (*read && !IsSeparator(*read))
            continue;
        if (!firstEnd)
            firstEnd = read;
        if (EndsWithImageName(start, read, imageName))
            return SkipSeparators(read);
        if (!*read)
            return SkipSeparators(firstEnd);
    }
}
