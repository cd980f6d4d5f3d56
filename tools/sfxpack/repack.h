// --repack: a ZIP that the stub cannot read as it is, rewritten into the
// plain form that the zip writer makes.  The entries are the ones its
// central directory lists, read with the stub's own reader, under the names
// the directory gives, byte for byte; only the data and the records around
// it are made anew.
#ifndef SFXPACK_REPACK_H
#define SFXPACK_REPACK_H

#include "options.h"
#include "zipwriter.h"

#include <stdio.h>
#include <string>

// Reads every entry of the ZIP at `path` and writes it at the stream's
// position, compressed as the options' method and level say; names (with their UTF-8 flag and
// host system), MS-DOS times and the read-only attribute kept.
// `scratchBeside` names a file beside which one entry at a time is
// unpacked.  Refuses, naming each, entries that cannot be carried:
// encrypted ones, links that lead nowhere in the archive, data that cannot
// be decoded.  A link to a file the archive holds becomes a copy of that
// file under the link's name.
bool RepackZip(FILE *out, const std::string &path, const std::string &scratchBeside, const PackOptions &options,
               ZipSummary *summary);

#endif
