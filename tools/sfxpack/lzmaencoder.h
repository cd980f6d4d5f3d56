// The LZMA encoder behind --method lzma, which not every build of the packer
// carries: liblzma on Linux, none on Windows.
#ifndef SFXPACK_LZMAENCODER_H
#define SFXPACK_LZMAENCODER_H

#include <stdint.h>
#include <stdio.h>
#include <string>

// What a build without the encoder says when asked for LZMA.
#define LZMA_MISSING_MESSAGE \
    "--method lzma: this sfxpack has no LZMA encoder; pack with deflate, or with the Linux sfxpack, which has one"

bool LzmaEncoderBuiltIn(void);

// Compresses the rest of `in` (`size` bytes, which sets the dictionary; the
// name `path` is for messages) with LZMA at preset `level` into `out`, the
// properties header first; its CRC-32 and the bytes read and written come
// back.  Prints why and returns false on failure.
bool LzmaEncodeFile(FILE *in, const std::string &path, uint64_t size, int level, FILE *out, uint32_t *crc,
                    uint64_t *inTotal, uint64_t *outTotal);

#endif
