// Splits a program name off a command text, for the executable's own name on
// the process command line and for the header's command.  Only blanks, tabs
// and double quotes matter: there are no escapes, and the rest is handed back
// untouched as a position in the source so the arguments reach the launched
// program exactly as written.
#include "util/tokens.h"

static const char *SkipSeparators(const char *text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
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
