// Guard pages mapped once per slot: the slot grows only when an input is
// larger than any before it, so the cost per input is one copy.
#include "guard.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUARD_ASAN 1
#endif
#endif
#ifdef GUARD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct Region {
    uint8_t *base;   // first usable byte
    size_t body;     // usable bytes; the guard page follows
};

Region regions[GUARD_SLOTS];

void Grow(Region *r, size_t size)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (r->base)
        munmap(r->base, r->body + page);
    size_t want = size < 65536 ? 65536 : size;
    r->body = (want + page - 1) / page * page;
    void *mapped = mmap(0, r->body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        abort();
    r->base = (uint8_t *)mapped;
    if (mprotect(r->base + r->body, page, PROT_NONE) != 0)
        abort();
}

}  // namespace

uint8_t *GuardedPlace(int slot, const void *data, size_t size)
{
    Region *r = &regions[slot];
    if (!r->base || size > r->body)
        Grow(r, size);
    uint8_t *at = r->base + r->body - size;
#ifdef GUARD_ASAN
    ASAN_POISON_MEMORY_REGION(r->base, r->body - size);
    ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
    if (data)
        memcpy(at, data, size);
    else
        memset(at, 0xA5, size);
    return at;
}

char *GuardedText(int slot, const uint8_t *data, size_t size)
{
    char *text = (char *)GuardedPlace(slot, 0, size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    return text;
}
