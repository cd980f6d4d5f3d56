// The command's program as the launcher tells whether this run wrote it: a
// file of the target folder that the run did not write (an older copy the
// user kept, or one planted by whoever else can write there) is not started
// unasked.
#ifndef SFX_PROGRAM_H
#define SFX_PROGRAM_H

#include <windows.h>

#include "base/commandprogram.h"

// What the command's program turned out to be (ResolveCommandProgram).
enum {
    PROGRAM_WRITTEN,                // in the target, extracted by this run
    PROGRAM_SYSTEM,                 // named by its name alone, found in the system folder
    PROGRAM_OUTSIDE,                // an absolute path outside the target: the publisher's explicit choice
    PROGRAM_NOT_WRITTEN,            // in the target, a file this run did not write
    PROGRAM_MISSING                 // in the target, no such file
};

// The command's program as a path in UTF-16, the target folder `folder`
// (without its trailing backslash) put in front of a relative name; its
// token into `token` (TOKEN_MAX + 1 bytes) and its arguments at `*args`.
// FALSE when folder and name do not fit together into `path` (PATH_SIZE
// units), or the name does not convert.
BOOL CommandProgramPath(WCHAR *path, char *token, const char **args, const WCHAR *folder);

// After the extraction: `path`, as CommandProgramPath made it from `token`,
// becomes the file to start (an ending added to a name without one, or the
// system folder's program); the kind of file that is.
int ResolveCommandProgram(WCHAR *path, const char *token);

#endif
