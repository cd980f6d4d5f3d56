// Path text operations for every place that composes a path: the target
// folder, its root for the drive check and free-space query, parent folders
// and the command path.  They work in place on the caller's 260-byte buffer,
// keep no state and never touch the file system, so the same code serves both
// threads and runs unchanged in the native tests.  The stub has no C runtime,
// hence the small loops instead of strlen.
#include "util/paths.h"
#include "port/port.h"
#include "util/bytes.h"

enum { PATH_MAX_CHARS = PATH_SIZE - 1 };   // characters a path buffer can hold before its terminator

SFX_PLAIN_LOOP static int TextLength(const char *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

int GetRootLength(const char *path)
{
    if (path[0] != '\\' || path[1] != '\\')
        return 3;
    // Server name, its backslash, then the share name up to the backslash
    // that closes the root.  A text that stops early counts its terminator
    // as that backslash, which makes it look like a root to the callers.
    int index = 2;
    while (path[index] && path[index] != '\\')
        index++;
    if (path[index] == '\\') {
        index++;
        while (path[index] && path[index] != '\\')
            index++;
    }
    return index + 1;
}

char *AppendBackslash(char *path)
{
    if (!path)
        return NULL;
    char *end = path + TextLength(path);
    // A full buffer has no room for the separator; the text is then too long
    // for anything to be added after it anyway.
    if (end != path && end[-1] != '\\' && end - path < PATH_MAX_CHARS) {
        *end++ = '\\';
        *end = 0;
    }
    return end;
}

void RemoveBackslash(char *path)
{
    if (!path)
        return;
    int length = TextLength(path);
    if (length > 0 && path[length - 1] == '\\')
        path[length - 1] = 0;
}

int GetRootPath(char *path)
{
    int length = TextLength(path);
    if (length < 2)
        return 0;
    if (path[0] == '\\' && path[1] == '\\') {
        // Without a backslash after the share name the root length exceeds
        // the text and the whole text is the root.
        int root = GetRootLength(path);
        if (root < length)
            length = root;
    } else if (length > 3) {
        length = 3;
    }
    path[length] = 0;
    if (path[length - 1] != '\\' && length < PATH_MAX_CHARS) {
        path[length] = '\\';
        path[length + 1] = 0;
    }
    return 1;
}

// Where the relative text is read from once its leading form has been
// applied to the folder: below the folder's root, in place of the folder, or
// after it.
static const char *ApplyRelativeStart(char *folder, const char *relative)
{
    if (relative[0] == '\\' && relative[1] != '\\') {
        GetRootPath(folder);
        return relative + 1;
    }
    if (relative[0] == '\\' || (relative[0] && relative[1] == ':'))
        folder[0] = 0;
    return relative;
}

// The write position after a ".." component: just after the backslash in
// front of the last component, or unchanged at a root.  A text longer than
// its root with no such backslash (a relative folder, or "E:x") has nowhere
// to go back to; it falls back to its root length, which never reaches
// before the buffer and keeps what looks like the root.
static int DropLastComponent(char *folder, int write)
{
    folder[write] = 0;
    int root = GetRootLength(folder);
    if (root >= write)
        return write;
    char *separator = FindLastChar(folder, folder + write - 1, '\\');
    return separator ? (int)(separator - folder) + 1 : root;
}

int CombinePath(char *folder, const char *relative)
{
    int length = TextLength(folder);
    if (length >= PATH_MAX_CHARS && folder[length - 1] != '\\')
        return 0;
    AppendBackslash(folder);
    const char *read = ApplyRelativeStart(folder, relative);
    int write = TextLength(folder);

    while (*read) {
        if (write >= PATH_MAX_CHARS)
            break;
        int opensComponent = read == relative || read[-1] == '\\';
        if (opensComponent && read[0] == '.') {
            if (read[1] == '.' && (read[2] == 0 || read[2] == '\\')) {
                write = DropLastComponent(folder, write);
                if (read[2] == 0)
                    break;
                read += 3;
                continue;
            }
            if (read[1] == '\\') {
                read += 2;
                continue;
            }
            if (read[1] == 0)
                break;
        }
        folder[write++] = *read++;
    }

    folder[write] = 0;
    RemoveBackslash(folder);
    return write < PATH_MAX_CHARS;
}

void JoinPath(char *folder, const char *component)
{
    if (!component[0])
        return;
    char *end = folder;
    if (folder[0]) {
        end = AppendBackslash(folder);
        if (component[0] == '\\')
            component++;
    }
    // The caller has checked that folder and component fit together.
    while ((*end++ = *component++) != 0) {
    }
}

char *FindLastChar(char *start, char *end, char c)
{
    for (char *p = end; p > start;) {
        p--;
        if (*p == c)
            return p;
    }
    return NULL;
}

char *FindChar(const char *text, char c)
{
    if (!text)
        return NULL;
    for (; *text; text++)
        if (*text == c)
            return (char *)text;
    return NULL;
}

// Bytes of the character at `at`: two for a double-byte character whose
// second byte is there before `end`.
static int CharacterBytes(const char *path, int at, int end)
{
    return (uint8_t)path[at] >= 0x80 && at + 1 < end && PortIsLeadByte((uint8_t)path[at]) ? 2 : 1;
}

int NextSeparator(const char *path, int from, int end)
{
    int at = from;
    while (at < end && path[at] != '\\')
        at += CharacterBytes(path, at, end);
    return at < end ? at : end;
}

int LastSeparator(const char *path, int end)
{
    int last = -1;
    for (int at = 0; at < end; at += CharacterBytes(path, at, end))
        if (path[at] == '\\')
            last = at;
    return last;
}
