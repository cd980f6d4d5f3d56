// --repack: a ZIP that the stub cannot read as it is, rewritten through
// libarchive into the plain form that the zip writer makes.
#ifndef SFXPACK_REPACK_H
#define SFXPACK_REPACK_H

#include "zipwriter.h"

#include <stdio.h>
#include <string>

// Reads every entry of the ZIP at `path` and writes it at the stream's
// position, compressed as `compression` says, names, times and the read-only
// attribute kept.  `scratchBeside` names a file beside which one entry at a
// time is unpacked.  Refuses, naming each, entries that cannot be carried:
// encrypted ones, links and special files, data the library cannot decode.
bool RepackZip(FILE *out, const std::string &path, const std::string &scratchBeside, ZipCompression compression,
               int oemCodePage, ZipSummary *summary);

#endif
