// ParseSwitches: one table names every switch, its spellings and whether
// it takes a value, so that /? and docs/deploying.md can be checked against one
// place and a new switch is one row.
#include "util/switches.h"

#include <stddef.h>
#include <stdint.h>

namespace {

enum SwitchId {
    SW_HELP,
    SW_SAFE,
    SW_QUIET,
    SW_FOLDER,
    SW_EXTRACT,
    SW_OVERWRITE,
    SW_NEVER,
    SW_LOG,
    SW_WAIT
};

// How a switch takes its value.
enum {
    VALUE_NONE,                     // none; /q=1 is a fault
    VALUE_NEEDED,                   // after '=' or ':', else the next word
    VALUE_ATTACHED                  // optional, after '=' or ':' only (/o, /o:all)
};

struct SwitchName {
    const char *name;               // lower case
    uint8_t id;                     // SwitchId
    uint8_t value;                  // VALUE_ kind
};

const SwitchName SWITCH_TABLE[] = {
    {"?", SW_HELP, VALUE_NONE},
    {"h", SW_HELP, VALUE_NONE},
    {"help", SW_HELP, VALUE_NONE},
    {"s", SW_SAFE, VALUE_NONE},
    {"q", SW_QUIET, VALUE_NONE},
    {"quiet", SW_QUIET, VALUE_NONE},
    {"silent", SW_QUIET, VALUE_NONE},
    {"d", SW_FOLDER, VALUE_NEEDED},
    {"dir", SW_FOLDER, VALUE_NEEDED},
    {"x", SW_EXTRACT, VALUE_NONE},
    {"extract", SW_EXTRACT, VALUE_NONE},
    {"o", SW_OVERWRITE, VALUE_ATTACHED},
    {"n", SW_NEVER, VALUE_NONE},
    {"log", SW_LOG, VALUE_NEEDED},
    {"wait", SW_WAIT, VALUE_NONE},
};

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t';
}

char *SkipSeparators(char *text)
{
    while (IsSeparator(*text))
        text++;
    return text;
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

int TextLength(const char *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

// The `length` characters at `text` are `lower` (lower case) in any case.
bool SameName(const char *text, int length, const char *lower)
{
    int i = 0;
    for (; i < length; i++)
        if (!lower[i] || FoldCase(text[i]) != lower[i])
            return false;
    return lower[i] == 0;
}

// The next word, quotes taken out and terminated in place (the text only
// ever shrinks, so writing never overtakes reading); null at the end.
char *NextWord(char **cursor)
{
    char *read = SkipSeparators(*cursor);
    if (!*read) {
        *cursor = read;
        return NULL;
    }
    char *word = read;
    char *write = read;
    bool quoted = false;
    for (; *read && (quoted || !IsSeparator(*read)); read++) {
        if (*read == '"')
            quoted = !quoted;
        else
            *write++ = *read;
    }
    *cursor = *read ? read + 1 : read;     // past the blank that ended the word, before it is overwritten
    *write = 0;
    return word;
}

const SwitchName *FindSwitch(const char *name, int length)
{
    for (const SwitchName &entry : SWITCH_TABLE)
        if (SameName(name, length, entry.name))
            return &entry;
    return NULL;
}

void Fault(SwitchOptions *options, int result, const char *word)
{
    if (options->result == SWITCHES_OK) {
        options->result = result;
        options->fault = word;
    }
}

// A value that must come from the next word: present and not another switch
// (/d /q and /d -q are a /d that lost its folder, not a folder named "/q"
// or "-q").  A value that begins so is written after '=' or ':'.
const char *NextValue(char **cursor)
{
    char *ahead = SkipSeparators(*cursor);
    if (!*ahead || *ahead == '/' || *ahead == '-')
        return NULL;
    return NextWord(cursor);
}

void Apply(SwitchOptions *options, const SwitchName *entry, const char *value)
{
    switch (entry->id) {
    case SW_HELP:
        options->help = true;
        break;
    case SW_SAFE:
        options->safeMode = true;
        break;
    case SW_QUIET:
        options->quiet = true;
        break;
    case SW_FOLDER:
        options->folder = value;
        break;
    case SW_EXTRACT:
        options->extractOnly = true;
        break;
    case SW_OVERWRITE:
        options->overwrite = value ? OVERWRITE_ALL : OVERWRITE_ORDINARY;
        break;
    case SW_NEVER:
        options->overwrite = OVERWRITE_NEVER;
        break;
    case SW_LOG:
        options->logPath = value;
        break;
    case SW_WAIT:
        options->wait = true;
        break;
    }
}

// The value of a switch of the table, by its kind; false when it is missing
// or one the switch does not take.  `attached` is the text after '=' or
// ':', or null.
bool TakeValue(const SwitchName *entry, const char *attached, char **cursor, const char **value)
{
    *value = NULL;
    switch (entry->value) {
    case VALUE_NONE:
        return attached == NULL;
    case VALUE_ATTACHED:
        if (!attached)
            return true;
        *value = attached;
        return SameName(attached, TextLength(attached), "all");
    default:
        *value = attached ? attached : NextValue(cursor);
        return *value && **value;
    }
}

// One word that starts with '/' or '-'.  False when reading ends here (-s).
bool ReadSwitch(char *word, char **cursor, SwitchOptions *options)
{
    const char *name = word + 1;
    int length = 0;
    while (name[length] && name[length] != '=' && name[length] != ':')
        length++;
    const char *attached = name[length] ? name + length + 1 : NULL;
    const SwitchName *entry = FindSwitch(name, length);
    if (word[0] == '-' && word[1] == 's' && (!entry || entry->id == SW_SAFE)) {
        options->safeMode = true;
        return false;
    }
    const char *value;
    if (!entry)
        Fault(options, SWITCHES_UNKNOWN, word);
    else if (!TakeValue(entry, attached, cursor, &value))
        Fault(options, SWITCHES_BAD_VALUE, word);
    else
        Apply(options, entry, value);
    return true;
}

}  // namespace

void ParseSwitches(char *text, SwitchOptions *options)
{
    *options = SwitchOptions();
    char *cursor = text;
    while (char *word = NextWord(&cursor)) {
        if (word[0] != '/' && word[0] != '-') {
            Fault(options, SWITCHES_UNKNOWN, word);
            continue;
        }
        if (!ReadSwitch(word, &cursor, options))
            break;
    }
}

const char *SwitchSpelling(int index)
{
    if (index < 0 || index >= (int)(sizeof SWITCH_TABLE / sizeof SWITCH_TABLE[0]))
        return NULL;
    return SWITCH_TABLE[index].name;
}
