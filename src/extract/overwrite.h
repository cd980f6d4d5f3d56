// The overwrite question (dialog 106) under the answers kept in policy.
#ifndef SFX_OVERWRITE_H
#define SFX_OVERWRITE_H

#include <windows.h>
#include "base/fspath.h"

// The answer that remembered answers, the switches or a quiet run give an
// existing file with `targetAttributes` unasked: 6 (overwrite), 112 (skip),
// or 0 when only the question can tell.
INT_PTR KnownOverwriteAnswer(DWORD targetAttributes);

// The question, for a file KnownOverwriteAnswer has no answer for: 6
// (overwrite), 112 (skip) or anything else (stop; 2 for Cancel).  The names
// are shown in the form they are held in.
INT_PTR ConfirmOverwrite(const FsPath *sourceName, const char *sourceInfo, const FsPath *targetName,
                         const char *targetInfo);

#endif
