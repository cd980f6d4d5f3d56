// What every decoder of entry data shares with the code that drives it: the
// hooks through which it takes its input and hands on its output, and the
// results that those hooks and the decoders return.  A decoder knows nothing
// of files or windows; the worker's hooks (src/extract/decode_win32.cpp)
// serve every method alike, and the unit tests, the fuzzers and the
// benchmarks set their own.
#ifndef SFX_DECODE_H
#define SFX_DECODE_H

#include <stdint.h>

// Results on one scale for every decoder.  2, and the numbers from 8 on, are
// each decoder's own.
enum {
    DECODE_OK = 0,
    DECODE_BAD_DATA = 1,        // the stream breaks its format
    DECODE_NO_MEMORY = 3,       // what the decoder needs could not be allocated
    DECODE_INPUT_END = 4,       // the compressed bytes ended before the stream did
    DECODE_WRITE_FAILED = 5,    // the flush hook's write failed (already reported)
    DECODE_STOPPED = 6,         // a hook found a stop request (already reported)
    DECODE_TOO_LONG = 7         // the flush hook found more output than the entry declares
};

// Called with each piece of output, in order.  Returns DECODE_OK,
// DECODE_STOPPED, DECODE_WRITE_FAILED or DECODE_TOO_LONG, which the decoder
// passes on unchanged.
typedef int (*DecodeFlushHook)(void *context, const uint8_t *data, uint32_t count);

// Called when the decoder has read up to the end of the input at hand and
// needs more: may set *inputPtr and *inputEnd to the stream's next piece
// (the stub maps a large entry's data piece by piece).  Returns DECODE_OK
// with more input, DECODE_INPUT_END when the stream has no more, or
// DECODE_STOPPED when the next piece could not be had (already reported);
// the decoder passes the last two on.
typedef int (*DecodeInputHook)(void *context, const uint8_t **inputPtr, const uint8_t **inputEnd);

struct DecodeHooks {
    DecodeInputHook nextInput;      // null when the input at hand is the whole stream
    void *inputContext;             // passed to nextInput
    DecodeFlushHook flush;
    void *flushContext;             // passed to flush
};

#endif
