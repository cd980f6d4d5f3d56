// Making a distributable: stub, header and ZIP archive into one new file.
#ifndef SFXPACK_PACK_H
#define SFXPACK_PACK_H

#include "options.h"

// Returns the process exit status: 0 when the output was written, 1 after an
// error was printed (no output file is left behind then).
int RunPack(const PackOptions &options, const char *argv0);

#endif
