// The command's program as the shared record holds it between the worker,
// which notes what it wrote, and the launcher, which starts the program
// only if this run wrote it (launch/program.h).
#ifndef SFX_COMMANDPROGRAM_H
#define SFX_COMMANDPROGRAM_H

#include <windows.h>

#include "util/paths.h"

// The endings a program named without an extension is tried with, in the
// order Windows tries them, and last the name as it stands.
enum {
    PROGRAM_ENDINGS = 5,
    PROGRAM_AS_NAMED = PROGRAM_ENDINGS - 1,
    PROGRAM_ENDING_LENGTH = 4                // ".com", ".exe", ".bat", ".cmd"
};

// Set once per run from the header's command and the target folder, by the
// worker on its first extracted file or, when none was, by RunCommand; the
// worker adds to `written` while it runs, RunCommand reads it after.
struct CommandProgram {
    BOOL prepared;                  // the fields below are set
    BOOL inTarget;                  // the program lies below the target folder; nothing else is compared
    BOOL noExtension;               // its last name has no extension: every ending is tried
    int nameLength;                 // units of `name`
    WCHAR name[PATH_SIZE];          // its name below the target folder, full path resolved, upper case
    DWORD written;                  // bit n: the worker extracted `name` with ending n (PROGRAM_AS_NAMED:
                                    // the name as it stands) whole, its CRC checked
};

#endif
