// --repack's decoders for the compression methods other than stored,
// deflated and Deflate64: libarchive on Linux; on Windows none, which
// refuses them naming the Linux packer.
#ifndef SFXPACK_OTHERMETHODS_H
#define SFXPACK_OTHERMETHODS_H

#include "archive/zipdir.h"

#include <stddef.h>
#include <stdint.h>
#include <string>

enum {
    ZIP_METHOD_DEFLATE64 = 9         // decoded by deflate64.cpp, on every platform
};

// Takes decoded bytes; false stops the decoding.
typedef bool (*OtherMethodSink)(void *sink, const uint8_t *data, size_t count);

// True for the methods DecodeOtherMethod reads.
bool OtherDecoderReads(uint16_t method);

// Decodes the entry's data at `data` (its compressed size, as the central
// header gives it) into `write`.  Empty when the decoder came to the end,
// else why not; the caller checks size and CRC.
std::string DecodeOtherMethod(const ZipEntry &e, const uint8_t *data, OtherMethodSink write, void *sink);

// True for the compression methods --repack decodes beside stored and
// deflated ones: Deflate64 and the ones above.
inline bool RepackDecodes(uint16_t method)
{
    return method == ZIP_METHOD_DEFLATE64 || OtherDecoderReads(method);
}

#endif
