// The switches on the process command line, read after the program's name
// (util/switches.h), with their texts in the forms the run uses them in.
#ifndef SFX_OPTIONS_H
#define SFX_OPTIONS_H

#include "base/fspath.h"
#include "util/switches.h"

struct RunOptions {
    SwitchOptions switches;     // as read; its texts in the command line's form: UTF-8 on the NT family,
                                // ANSI on Windows 95/98/Me (see `utf8`)
    BOOL utf8;                  // the switches' texts are UTF-8
    WCHAR *folder;              // /d in UTF-16, as the target folder is held; or null
    DWORD folderError;          // why a /d that was given could not be taken (folder null), or 0
    FsPath logPath;             // /log: UTF-16 on the NT family, ANSI on Windows 95/98/Me; both null without
};

enum {
    OPTIONS_READ = 0,
    OPTIONS_NO_MEMORY = 1
};

// Reads the command line's switches.  `image` (GetImagePath) gives the
// running image's file name, by which an unquoted program path with blanks
// is told from the switches after it.  The blocks live for the whole run.
int ReadOptions(const FsPath *image, RunOptions *options);

#endif
