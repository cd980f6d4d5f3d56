// The options on the process command line, read after the program's name.
#ifndef SFX_OPTIONS_H
#define SFX_OPTIONS_H

#include "util/fspath.h"

enum {
    OPTIONS_NONE = 0,           // nothing after the program's name
    OPTIONS_SAFE_MODE = 1,      // -s, whatever follows it
    OPTIONS_UNKNOWN = 2,        // anything else: the usage text
    OPTIONS_NO_MEMORY = 3
};

// Judges the command line's options.  `image` (GetImagePath) gives the
// running image's file name, by which an unquoted program path with blanks
// is told from the options after it.
int ReadOptions(const FsPath *image);

#endif
