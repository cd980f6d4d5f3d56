// Little-endian loads for untrusted records: callers check bounds first, then
// read fields by offset instead of casting the view to packed structs.
#ifndef SFX_BYTES_H
#define SFX_BYTES_H

#include <stdint.h>

// True when `count` bytes at `offset` lie inside `size` bytes; computed in 64
// bits so that no offset or count taken from a record can wrap around.
static inline bool InBounds(uint64_t offset, uint64_t count, uint64_t size)
{
    return offset + count <= size;
}

static inline uint16_t LoadLe16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static inline uint32_t LoadLe32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

#endif
