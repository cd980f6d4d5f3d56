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

// Each operation is written once over a text's unit: the byte of ANSI text,
// or the UTF-16 unit of the target folder, which is held so on every system.

template <typename Unit> SFX_PLAIN_LOOP static int TextLength(const Unit *text)
{
    int length = 0;
    while (text[length])
        length++;
    return length;
}

template <typename Unit> static int RootLength(const Unit *path)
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

template <typename Unit> static Unit *AppendSeparator(Unit *path)
{
    if (!path)
        return NULL;
    Unit *end = path + TextLength(path);
    // A full buffer has no room for the separator; the text is then too long
    // for anything to be added after it anyway.
    if (end != path && end[-1] != '\\' && end - path < PATH_MAX_CHARS) {
        *end++ = '\\';
        *end = 0;
    }
    return end;
}

template <typename Unit> static void RemoveSeparator(Unit *path)
{
    if (!path)
        return;
    int length = TextLength(path);
    if (length > 0 && path[length - 1] == '\\')
        path[length - 1] = 0;
}

template <typename Unit> static int CutToRoot(Unit *path)
{
    int length = TextLength(path);
    if (length < 2)
        return 0;
    if (path[0] == '\\' && path[1] == '\\') {
        // Without a backslash after the share name the root length exceeds
        // the text and the whole text is the root.
        int root = RootLength(path);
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
template <typename Unit> static const Unit *ApplyRelativeStart(Unit *folder, const Unit *relative)
{
    if (relative[0] == '\\' && relative[1] != '\\') {
        CutToRoot(folder);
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
template <typename Unit> static int DropLastComponent(Unit *folder, int write)
{
    folder[write] = 0;
    int root = RootLength(folder);
    if (root >= write)
        return write;
    int separator = write - 1;
    while (--separator >= 0 && folder[separator] != '\\') {
    }
    return separator >= 0 ? separator + 1 : root;
}

template <typename Unit> static int Combine(Unit *folder, const Unit *relative)
{
    int length = TextLength(folder);
    if (length >= PATH_MAX_CHARS && folder[length - 1] != '\\')
        return 0;
    AppendSeparator(folder);
    const Unit *read = ApplyRelativeStart(folder, relative);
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
    RemoveSeparator(folder);
    return write < PATH_MAX_CHARS;
}

template <typename Unit> static void Join(Unit *folder, const Unit *component)
{
    if (!component[0])
        return;
    Unit *end = folder;
    if (folder[0]) {
        end = AppendSeparator(folder);
        if (component[0] == '\\')
            component++;
    }
    // The caller has checked that folder and component fit together.
    while ((*end++ = *component++) != 0) {
    }
}

template <typename Unit> static uint32_t Trim(Unit *text, uint32_t length)
{
    uint32_t n = 0, start = 0;
    for (uint32_t i = 0; i <= length; i++) {
        if (i < length && text[i] != '\\')
            continue;
        uint32_t end = i;
        while (end > start && (text[end - 1] == '.' || text[end - 1] == ' '))
            end--;
        if (end > start) {
            // The write position stays behind the read one: in place is safe.
            if (n > 0)
                text[n++] = '\\';
            for (uint32_t k = start; k < end; k++)
                text[n++] = text[k];
        }
        start = i + 1;
    }
    text[n] = 0;
    return n;
}

uint32_t TrimNames(char *text, uint32_t length) { return Trim(text, length); }
uint32_t TrimNames(uint16_t *text, uint32_t length) { return Trim(text, length); }

int TrimFolderNames(uint16_t *folder)
{
    int length = TextLength(folder);
    int root = RootLength(folder);
    if (root >= length)
        return length;
    if (Trim(folder + root, (uint32_t)(length - root)) == 0)
        RemoveSeparator(folder);
    return TextLength(folder);
}

bool HasFolderRoot(const uint16_t *folder)
{
    if (folder[0] != '\\')
        return true;
    if (folder[1] != '\\')
        return false;
    int server = 2;
    while (folder[server] && folder[server] != '\\')
        server++;
    if (server == 2 || folder[server] != '\\' || folder[server + 1] == 0 || folder[server + 1] == '\\')
        return false;
    return !(server == 3 && (folder[2] == '.' || folder[2] == '?'));
}

int GetRootLength(const char *path) { return RootLength(path); }
int GetRootLength(const uint16_t *path) { return RootLength(path); }
char *AppendBackslash(char *path) { return AppendSeparator(path); }
uint16_t *AppendBackslash(uint16_t *path) { return AppendSeparator(path); }
void RemoveBackslash(char *path) { RemoveSeparator(path); }
void RemoveBackslash(uint16_t *path) { RemoveSeparator(path); }
int GetRootPath(char *path) { return CutToRoot(path); }
int GetRootPath(uint16_t *path) { return CutToRoot(path); }
int CombinePath(char *folder, const char *relative) { return Combine(folder, relative); }
int CombinePath(uint16_t *folder, const uint16_t *relative) { return Combine(folder, relative); }
void JoinPath(char *folder, const char *component) { Join(folder, component); }
void JoinPath(uint16_t *folder, const uint16_t *component) { Join(folder, component); }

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
