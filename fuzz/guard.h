// Guarded placement for fuzz targets: a copy of the input, or a work buffer,
// that ends exactly where an inaccessible page begins, so a read or write one
// byte past its end faults at once (with or without a sanitizer).  The pages
// are mapped once per slot and process and reused for every input; under
// AddressSanitizer the unused part in front of the bytes is poisoned, so a
// read before the start is caught as well.
#ifndef SFX_FUZZ_GUARD_H
#define SFX_FUZZ_GUARD_H

#include <stddef.h>
#include <stdint.h>

enum { GUARD_SLOTS = 6 };   // places in use at the same time, each with its own guard page

// `size` bytes in slot `slot` (0 to GUARD_SLOTS - 1), ending at the guard
// page: a copy of `data`, or junk (0xA5) when `data` is null.  The bytes stay
// valid until the same slot is placed again.
uint8_t *GuardedPlace(int slot, const void *data, size_t size);

// A copy of `size` bytes of `data` with a terminator, as zero-terminated
// text: the terminator is the last byte before the guard page.
char *GuardedText(int slot, const uint8_t *data, size_t size);

#endif
