// Fuzz target for the path and token texts: the command-line split, the
// program's name skipped before the options (the folder text standing for
// the image's file name), the switches read in place after it, the
// typed folder resolved against the current one, the root of a target for
// the drive check and the free-space query, the joins and trims, and the byte
// mover against memmove; the folder text's separators as a double-byte code
// page (932) reads them; and the UTF-16 forms of the path operations
// against the ANSI ones.
//
// Input: text up to the first NUL is the folder (cut to fit its 260-byte
// buffer), the text after it the relative part and the command line; the
// last two bytes choose the overlapping move.  Every buffer ends at a guard page.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "guard.h"
#include "token_check.h"
#include "port/native/port_native.h"
#include "util/bytes.h"
#include "util/paths.h"
#include "util/switches.h"
#include "util/tokens.h"

namespace {

enum { SLOT_FOLDER, SLOT_TEXT, SLOT_TOKEN, SLOT_WORK, SLOT_WIDE, SLOT_WIDE_TEXT };

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "path text fault: %s\n", what);
        abort();
    }
}

char *PathBuffer(int slot, const char *text)
{
    char *buffer = (char *)GuardedPlace(slot, 0, PATH_SIZE);
    size_t n = strlen(text);
    if (n > PATH_SIZE - 1)
        n = PATH_SIZE - 1;
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return buffer;
}

void CheckFits(const char *path, const char *what)
{
    Check(strlen(path) < PATH_SIZE, what);
}

void Tokens(const char *text)
{
    char *token;
    const char *rest;
    CheckedToken(SLOT_TOKEN, text, &token, &rest, Check);
    // Nothing of the text is lost but blanks, tabs and the quotes around a name.
    size_t kept = 0;
    for (const char *p = text; p < rest; p++)
        if (*p != ' ' && *p != '\t' && *p != '"')
            kept++;
    size_t tokenChars = 0;
    for (const char *p = token; *p; p++)
        if (*p != ' ' && *p != '\t' && *p != '"')
            tokenChars++;
    Check(kept == tokenChars, "characters lost between the token and the rest");
}

// The program's name skipped on a process command line, `imageName` the
// running image's file name: the options begin within the text and never
// before the first token ends; a quoted name ends where ParseToken says
// (unless the token was cut at its 260 characters).
void ProgramName(const char *text, const char *imageName)
{
    const char *options = SkipProgramName(text, imageName);
    Check(options >= text && options <= text + strlen(text), "options outside the text");
    Check(*options != ' ' && *options != '\t', "options start with a blank");
    char *token = (char *)GuardedPlace(SLOT_TOKEN, 0, TOKEN_MAX + 1);
    const char *rest;
    int length = ParseToken(token, &rest, text);
    if (length < TOKEN_MAX)
        Check(options >= rest, "options begin inside the first token");
    const char *start = text + strspn(text, " \t");
    if (*start == '"' && length < TOKEN_MAX)
        Check(options == rest, "a quoted name ends elsewhere than its token");
}

// The switches read in place from a copy of the options: every text they
// give lies in the copy and ends there, and nothing is written past it.
void Switches(const char *options)
{
    size_t length = strlen(options);
    char *text = (char *)GuardedPlace(SLOT_WORK, options, length + 1);
    SwitchOptions parsed;
    ParseSwitches(text, &parsed);
    Check(parsed.result >= SWITCHES_OK && parsed.result <= SWITCHES_BAD_VALUE, "switch result");
    Check((parsed.result == SWITCHES_OK) == (parsed.fault == NULL), "fault word without a fault");
    Check(parsed.overwrite >= OVERWRITE_ASK && parsed.overwrite <= OVERWRITE_ALL, "overwrite choice");
    const char *values[] = {parsed.folder, parsed.logPath, parsed.fault};
    for (const char *value : values) {
        if (!value)
            continue;
        Check(value >= text && value <= text + length, "switch text outside the line");
        Check(value + strlen(value) <= text + length, "switch text ends outside the line");
    }
    Check((!parsed.folder || *parsed.folder) && (!parsed.logPath || *parsed.logPath), "an empty value taken");
}

void Paths(const char *folderText, const char *relative)
{
    // The typed folder on top of the current one (TakeTypedFolder, OpenArchive).
    char *folder = PathBuffer(SLOT_FOLDER, folderText);
    int fits = CombinePath(folder, relative);
    Check(fits == 0 || fits == 1, "CombinePath result");
    CheckFits(folder, "CombinePath");

    // The drive check's root, copied with room for its backslash (DriveExists).
    char *root = PathBuffer(SLOT_WORK, folder);
    root[PATH_SIZE - 2] = 0;
    GetRootPath(root);
    CheckFits(root, "GetRootPath");

    // The free-space root: the root length, capped, and a backslash.
    int rootLength = GetRootLength(folder);
    Check(rootLength >= 3, "root length");
    char *space = PathBuffer(SLOT_WORK, "");
    size_t copy = (size_t)(rootLength < PATH_SIZE - 1 ? rootLength : PATH_SIZE - 2);
    size_t folderLength = strlen(folder);
    memcpy(space, folder, copy < folderLength ? copy : folderLength);
    space[copy < folderLength ? copy : folderLength] = 0;
    AppendBackslash(space);
    CheckFits(space, "AppendBackslash");

    RemoveBackslash(folder);
    CheckFits(folder, "RemoveBackslash");

    // The command path: a component joined when the two fit (RunCommand).
    char *joined = PathBuffer(SLOT_WORK, folderText);
    if (strlen(joined) + strlen(relative) + 2 <= PATH_SIZE) {
        JoinPath(joined, relative);
        CheckFits(joined, "JoinPath");
    }
    FindLastChar(joined, joined + strlen(joined), '\\');
    FindChar(relative, ':');
}

