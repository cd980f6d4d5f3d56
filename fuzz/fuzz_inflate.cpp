// Fuzz target for the Deflate decoder, differential: every input is decoded by
// the fast decoder and by the plain model of tests/model/inflate_reference.h,
// and the two must agree on the result, every byte flushed, every flush size
// and the window left for the next entry.  Each entry's data is placed right
// before a guard page (fuzz/guard.h), so a read past its end faults at once.
//
// Input layout: byte 0 chooses the run (bit 0: two entries, split at the
// length given by byte 1; bits 1-2: the flush that fails, 0 for none; bits
// 3-4: how it fails: a stop, a write failure, or more output than declared;
// bit 5: the plain build of the fast loop, not the one the processor runs
// best); the rest is the data.
//
// Built by fuzz/CMakeLists.txt, with libFuzzer under clang or with the
// standalone driver (fuzz/driver.cpp) otherwise.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "guard.h"
#include "inflate/inflate.h"
#include "inflate/inflate_internal.h"
#include "inflate_model.h"

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "decoder and model differ: %s\n", what);
        abort();
    }
}

// The window every input starts from, made once.
const uint8_t *StartWindow()
{
    static uint8_t pattern[WINDOW_SIZE];
    static bool made;
    if (!made) {
        for (uint32_t i = 0; i < WINDOW_SIZE; i++)
            pattern[i] = (uint8_t)(i * 7 + 3);
        made = true;
    }
    return pattern;
}

// One stream for the process, as the worker keeps one for a whole run: the
// work area and the fixed tables are made at most once.  Each input starts
// with the history junk-filled as a new block would be, so it decodes the
// same whatever ran before it.
InflateStream *Stream()
{
    static InflateStream stream;
    if (stream.work)
        memset(stream.work->history, 0xA5, sizeof stream.work->history);
    InflateWindowChanged(&stream);
    return &stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t mode = input[0];
    size_t split = mode & 1 ? input[1] * (size - 2) / 255 : size - 2;
    int failAt = (mode >> 1) & 3;
    static const int FAILURES[4] = {INFLATE_STOPPED, INFLATE_WRITE_FAILED, INFLATE_TOO_LONG, INFLATE_STOPPED};
    int failResult = FAILURES[(mode >> 3) & 3];
    const uint8_t *data = input + 2;
    size_t pieces[2][2] = {{0, split}, {split, size - 2 - split}};

    static std::vector<uint8_t> ourWindow(WINDOW_SIZE), modelWindow(WINDOW_SIZE);
    memcpy(ourWindow.data(), StartWindow(), WINDOW_SIZE);
    memcpy(modelWindow.data(), StartWindow(), WINDOW_SIZE);
    InflateStream &stream = *Stream();
    stream.window = ourWindow.data();
    if (stream.work)
        stream.work->fastLoop = mode & 0x20 ? (uint32_t)INFLATE_FAST_PLAIN : InflateBestFastLoop();
    // One model for the process too: its fixed tables are made once.
    static reference::Decoder model;
    model.window = modelWindow.data();
    model.allocations = 0;

    for (int entry = 0; entry < (mode & 1 ? 2 : 1); entry++) {
        const uint8_t *piece = GuardedPlace(0, data + pieces[entry][0], pieces[entry][1]);
        // Kept from input to input so their buffers are grown once, not per input.
        static reference::Outcome ours, theirs;
        ours.result = theirs.result = -1;
        ours.output.clear();
        ours.flushes.clear();
        theirs.output.clear();
        theirs.flushes.clear();
        reference::Sink sink = {&ours, failAt, failResult};
        stream.inputPtr = piece;
        stream.inputEnd = piece + pieces[entry][1];
        stream.hooks.flush = reference::SinkFlush;
        stream.hooks.flushContext = &sink;
        ours.result = Inflate(&stream);
        model.failAtFlush = failAt;
        model.failResult = failResult;
        RunModel(&model, piece, pieces[entry][1], &theirs);
        Check(ours.result == theirs.result, "result");
        Check(ours.flushes == theirs.flushes, "flush sizes");
        Check(ours.output == theirs.output, "output");
        Check(ourWindow == modelWindow, "window left behind");
    }
    return 0;
}
