// ReadOptions: the command line serves for its switches alone (the archive
// is the running image, whatever name it puts first).  The program's name is
// skipped by the portable rule of util/tokens; on the NT family the line and
// the image's name meet there in UTF-8, which holds both without loss, and
// the switches are read from that text.
#include "app/options.h"
#include "archive/image.h"
#include "base/state.h"
#include "port/port.h"
#include "util/paths.h"
#include "util/tokens.h"

enum { FOLDER_SWITCH_SIZE = 2 * PATH_SIZE };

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

// The /d folder in the ANSI code page, exactly: a look-alike character
// would name another folder.  Null when it cannot be held so (or the heap
// is out).
static char *AnsiFolderOf(const char *utf8)
{
    WCHAR *wide = WideOf(utf8);
    // Room for a folder too long for a path, which is then refused as one
    // typed into the main dialog is, by its length.
    char *folder = (char *)PortAlloc(FOLDER_SWITCH_SIZE);
    int32_t length = wide && folder ? PortWideToAnsi((const uint16_t *)wide, lstrlenW(wide), folder,
                                                     FOLDER_SWITCH_SIZE - 1)
                                    : PORT_UNMAPPABLE;
    PortFree(wide);
    if (length < 0) {
        PortFree(folder);
        return NULL;
    }
    folder[length] = 0;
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

// The switches' texts in the forms the run takes them in.  FALSE when the
// heap is out.
static BOOL TakeTexts(RunOptions *options)
{
    SwitchOptions *switches = &options->switches;
    if (!options->utf8) {
        options->folder = (char *)switches->folder;
        options->logPath.ansi = (char *)switches->logPath;
        return TRUE;
    }
    if (switches->folder) {
        options->folder = AnsiFolderOf(switches->folder);
        if (!options->folder && switches->result == SWITCHES_OK) {
            switches->result = SWITCHES_BAD_VALUE;
            switches->fault = switches->folder;
        }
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
    options->logPath.ansi = NULL;
    options->logPath.wide = NULL;
    FsPath name = ImageFileName(image);
    options->utf8 = name.ansi == NULL;
    char *line;
    const char *switches;
    if (name.ansi) {
        line = CopyOf(GetCommandLineA());
        switches = line ? SkipProgramName(line, name.ansi) : NULL;
    } else {
        line = Utf8Of(GetCommandLineW());
        char *nameText = Utf8Of(name.wide);
        switches = line && nameText ? SkipProgramName(line, nameText) : NULL;
        PortFree(nameText);
    }
    if (!switches)
        return OPTIONS_NO_MEMORY;
    ParseSwitches((char *)switches, &options->switches);
    return TakeTexts(options) ? OPTIONS_READ : OPTIONS_NO_MEMORY;
}
