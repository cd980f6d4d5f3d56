// One voice for sfxpack's messages, so every failure reads "sfxpack: error: ..."
// on stderr and the callers only decide whether to go on.  All of the
// packer's output goes through here, as UTF-8, so that a Windows console
// shows it in every script (platform.h).
#ifndef SFXPACK_DIAG_H
#define SFXPACK_DIAG_H

#include <stdio.h>

#include <string>

// The packer's formats are C99's (%zu, %llu): mingw-w64 formats them so
// when asked for its own printf, and says so in this name.
#ifdef __MINGW_PRINTF_FORMAT
#define PACK_PRINTF __MINGW_PRINTF_FORMAT
#else
#define PACK_PRINTF printf
#endif

// Both print one line to stderr; PackError returns false so that a failing
// step can end with `return PackError(...)`.
bool PackError(const char *format, ...) __attribute__((format(PACK_PRINTF, 1, 2)));
void PackWarning(const char *format, ...) __attribute__((format(PACK_PRINTF, 1, 2)));

// printf() to stdout.
void PackPrint(const char *format, ...) __attribute__((format(PACK_PRINTF, 1, 2)));

// Text as it is, to stdout or stderr.
void PackText(FILE *stream, const std::string &text);

#endif
