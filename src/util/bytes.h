// Bytes of untrusted records and plain byte copying, for a stub without a C
// runtime.  Records: callers check bounds first (InBounds), then read fields
// by offset with little-endian loads instead of casting the view to packed
// structs.  Copying and clearing: small routines of our own in place of
// memcpy, memmove and memset, which the stub's own stand-ins of those
// (src/app/crt_win32.cpp) are built on.
#ifndef SFX_BYTES_H
#define SFX_BYTES_H

#include <stddef.h>
#include <stdint.h>

// GCC recognises byte loops as memset, memcpy or memmove (and some as strlen)
// and emits calls to the C runtime, which the stub does not have and whose
// stand-ins are built on these very loops.  Keep the loops as loops.
#if defined(__GNUC__) && !defined(__clang__)
#define SFX_PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define SFX_PLAIN_LOOP
#endif

#define ALWAYS_INLINE inline __attribute__((always_inline))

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

// Byte by byte, for small records and texts (src/util/bytes.cpp).  MoveBytes
// copies overlapping ranges as memmove does.
void *MoveBytes(void *dest, const void *source, size_t count);
void *FillBytes(void *dest, int value, size_t count);
static inline void *ZeroBytes(void *dest, size_t count)
{
    return FillBytes(dest, 0, count);
}

// Copies 16 bytes, all read before any is written.  In registers: a
// 16-byte memcpy through a buffer becomes two `rep movsd` at -Os on i686,
// which cost more than the rest of a copy.
static ALWAYS_INLINE void Move16(uint8_t *d, const uint8_t *s)
{
#if defined(__x86_64__) || defined(__SSE2__)
    uint8_t v[16];
    __builtin_memcpy(v, s, 16);
    __builtin_memcpy(d, v, 16);
#else
    uint32_t a, b, c, e;
    __builtin_memcpy(&a, s, 4);
    __builtin_memcpy(&b, s + 4, 4);
    __builtin_memcpy(&c, s + 8, 4);
    __builtin_memcpy(&e, s + 12, 4);
    __builtin_memcpy(d, &a, 4);
    __builtin_memcpy(d + 4, &b, 4);
    __builtin_memcpy(d + 8, &c, 4);
    __builtin_memcpy(d + 12, &e, 4);
#endif
}

// Copies exactly count bytes between buffers that do not overlap, in 16-byte
// words: the decoder's stored blocks, which may end just before bytes that
// must stay, and its windows.  Out of line and kept a loop in every build,
// so that the benchmarks count what the stub runs, not a memcpy call.
void CopyBytes(uint8_t *dest, const uint8_t *source, uint32_t count);

#endif
