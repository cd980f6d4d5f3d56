// The few C runtime routines that the compiler itself may call (structure
// copies, clearing, builtins it could not inline).  The stub links no C
// runtime, so they live here, on the byte loops of util/bytes.h.
#include "util/bytes.h"

extern "C" {

void *memcpy(void *dest, const void *source, size_t count)
{
    return MoveBytes(dest, source, count);
}

void *memmove(void *dest, const void *source, size_t count)
{
    return MoveBytes(dest, source, count);
}

void *memset(void *dest, int value, size_t count)
{
    return FillBytes(dest, value, count);
}

SFX_PLAIN_LOOP int memcmp(const void *a, const void *b, size_t count)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; count; count--, p++, q++)
        if (*p != *q)
            return *p - *q;
    return 0;
}

#if defined(__i386__)
// 64-bit division on the 32-bit stub, which the compiler calls for sizes and
// percentages.  libgcc's versions are fast and take some 1.4 KB with their
// unwind tables; these take a bit at a time, fast enough for the few
// divisions the stub makes for the user's eyes.
unsigned long long __udivmoddi4(unsigned long long n, unsigned long long d, unsigned long long *remainder)
{
    unsigned long long q = 0;
    if (d) {
        int shift = __builtin_clzll(d) - (n ? __builtin_clzll(n) : 64);
        for (; shift >= 0; shift--) {
            q <<= 1;
            if (n >= d << shift) {
                n -= d << shift;
                q |= 1;
            }
        }
    }
    if (remainder)
        *remainder = n;
    return q;
}

unsigned long long __udivdi3(unsigned long long n, unsigned long long d)
{
    return __udivmoddi4(n, d, 0);
}

unsigned long long __umoddi3(unsigned long long n, unsigned long long d)
{
    unsigned long long r;
    __udivmoddi4(n, d, &r);
    return r;
}

long long __divdi3(long long n, long long d)
{
    unsigned long long q = __udivmoddi4(n < 0 ? 0 - (unsigned long long)n : (unsigned long long)n,
                                        d < 0 ? 0 - (unsigned long long)d : (unsigned long long)d, 0);
    return (n < 0) != (d < 0) ? (long long)(0 - q) : (long long)q;
}
#endif

}