// `text` widened unit for unit into `slot`, `units` units long.
uint16_t *WideBuffer(int slot, const char *text, size_t units)
{
    uint16_t *buffer = (uint16_t *)GuardedPlace(slot, 0, units * sizeof(uint16_t));
    size_t n = strlen(text);
    if (n > units - 1)
        n = units - 1;
    for (size_t i = 0; i < n; i++)
        buffer[i] = (uint8_t)text[i];
    buffer[n] = 0;
    return buffer;
}

// The widened result of an ANSI operation equals the wide operation's.
void CheckSameText(const uint16_t *wide, const char *ansi, const char *what)
{
    size_t i = 0;
    for (; ansi[i]; i++)
        Check(wide[i] == (uint8_t)ansi[i], what);
    Check(wide[i] == 0, what);
}

// The UTF-16 forms the target folder takes, on the same texts widened one
// byte to a unit: they must do exactly what the ANSI forms do.
void WidePaths(const char *folderText, const char *relative)
{
    char *folder = PathBuffer(SLOT_FOLDER, folderText);
    uint16_t *wide = WideBuffer(SLOT_WIDE, folderText, PATH_SIZE);
    size_t relativeLength = strlen(relative);
    uint16_t *wideRelative = WideBuffer(SLOT_WIDE_TEXT, relative, relativeLength + 1);
    Check(CombinePath(wide, wideRelative) == CombinePath(folder, relative), "wide CombinePath result");
    CheckSameText(wide, folder, "wide CombinePath");
    Check(GetRootLength(wide) == GetRootLength(folder), "wide GetRootLength");
    char *root = PathBuffer(SLOT_WORK, folder);
    root[PATH_SIZE - 2] = 0;
    uint16_t *wideRoot = WideBuffer(SLOT_WIDE_TEXT, root, PATH_SIZE);
    Check(GetRootPath(wideRoot) == GetRootPath(root), "wide GetRootPath result");
    CheckSameText(wideRoot, root, "wide GetRootPath");
    AppendBackslash(wide);
    AppendBackslash(folder);
    CheckSameText(wide, folder, "wide AppendBackslash");
    RemoveBackslash(wide);
    RemoveBackslash(folder);
    CheckSameText(wide, folder, "wide RemoveBackslash");

    // The composed folder's names as the system takes them: shorter or as
    // long, no name below the root ending in a blank or a dot, and trimmed
    // once for all.
    int length = 0;
    while (wide[length])
        length++;
    int trimmed = TrimFolderNames(wide);
    Check(trimmed <= length && wide[trimmed] == 0, "TrimFolderNames length");
    for (int i = GetRootLength(wide); i < trimmed; i++)
        if (wide[i] == '.' || wide[i] == ' ')
            Check(i + 1 < trimmed && wide[i + 1] != '\\', "a name that ends in a blank or a dot");
    Check(TrimFolderNames(wide) == trimmed, "TrimFolderNames again");
    HasFolderRoot(wide);
}

void Move(const uint8_t *data, size_t size, uint8_t a, uint8_t b)
{
    if (size < 2)
        return;
    uint8_t *ours = GuardedPlace(SLOT_WORK, data, size);
    uint8_t model[1024];
    size_t n = size < sizeof model ? size : sizeof model;
    memcpy(model, ours, n);
    size_t from = a % n, to = b % n;
    size_t count = n - (from > to ? from : to);
    MoveBytes(ours + to, ours + from, count);
    memmove(model + to, model + from, count);
    Check(memcmp(ours, model, n) == 0, "MoveBytes differs from memmove");
    ZeroBytes(ours + to, count);
    for (size_t i = 0; i < count; i++)
        Check(ours[to + i] == 0, "ZeroBytes");
}

// The separators of a text in Shift-JIS: NextSeparator from the start finds
// them one by one, LastSeparator the last of them before each, and neither
// reads past the end it is given (the text ends at a guard page).
void Separators(const char *text)
{
    static bool japanese = PortNativeSetCodePages(932, 932);
    Check(japanese, "code page 932 is not known");
    int end = (int)strlen(text);
    int last = -1;
    for (int at = 0; at < end;) {
        int next = NextSeparator(text, at, end);
        Check(next >= at && next <= end, "a separator outside the range");
        Check(LastSeparator(text, next) == last, "the last separator disagrees with the walk");
        if (next == end)
            break;
        Check(text[next] == '\\', "a separator that is no backslash");
        last = next;
        at = next + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const uint8_t *nul = (const uint8_t *)memchr(input, 0, size);
    size_t folderSize = nul ? (size_t)(nul - input) : size;
    const char *folder = GuardedText(SLOT_FOLDER, input, folderSize);
    const uint8_t *second = nul ? nul + 1 : input + size;
    size_t secondSize = (size_t)(input + size - second);
    const char *text = GuardedText(SLOT_TEXT, second, secondSize);

    Tokens(text);
    Tokens(folder);
    Separators(folder);
    ProgramName(text, folder);
    Switches(SkipProgramName(text, folder));
    // The folder text moves to its own slot inside Paths; keep a copy.
    char folderCopy[PATH_SIZE];
    size_t n = strlen(folder) < PATH_SIZE - 1 ? strlen(folder) : PATH_SIZE - 1;
    memcpy(folderCopy, folder, n);
    folderCopy[n] = 0;
    Paths(folderCopy, text);
    WidePaths(folderCopy, text);
    if (size >= 2)
        Move(input, size - 2, input[size - 2], input[size - 1]);
    return 0;
}
