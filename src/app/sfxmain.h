// The run from the process entry to the exit code.
#ifndef SFX_SFXMAIN_H
#define SFX_SFXMAIN_H

// Returns the process exit code, an EXIT_ code (report/exitcode.h): 0 only
// after a complete extraction and, when a command is configured, its
// start; with /wait (or the header's flag) the command's own exit code.
int SfxMain(void);

#endif
