// One character of a Windows code page to UTF-16 and back, through the
// system's converter: iconv on Linux, the Win32 calls in the Windows build
// of sfxpack.  The native port builds its tables of the code pages on it.
#ifndef SFX_PAGECODEC_H
#define SFX_PAGECODEC_H

#include <stddef.h>
#include <stdint.h>

struct PageCodec;

enum {
    PAGECODEC_OK = 1,
    PAGECODEC_INCOMPLETE = 0,       // the bytes end inside a character: a lead byte alone
    PAGECODEC_INVALID = -1          // the page does not define them
};

// Null when the system does not know page `number`.
PageCodec *PageCodecOpen(int number);
void PageCodecClose(PageCodec *codec);

// The character that `length` bytes (1 or 2) make, as one UTF-16 unit.
int PageCodecToWide(PageCodec *codec, const char *bytes, size_t length, uint16_t *unit);

// The page's bytes for `unit`: their number (1 or 2), or -1 when the page
// cannot hold it.
int PageCodecFromWide(PageCodec *codec, uint16_t unit, char bytes[2]);

#endif
