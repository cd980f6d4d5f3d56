// Whole reads, writes and file copies with their error messages, shared by the
// packer and the ZIP writer so that every short write is reported one way.
#ifndef SFXPACK_STREAMS_H
#define SFXPACK_STREAMS_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

// The whole file at `path` in memory; *error says why it could not be read.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes, std::string *error);

// Writes all `size` bytes or prints an error and returns false.
bool WriteAll(FILE *out, const void *data, size_t size);

// Appends the whole file at `path` to `out`; *copied receives its length and,
// when `crc` is not null, *crc its CRC-32.
bool CopyFileTo(FILE *out, const std::string &path, uint64_t *copied, uint32_t *crc);

// Moves the stream to `position` or prints an error and returns false.
bool SeekTo(FILE *out, uint64_t position);

#endif
