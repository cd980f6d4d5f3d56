// The guarantee that a distributable extracts in full: its archive is read
// back with the stub's own directory reader and decoder, and everything the
// stub would refuse, skip or get wrong is named before the output is kept.
#ifndef SFXPACK_ZIPCHECK_H
#define SFXPACK_ZIPCHECK_H

#include "options.h"

#include <stdint.h>

// Checks the archive of the distributable `image` whose header is at
// `header` (already accepted by CheckSfxImage).  Prints one error line per
// refused entry or archive-wide fault, the last of them ending in `hint`
// (may be empty), and returns false when there was any.  Names are judged
// in a user's temporary folder, a common and fairly long target, with the
// native build's code pages (ANSI 1252, OEM 437).
bool CheckArchive(const uint8_t *image, uint32_t size, const uint8_t *header, const PackOptions &options,
                  const char *label, const char *hint);

#endif
