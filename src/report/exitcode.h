// The process exit codes, and the code that a reported failure gives.  A
// deployment tool reads them: 0 is success and every failure stays non-zero,
// so a batch file's `if errorlevel 1` still means failure.
#ifndef SFX_EXITCODE_H
#define SFX_EXITCODE_H

#include <stdint.h>

enum {
    EXIT_OK = 0,
    EXIT_FAILED = 1,                // any failure not listed below
    EXIT_CANCELLED = 2,             // the user cancelled: Cancel, Stop, a refused agreement or question
    EXIT_DAMAGED = 3,               // a damaged archive or entry: header, directory, data, CRC, a refused name
    EXIT_WRITE_FAILED = 4,          // a file or folder could not be made or written (its drive or share is not
                                    // there, a link on its way is refused), or the disk is full
    EXIT_BAD_COMMAND_LINE = 5,      // a switch without the value it needs, or a value it does not take
    EXIT_COMMAND_NOT_STARTED = 6    // the command after extraction could not be started
};

// The exit code of a failure reported with message `messageIndex` and the
// system's error code `systemError` (0 for none).
int ReportExitCode(int messageIndex, uint32_t systemError);

// Whether such a failure ends a run that nobody watches (/q) instead of
// skipping the entry: the disk is full, so every later entry would fail too.
bool ReportEndsQuietRun(uint32_t systemError);

#endif
