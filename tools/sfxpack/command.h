// Whether --command names something the archive holds.  The stub runs the
// command's program from the target folder, so a typo there surfaces only on
// the user's machine, after the whole extraction.
#ifndef SFXPACK_COMMAND_H
#define SFXPACK_COMMAND_H

#include "entries.h"
#include "options.h"

#include <vector>

// Warns (once) when the command's program is neither among `entries`, nor
// an absolute path, nor a bare name that Windows keeps in its system folder.
void WarnIfCommandMissing(const PackOptions &options, const std::vector<EntryName> &entries);

#endif
