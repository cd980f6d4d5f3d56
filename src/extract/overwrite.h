// The overwrite question (dialog 106) under the answers kept in policy.
#ifndef SFX_OVERWRITE_H
#define SFX_OVERWRITE_H

#include <windows.h>
#include "base/fspath.h"

// 6 (overwrite), 112 (skip) or anything else (stop; 2 for Cancel).  The
// names are shown in the form they are held in.
INT_PTR ConfirmOverwrite(const FsPath *sourceName, const char *sourceInfo, const FsPath *targetName,
                         const char *targetInfo, DWORD targetAttributes);

#endif
