// ReadOptions: the command line serves for its switches alone (the archive
// is the running image, whatever name it puts first).  The program's name is
// skipped by the portable rule of util/tokens; on the NT family the line and
// the image's name meet there in UTF-8, which holds both without loss, and
// the switches are read from that text.  The /d folder is taken in UTF-16,
// the form the target folder is held in.
#include "app/options.h"
#include "archive/image.h"
#include "base/state.h"
#include "port/port.h"
#include "util/paths.h"
#include "util/tokens.h"

// A heap block holding `text` in UTF-8; null when the heap is out.  Text
// that does not convert becomes empty: the options are then judged by the
// first blank, as without an image name.
static char *Utf8Of(const WCHAR *text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
    char *block = (char *)PortAlloc(size > 0 ? size : 1);
    if (!block)
        return NULL;
    if (size <= 0 || WideCharToMultiByte(CP_UTF8, 0, text, -1, block, size, NULL, NULL) <= 0)
        block[0] = 0;
    return block;
}

// A heap block holding UTF-8 `text` in UTF-16; null when the heap is out or
// the text does not convert.
static WCHAR *WideOf(const char *text)
{
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
    if (units <= 0)
        return NULL;
    WCHAR *block = (WCHAR *)PortAlloc(units * sizeof(WCHAR));
    if (block && MultiByteToWideChar(CP_UTF8, 0, text, -1, block, units) <= 0) {
        PortFree(block);
        block = NULL;
    }
    return block;
}

// A surrogate that is not one of a pair: UTF-8 has no form for it, and the
// conversion puts U+FFFD in its place.
static BOOL HasLoneSurrogate(const WCHAR *text)
{
    for (; *text; text++) {
        if (*text >= 0xD800 && *text < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            text++;
        else if (*text >= 0xD800 && *text < 0xE000)
            return TRUE;
    }
    return FALSE;
}

// The /d folder of a UTF-8 command line in UTF-16.  A U+FFFD in a line
// that lost a lone surrogate may stand for it: such a folder cannot be
// named here (`error` says why).  Null then, or when the heap is out.
static WCHAR *FolderOfLine(const char *utf8, BOOL lossy, DWORD *error)
{
    WCHAR *folder = WideOf(utf8);
    for (const WCHAR *unit = folder; lossy && unit && *unit; unit++) {
        if (*unit == 0xFFFD) {
            *error = ERROR_NO_UNICODE_TRANSLATION;
            PortFree(folder);
            return NULL;
        }
    }
    return folder;
}

// The /d folder of an ANSI command line (Windows 95/98/Me) in UTF-16, as
// the target folder is held, converted exactly.  Null when it does not
// convert (the reason in `error`) or the heap is out.
static WCHAR *WideFolderOf(const char *ansi, DWORD *error)
{
    int units = lstrlenA(ansi) + 1;
    WCHAR *folder = (WCHAR *)PortAlloc(units * sizeof(WCHAR));
    if (folder && !FsWiden(ansi, folder, units)) {
        *error = GetLastError();
        PortFree(folder);
        folder = NULL;
    }
    return folder;
}

// A copy of `text` that the switches may be read into in place.
static char *CopyOf(const char *text)
{
    char *copy = (char *)PortAlloc(lstrlenA(text) + 1);
    if (copy)
        lstrcpyA(copy, text);
    return copy;
}

// The switches' texts in the forms the run takes them in; `lossy`: the
// line had a lone surrogate.  FALSE when the heap is out.
static BOOL TakeTexts(RunOptions *options, BOOL lossy)
{
    SwitchOptions *switches = &options->switches;
    if (switches->folder) {
        options->folder = options->utf8 ? FolderOfLine(switches->folder, lossy, &options->folderError)
                                        : WideFolderOf(switches->folder, &options->folderError);
        if (!options->folder && !options->folderError)
            return FALSE;
    }
    if (!options->utf8) {
        options->logPath.ansi = (char *)switches->logPath;
        return TRUE;
    }
    if (switches->logPath) {
        options->logPath.wide = WideOf(switches->logPath);
        if (!options->logPath.wide)
            return FALSE;
    }
    return TRUE;
}

int ReadOptions(const FsPath *image, RunOptions *options)
{
    options->folder = NULL;
    options->folderError = 0;
    options->logPath.ansi = NULL;
    options->logPath.wide = NULL;
    FsPath name = ImageFileName(image);
    options->utf8 = name.ansi == NULL;
    char *line;
    const char *switches;
    BOOL lossy = FALSE;
    if (name.ansi) {
        line = CopyOf(GetCommandLineA());
        switches = line ? SkipProgramName(line, name.ansi) : NULL;
    } else {
        line = Utf8Of(GetCommandLineW());
        lossy = HasLoneSurrogate(GetCommandLineW());
        char *nameText = Utf8Of(name.wide);
        switches = line && nameText ? SkipProgramName(line, nameText) : NULL;
        PortFree(nameText);
    }
    if (!switches)
        return OPTIONS_NO_MEMORY;
    ParseSwitches((char *)switches, &options->switches);
    return TakeTexts(options, lossy) ? OPTIONS_READ : OPTIONS_NO_MEMORY;
}
