// Which file the command names, and whether this run wrote it.  The worker
// hands over every file it extracted whole; the names are compared below the
// target folder, in UTF-16 and upper case as Windows compares file names, so
// that neither the code page a name came in nor the length of the folder in
// front of it matters.  Paths are UTF-16, as the target folder is held.
#include "launch/launch.h"
#include "launch/program.h"
#include "archive/sfxheader.h"
#include "base/fspath.h"
#include "base/state.h"
#include "util/bytes.h"
#include "util/tokens.h"

static const WCHAR *const ENDINGS[PROGRAM_ENDINGS] = {L".com", L".exe", L".bat", L".cmd", L""};
static const WCHAR *const UPPER_ENDINGS[PROGRAM_ENDINGS] = {L".COM", L".EXE", L".BAT", L".CMD", L""};

static int UnitCount(const WCHAR *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

// Copies `text` with its terminator after `path`'s `length` units (lstrcpyW
// is a stub on Windows 95/98/Me).
static void PutUnits(WCHAR *path, int length, const WCHAR *text)
{
    MoveBytes(path + length, text, (UnitCount(text) + 1) * sizeof(WCHAR));
}

BOOL CommandProgramPath(WCHAR *path, char *token, const char **args, const WCHAR *folder)
{
    int length = ParseToken(token, args, (const char *)sfx.header + SFXH_COMMAND_TEXT);
    WCHAR name[PATH_SIZE];
    if (length >= PATH_SIZE || !FsWiden(token, name, PATH_SIZE))
        return FALSE;
    BOOL absolute = (token[0] == '\\' && token[1] == '\\') || FindChar(token, ':');
    path[0] = 0;
    if (!absolute)
        PutUnits(path, 0, folder);
    if (UnitCount(path) + UnitCount(name) + 2 > PATH_SIZE)
        return FALSE;
    JoinPath(path, name);
    return TRUE;
}

// ASCII by hand, as Windows 95/98/Me lack CharUpperBuffW; the rest by the
// system's table.
static void UpperUnits(WCHAR *text, int length)
{
    for (int i = 0; i < length; i++) {
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = (WCHAR)(text[i] - 'a' + 'A');
    }
    CharUpperBuffW(text, (DWORD)length);
}

static BOOL SameUnits(const WCHAR *a, const WCHAR *b, int length)
{
    for (int i = 0; i < length; i++) {
        if (a[i] != b[i])
            return FALSE;
    }
    return TRUE;
}

// The full path of `path` ("." and "..", forward slashes and the like
// resolved as the file system will), in upper case; its length, or 0.
static int FullPathUpper(const WCHAR *path, WCHAR *out)
{
    int length = (int)FsFullPath(path, out);
    UpperUnits(out, length);
    return length;
}

static BOOL LastNameHasExtension(const WCHAR *name, int length)
{
    for (int i = length - 1; i >= 0 && name[i] != '\\'; i--) {
        if (name[i] == '.')
            return TRUE;
    }
    return FALSE;
}

static void PrepareCommandProgram(void)
{
    CommandProgram *program = &sfx.commandProgram;
    program->prepared = TRUE;
    program->inTarget = FALSE;
    if (LoadLe16(sfx.header + SFXH_HAS_COMMAND) == 0)
        return;
    char token[TOKEN_MAX + 1];
    const char *args;
    WCHAR path[PATH_SIZE];
    if (!CommandProgramPath(path, token, &args, sfx.targetFolder))
        return;
    // The folder with its backslash, which keeps a drive's root a root.
    WCHAR withBackslash[PATH_SIZE];
    MoveBytes(withBackslash, sfx.targetFolder, sizeof withBackslash);
    withBackslash[PATH_SIZE - 2] = 0;
    AppendBackslash(withBackslash);
    WCHAR base[PATH_SIZE];
    int baseLength = FullPathUpper(withBackslash, base);
    int length = FullPathUpper(path, program->name);
    if (baseLength == 0 || length <= baseLength || !SameUnits(program->name, base, baseLength))
        return;
    program->nameLength = length - baseLength;
    MoveBytes(program->name, program->name + baseLength, program->nameLength * sizeof(WCHAR));
    program->noExtension = !LastNameHasExtension(program->name, program->nameLength);
    program->inTarget = TRUE;
}

void NoteExtractedFile(FsPath name)
{
    CommandProgram *program = &sfx.commandProgram;
    if (!program->prepared)
        PrepareCommandProgram();
    if (!program->inTarget)
        return;
    WCHAR upper[PATH_SIZE];
    int room = program->nameLength + PROGRAM_ENDING_LENGTH;
    int length;
    if (name.wide) {
        length = UnitCount(name.wide);
        if (length > room)
            return;
        MoveBytes(upper, name.wide, length * sizeof(WCHAR));
    } else {
        length = MultiByteToWideChar(CP_ACP, 0, name.ansi, -1, upper, PATH_SIZE) - 1;
        if (length < 0 || length > room)
            return;
    }
    if (length < program->nameLength)
        return;
    UpperUnits(upper, length);
    if (!SameUnits(upper, program->name, program->nameLength))
        return;
    int ending = program->noExtension ? 0 : PROGRAM_AS_NAMED;
    for (; ending < PROGRAM_ENDINGS; ending++) {
        const WCHAR *text = UPPER_ENDINGS[ending];
        int endingLength = UnitCount(text);
        if (length == program->nameLength + endingLength && SameUnits(upper + program->nameLength, text, endingLength))
            program->written |= 1u << ending;
    }
}

static BOOL IsFile(const WCHAR *path)
{
    FsPath file = {NULL, (WCHAR *)path};
    DWORD attributes = FsGetAttributes(&file);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Puts the first ending under which `path` names a file after it; FALSE
// when there is none (or no room for one).
static BOOL FindEnding(WCHAR *path, BOOL noExtension)
{
    int length = UnitCount(path);
    if (!noExtension)
        return IsFile(path);
    if (length + PROGRAM_ENDING_LENGTH >= PATH_SIZE)
        return FALSE;
    for (int ending = 0; ending < PROGRAM_ENDINGS; ending++) {
        PutUnits(path, length, ENDINGS[ending]);
        if (IsFile(path))
            return TRUE;
    }
    path[length] = 0;
    return FALSE;
}

// A program named by its name alone (`cmd`, `msiexec`, `rundll32.exe`) that
// the system folder holds: its full path there, into `path`.
static BOOL FindSystemProgram(WCHAR *path, const char *token)
{
    if (!token[0] || FindChar(token, '\\') || FindChar(token, '/') || FindChar(token, ':'))
        return FALSE;
    WCHAR system[PATH_SIZE], name[PATH_SIZE];
    DWORD length = FsQueryFolder(FS_SYSTEM_FOLDER, system);
    if (length == 0 || length >= PATH_SIZE || !FsWiden(token, name, PATH_SIZE))
        return FALSE;
    WCHAR *end = AppendBackslash(system);
    if ((end - system) + UnitCount(name) + PROGRAM_ENDING_LENGTH >= PATH_SIZE)
        return FALSE;
    PutUnits(end, 0, name);
    if (!FindEnding(system, FindChar(token, '.') == NULL))
        return FALSE;
    PutUnits(path, 0, system);
    return TRUE;
}

int ResolveCommandProgram(WCHAR *path, const char *token)
{
    CommandProgram *program = &sfx.commandProgram;
    if (!program->prepared)
        PrepareCommandProgram();
    if (!program->inTarget)
        return PROGRAM_OUTSIDE;
    int length = UnitCount(path);
    int ending = program->noExtension ? 0 : PROGRAM_AS_NAMED;
    for (; ending < PROGRAM_ENDINGS; ending++) {
        if ((program->written & (1u << ending)) && length + PROGRAM_ENDING_LENGTH < PATH_SIZE) {
            PutUnits(path, length, ENDINGS[ending]);
            return PROGRAM_WRITTEN;
        }
    }
    if (FindSystemProgram(path, token))
        return PROGRAM_SYSTEM;
    return FindEnding(path, program->noExtension) ? PROGRAM_NOT_WRITTEN : PROGRAM_MISSING;
}
