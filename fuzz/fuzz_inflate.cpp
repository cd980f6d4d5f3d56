// Fuzz target for the Deflate decoder, differential: every input is decoded by
// the fast decoder and by the plain model of tests/unit/inflate_reference.h,
// and the two must agree on the result, every byte flushed, every flush size
// and the window left for the next entry.  Each entry's data is placed right
// before an unmapped page, so a read past its end faults at once.
//
// Input layout: byte 0 chooses the run (bit 0: two entries, split at the
// length given by byte 1; bits 1-2: the flush that fails, 0 for none; bit 3:
// whether it fails as a stop or as a write failure); the rest is the data.
//
// Built with clang's -fsanitize=fuzzer by scripts/fuzz.sh.  With
// -DSFX_FUZZ_STANDALONE it gets its own main() instead, which runs the files
// named on its command line (any compiler, with or without sanitizers).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "inflate/inflate.h"
#include "inflate_reference.h"

namespace {

// A copy of `data` that ends exactly where an inaccessible page begins.
struct Guarded {
    uint8_t *base = 0;
    size_t mapped = 0;
    uint8_t *data = 0;
    Guarded(const uint8_t *src, size_t size)
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t body = (size + page - 1) / page * page;
        mapped = body + page;
        base = (uint8_t *)mmap(0, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            abort();
        mprotect(base + body, page, PROT_NONE);
        data = base + body - size;
        if (size)
            memcpy(data, src, size);
        mprotect(base, body, PROT_READ);
    }
    ~Guarded() { munmap(base, mapped); }
};

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "decoder and model differ: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t mode = input[0];
    size_t split = mode & 1 ? input[1] * (size - 2) / 255 : size - 2;
    int failAt = (mode >> 1) & 3;
    int failResult = mode & 8 ? INFLATE_WRITE_FAILED : INFLATE_STOPPED;
    const uint8_t *data = input + 2;
    size_t pieces[2][2] = {{0, split}, {split, size - 2 - split}};

    std::vector<uint8_t> ourWindow(WINDOW_SIZE), modelWindow(WINDOW_SIZE);
    for (uint32_t i = 0; i < WINDOW_SIZE; i++)
        ourWindow[i] = modelWindow[i] = (uint8_t)(i * 7 + 3);
    InflateStream stream;
    memset(&stream, 0, sizeof stream);
    stream.window = ourWindow.data();
    reference::Decoder model;
    model.window = modelWindow.data();

    for (int entry = 0; entry < (mode & 1 ? 2 : 1); entry++) {
        Guarded piece(data + pieces[entry][0], pieces[entry][1]);
        reference::Outcome ours, theirs;
        reference::Sink sink = {&ours, failAt, failResult};
        stream.inputPtr = piece.data;
        stream.inputEnd = piece.data + pieces[entry][1];
        stream.flush = reference::SinkFlush;
        stream.flushContext = &sink;
        ours.result = Inflate(&stream);
        model.failAtFlush = failAt;
        model.failResult = failResult;
        model.Run(piece.data, pieces[entry][1], &theirs);
        Check(ours.result == theirs.result, "result");
        Check(ours.flushes == theirs.flushes, "flush sizes");
        Check(ours.output == theirs.output, "output");
        Check(ourWindow == modelWindow, "window left behind");
    }
    FreeFixedTables(&stream);
    return 0;
}

#ifdef SFX_FUZZ_STANDALONE
int main(int argc, char **argv)
{
    int runs = 0;
    for (int i = 1; i < argc; i++) {
        FILE *f = fopen(argv[i], "rb");
        if (!f) {
            perror(argv[i]);
            return 1;
        }
        std::vector<uint8_t> b;
        int c;
        while ((c = fgetc(f)) != EOF)
            b.push_back((uint8_t)c);
        fclose(f);
        LLVMFuzzerTestOneInput(b.data(), b.size());
        runs++;
    }
    printf("%d inputs, no difference\n", runs);
    return 0;
}
#endif
