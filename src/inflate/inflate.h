// DEFLATE (RFC 1951) decoder with the 32 KiB output window of the ZIP
// extractor.
//
// The decoder knows nothing of files or windows: whenever 32 KiB of output
// are ready, and once more after the final block, it hands them to one flush
// hook (the worker's: stop check, progress, CRC, write), and it takes its
// input through an input hook (src/decode/decode.h).  The same code runs in
// the stub, the unit tests, the fuzzers and the benchmarks.
//
// The window's contents carry over from entry to entry by position, as in a
// circular 32 KiB buffer whose fill restarts at 0 for every entry; the
// caller's `window` is read when an entry starts and written when it ends
// (how the decoder keeps it meanwhile: window.cpp).
#ifndef SFX_INFLATE_H
#define SFX_INFLATE_H

#include <stdint.h>
#include "decode/decode.h"
#include "inflate/huffman.h"

enum { WINDOW_SIZE = 0x8000 };

// The decoder's work area for a run: its linear window (window.cpp) and the
// fast loop's tables (inflate_internal.h).  Allocated at the first entry,
// freed by FreeInflateRun.
struct InflateWork;

// Results, one scale for every routine of the decoder; the ones the hooks
// return are every decoder's (decode.h).
enum {
    INFLATE_OK = DECODE_OK,
    INFLATE_BAD_DATA = DECODE_BAD_DATA,         // invalid code, stored length check failed, unusable code lengths
    INFLATE_BAD_BLOCK = 2,                      // block type 3, or over-subscribed code lengths
    INFLATE_NO_MEMORY = DECODE_NO_MEMORY,       // allocating a decoding table failed
    INFLATE_INPUT_END = DECODE_INPUT_END,       // the compressed bytes ended before a bit the decoder needed
    INFLATE_WRITE_FAILED = DECODE_WRITE_FAILED, // the flush hook's write failed (already reported)
    INFLATE_STOPPED = DECODE_STOPPED,           // the flush or input hook found a stop request
    INFLATE_TOO_LONG = DECODE_TOO_LONG          // the flush hook found more output than the entry declares
};

struct InflateStream {
    // input
    const uint8_t *inputPtr;        // next unread compressed byte
    const uint8_t *inputEnd;        // one past the last compressed byte at hand; never read at or past
    uint64_t bitBuffer;             // bits read but not yet consumed; the next stream bit is bit 0
    uint32_t bitCount;              // valid bits in bitBuffer (0 .. 63); any bits above them are
                                    // the stream's own next bits, or zeros
    // output
    uint8_t *window;                // WINDOW_SIZE bytes, owned by the caller; kept across entries;
                                    // read when an entry starts, written when it ends
    uint32_t windowPos;             // bytes 0 .. windowPos - 1 of the current half are decoded
                                    // and not yet flushed
    // the input hook, when inputPtr .. inputEnd is not the whole stream, and
    // the flush hook, called with the window's first `count` bytes (they lie
    // in the decoder's work area, not in `window`): WINDOW_SIZE whenever the
    // window fills, and the remaining fill (possibly 0) after the final block
    DecodeHooks hooks;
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
