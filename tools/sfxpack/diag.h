// One voice for sfxpack's messages, so every failure reads "sfxpack: error: ..."
// on stderr and the callers only decide whether to go on.
#ifndef SFXPACK_DIAG_H
#define SFXPACK_DIAG_H

// Both print one line to stderr; PackError returns false so that a failing
// step can end with `return PackError(...)`.
bool PackError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PackWarning(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
