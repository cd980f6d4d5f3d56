// LZMA decoder for ZIP entries of method 14.
//
// Such an entry's data is a 4-byte header (the encoder's version, 2 bytes,
// and the size of the properties that follow, 2 bytes, always 5), the 5-byte
// properties (lc, lp and pb in one byte, the dictionary size in four), and
// the range-coded stream, which ends with an end marker when the entry's
// general purpose bit 1 says so and otherwise after exactly as many bytes as
// the entry declares.
//
// Like the Deflate decoder, this one knows nothing of files or windows: it
// hands its output to a flush hook (stop check, progress, CRC, write) and
// takes its input through an input hook (src/decode/decode.h), so one code
// runs in the stub, the unit tests, the fuzzers and the benchmarks.  Its output is held
// to the declared size from above and below: it never produces a byte past
// it, and a stream that ends short of it is damaged.
//
// Memory: a work area for the run (the decoder's state and its fixed
// probabilities, some 4 KiB), taken at the first entry, and one block per
// entry for the dictionary and the literal probabilities, kept for the next
// entry while it is large enough.  The dictionary is never larger than the
// entry's output can use (the declared size rounded up to 4 KiB), so a
// stream that names a dictionary of gigabytes for a small file costs what
// the file does; what would still pass LZ_DICTIONARY_CAP is refused.
#ifndef SFX_LZMA_H
#define SFX_LZMA_H

#include <stdint.h>
#include "decode/decode.h"

enum {
    LZ_HEADER_SIZE = 9,                   // version 2, properties size 2, properties 5
    LZ_DICTIONARY_CAP = 64 << 20          // the largest dictionary buffer an entry may take
};

// Results; the ones the hooks return are every decoder's (decode.h).
enum {
    LZ_OK = DECODE_OK,
    LZ_BAD_DATA = DECODE_BAD_DATA,            // a distance before the output's start, a bad first byte
    LZ_BAD_HEADER = 2,                        // properties size not 5, or lc/lp/pb out of range
    LZ_NO_MEMORY = DECODE_NO_MEMORY,          // the work area or the dictionary could not be allocated
    LZ_INPUT_END = DECODE_INPUT_END,          // the compressed bytes ended before the stream did
    LZ_WRITE_FAILED = DECODE_WRITE_FAILED,    // from the flush hook
    LZ_STOPPED = DECODE_STOPPED,              // from the flush or input hook
    LZ_TOO_LONG = DECODE_TOO_LONG,            // the stream goes on past the declared size
    LZ_TOO_SHORT = 8,                         // the end marker came before the declared size
    LZ_DICTIONARY_TOO_LARGE = 9               // the dictionary needed passes LZ_DICTIONARY_CAP
};

// The decoder's state for a run (lzma_internal.h).
struct LzmaWork;

struct LzmaStream {
    // input, as for the Deflate decoder
    const uint8_t *inputPtr;        // next unread compressed byte: the entry's header first
    const uint8_t *inputEnd;        // one past the last compressed byte at hand; never read at or past
    // the input hook, when inputPtr .. inputEnd is not the whole stream, and
    // the flush hook, called with each piece of output, in order, at most
    // 128 KiB each
    DecodeHooks hooks;
    // kept for the run; null until the first entry
    LzmaWork *work;                 // state and fixed probabilities
    uint8_t *block;                 // literal probabilities, then the dictionary
    uint32_t blockSize;             // bytes at block
};

// Decodes one entry of `outputSize` bytes, header included, from the input;
// `endMarker` says whether the stream ends with a marker (general purpose
// bit 1).  Returns an LZ_ result.  Input past the stream's end is left
// unread.
int LzmaDecode(LzmaStream *stream, uint32_t outputSize, int endMarker);

// Frees the work area and the dictionary block.
void FreeLzmaRun(LzmaStream *stream);

#endif
