// `sfxpack --inspect`: prints a distributable's header and ZIP directory and
// judges it with the stub's own checks.
#ifndef SFXPACK_INSPECT_H
#define SFXPACK_INSPECT_H

#include "options.h"

// Returns the exit status: 0 only for a distributable that the stub accepts
// and whose ZIP directory holds the entries its end record promises.
int RunInspect(const PackOptions &options);

#endif
