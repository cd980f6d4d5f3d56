// The help text as a man page: the build writes sfxpack.1 from the same
// text that --help prints, so the two cannot drift apart.
#ifndef SFXPACK_HELPMAN_H
#define SFXPACK_HELPMAN_H

#include <stdio.h>

// Writes the page in roff (the man macros) to `out`.  `usage` is the usage
// lines ("Usage: sfxpack ..." then lines indented to line up); `help` is
// the rest of --help, laid out as options.cpp's HELP_TEXT describes.
void WriteManPage(FILE *out, const char *usage, const char *help, const char *version);

#endif
