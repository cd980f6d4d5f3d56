// Deflate64 (ZIP method 9), which Windows' compressed folders write for
// large files and libarchive does not read: decoded here for --repack,
// which stores the data again deflated.  Deflate with a 64 KiB window,
// length code 285 taking 16 extra bits (lengths up to 65,538) and distance
// codes 30 and 31 (up to 65,536 back).  A plain bit-by-bit decoder: the
// packer runs it once per entry, the stub never.
#ifndef SFXPACK_DEFLATE64_H
#define SFXPACK_DEFLATE64_H

#include <stddef.h>
#include <stdint.h>
#include <string>

// Receives the decoded bytes in order; false stops the decoding.
typedef bool (*Deflate64Sink)(void *context, const uint8_t *data, size_t count);

// Decodes the `size` bytes at `input`, which must end with the last block.
// True when the data decoded whole; else `fault` says what is wrong with
// it, or is empty when the sink said stop (the sink reports why).
bool InflateDeflate64(const uint8_t *input, size_t size, Deflate64Sink sink, void *context, std::string *fault);

#endif
