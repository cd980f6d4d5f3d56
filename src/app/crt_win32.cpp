// The few C runtime routines that the compiler itself may call (structure
// copies, clearing, builtins it could not inline).  The stub links no C
// runtime, so they live here; the loops must not be turned back into calls
// to themselves.
#include <stddef.h>

#define NO_PATTERN_CALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

NO_PATTERN_CALLS void *memcpy(void *dest, const void *source, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)source;
    while (count--)
        *d++ = *s++;
    return dest;
}

NO_PATTERN_CALLS void *memmove(void *dest, const void *source, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)source;
    if (d > s && d < s + count) {
        while (count--)
            d[count] = s[count];
    } else {
        while (count--)
            *d++ = *s++;
    }
    return dest;
}

NO_PATTERN_CALLS void *memset(void *dest, int value, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    while (count--)
        *d++ = (unsigned char)value;
    return dest;
}

NO_PATTERN_CALLS int memcmp(const void *a, const void *b, size_t count)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; count; count--, p++, q++)
        if (*p != *q)
            return *p - *q;
    return 0;
}

}
