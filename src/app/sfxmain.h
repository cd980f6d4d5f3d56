// The run from the process entry to the exit code.
#ifndef SFX_SFXMAIN_H
#define SFX_SFXMAIN_H

// Returns the process exit code: 0 only after a complete extraction (and,
// when a command is configured, its successful start), else 1.
int SfxMain(void);

#endif
