// ReadOptions: the command line serves for its options alone (the archive is
// the running image, whatever name it puts first).  The program's name is
// skipped by the portable rule of util/tokens; on the NT family the line and
// the image's name meet there in UTF-8, which holds both without loss.
#include "app/options.h"
#include "app/state.h"
#include "archive/image.h"
#include "port/port.h"
#include "util/tokens.h"

static int JudgeOptions(const char *options)
{
    if (!*options)
        return OPTIONS_NONE;
    return options[0] == '-' && options[1] == 's' ? OPTIONS_SAFE_MODE : OPTIONS_UNKNOWN;
}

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

int ReadOptions(const FsPath *image)
{
    FsPath name = ImageFileName(image);
    if (name.ansi)
        return JudgeOptions(SkipProgramName(GetCommandLineA(), name.ansi));
    char *line = Utf8Of(GetCommandLineW());
    char *nameText = Utf8Of(name.wide);
    int result = line && nameText ? JudgeOptions(SkipProgramName(line, nameText)) : OPTIONS_NO_MEMORY;
    PortFree(line);
    PortFree(nameText);
    return result;
}
