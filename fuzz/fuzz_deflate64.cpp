// Fuzz target for the packer's Deflate64 decoder (tools/sfxpack/deflate64.h),
// which --repack runs on archives from anywhere: every read stays in the
// stream, which ends at a guard page, every back-reference in what was
// written, and a stream ends in a result, never a hang (the sink stops
// after 4 MiB, which a stream of this size reaches only through long
// matches).  Input: the stream.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "deflate64.h"
#include "guard.h"

namespace {

enum { OUTPUT_LIMIT = 4 << 20 };

struct Count {
    size_t total;
    uint8_t last;
};

bool Sink(void *context, const uint8_t *data, size_t count)
{
    Count *seen = (Count *)context;
    if (count == 0 || count > 65536) {
        fprintf(stderr, "deflate64 fault: a flush of %zu bytes\n", count);
        abort();
    }
    seen->last ^= data[0] ^ data[count - 1];
    seen->total += count;
    return seen->total < OUTPUT_LIMIT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    const uint8_t *stream = GuardedPlace(0, input, size);
    Count seen = {0, 0};
    std::string fault;
    bool whole = InflateDeflate64(stream, size, Sink, &seen, &fault);
    if (whole && !fault.empty()) {
        fprintf(stderr, "deflate64 fault: decoded whole, yet \"%s\"\n", fault.c_str());
        abort();
    }
    return 0;
}
