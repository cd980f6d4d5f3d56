// DEFLATE (RFC 1951) decoder with the 32 KiB output window of the ZIP
// extractor.
//
// The decoder knows nothing of files or windows: whenever 32 KiB of output
// are ready, and once more after the final block, it hands them to one flush
// hook (the worker's: stop check, progress, CRC, write).  The same code runs
// in the stub, the unit tests, the fuzzers and the benchmarks.
//
// The window's contents carry over from entry to entry by position, as in a
// circular 32 KiB buffer whose fill restarts at 0 for every entry; the
// caller's `window` is read when an entry starts and written when it ends
// (how the decoder keeps it meanwhile: window.cpp).
#ifndef SFX_INFLATE_H
#define SFX_INFLATE_H

#include <stdint.h>
#include "inflate/huffman.h"

enum { WINDOW_SIZE = 0x8000 };

// The decoder's work area for a run: its linear window (window.cpp) and the
// fast loop's tables (inflate_internal.h).  Allocated at the first entry,
// freed by FreeInflateRun.
struct InflateWork;

// Results, one scale for every routine of the decoder.
enum {
    INFLATE_OK = 0,
    INFLATE_BAD_DATA = 1,      // invalid code, stored length check failed, unusable code lengths
    INFLATE_BAD_BLOCK = 2,     // block type 3, or over-subscribed code lengths
    INFLATE_NO_MEMORY = 3,     // allocating a decoding table failed
    INFLATE_INPUT_END = 4,     // the compressed bytes ended before a bit the decoder needed
    INFLATE_WRITE_FAILED = 5,  // the flush hook's write failed (already reported)
    INFLATE_STOPPED = 6,       // the flush hook found a stop request
    INFLATE_TOO_LONG = 7       // the flush hook found more output than the entry declares
};

// Called with the window's first `count` bytes (they lie in the decoder's
// work area, not in `window`): WINDOW_SIZE whenever the window fills, and the remaining fill
// (possibly 0) after the final block.  Returns INFLATE_OK, INFLATE_STOPPED,
// INFLATE_WRITE_FAILED or INFLATE_TOO_LONG, which the decoder passes on
// unchanged.
typedef int (*InflateFlushHook)(void *context, const uint8_t *data, uint32_t count);

// Called when the decoder has read up to inputEnd and needs more: may set
// *inputPtr and *inputEnd to the stream's next piece (the stub maps a large
// entry's data piece by piece).  Returns INFLATE_OK with more input,
// INFLATE_INPUT_END when the stream has no more, or INFLATE_STOPPED when
// the next piece could not be had (already reported); the decoder passes the
// last two on.
typedef int (*InflateInputHook)(void *context, const uint8_t **inputPtr, const uint8_t **inputEnd);

struct InflateStream {
    // input
    const uint8_t *inputPtr;        // next unread compressed byte
    const uint8_t *inputEnd;        // one past the last compressed byte at hand; never read at or past
    InflateInputHook nextInput;     // null when inputPtr .. inputEnd is the whole stream
    void *inputContext;             // passed to nextInput
    uint64_t bitBuffer;             // bits read but not yet consumed; the next stream bit is bit 0
    uint32_t bitCount;              // valid bits in bitBuffer (0 .. 63); any bits above them are
                                    // the stream's own next bits, or zeros
    // output
    uint8_t *window;                // WINDOW_SIZE bytes, owned by the caller; kept across entries;
                                    // read when an entry starts, written when it ends
    uint32_t windowPos;             // bytes 0 .. windowPos - 1 of the current half are decoded
                                    // and not yet flushed
    InflateFlushHook flush;         // see above
    void *flushContext;             // passed to flush
    // fixed-code tables, built at the first fixed block and kept until FreeInflateRun
    HuffmanEntry *fixedLitTable;    // null while not built
    uint32_t fixedLitBits;          // lookup width of fixedLitTable (7)
    HuffmanEntry *fixedDistTable;
    uint32_t fixedDistBits;         // lookup width of fixedDistTable (5)
    // the linear window and the fast loop's tables; null until the first entry
    InflateWork *work;
};

// Decodes one entry from inputPtr .. inputEnd: resets the bit reader and
// windowPos (the window's contents stay), decodes blocks up to the final one
// and flushes the rest.  Returns an INFLATE_ result; INFLATE_NO_MEMORY also
// when the work area cannot be allocated (then nothing was read or written).
int Inflate(InflateStream *stream);

// Says that the caller wrote into `window` since the last entry, or freed it
// and allocated it again (the address may repeat): the next entry reads it
// whole.  Not needed after FreeInflateRun, or for a buffer at another address.
void InflateWindowChanged(InflateStream *stream);

// Frees what the decoder keeps for the run: the cached fixed tables, if
// built, and the work area.
void FreeInflateRun(InflateStream *stream);

#endif
