// The running image: the file the system started, which holds the archive.
// Its path comes from the system, never from the command line, so what
// Windows checked before starting the program (its signature, SmartScreen,
// an allow-list) is what gets extracted; whatever name a launcher put
// first on the command line opens nothing.
#ifndef SFX_IMAGE_H
#define SFX_IMAGE_H

#include "base/fspath.h"

// The running image's full path: UTF-16 on the NT family, ANSI on Windows
// 95/98/Me, in a heap block of any length (FreeImagePath releases it).
// FALSE when the system cannot say or the heap is out; GetLastError tells
// which (ERROR_NOT_ENOUGH_MEMORY for the heap).
BOOL GetImagePath(FsPath *image);
void FreeImagePath(FsPath *image);

// The image's file name: its path's last component, in the path's form.
FsPath ImageFileName(const FsPath *image);

#endif
