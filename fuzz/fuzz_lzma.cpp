// Fuzz target for the LZMA decoder, differential: every input is an entry's
// data (header and stream), decoded by our decoder and by liblzma's raw
// decoder with the same rules (tests/model/lzma_model.h); the two must agree
// on success, and on success byte for byte.  The input comes in pieces, each
// right before a guard page (fuzz/guard.h), so a read past any piece's end
// faults at once.
//
// Input layout: byte 0 chooses the run (bit 0: the end marker is declared;
// bits 1-3: the piece size, 0 for the whole input at once, else 1 << (2 n));
// bytes 1 and 2: the declared size, little-endian; the rest is the data.
// The dictionary size in the data is rounded to a multiple of 4 KiB of at
// most 1 MiB before both decode it: liblzma takes the dictionary as named
// (it would allocate gigabytes, and it refuses distances past the size it
// rounds to 16 bytes), ours a buffer of whole 4 KiB units up to the entry's
// size.  liblzma decodes only lc + lp <= 4; larger ones run through ours
// alone.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "guard.h"
#include "lzma/lzma.h"
#include "lzma_model.h"

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "decoder and liblzma differ: %s\n", what);
        abort();
    }
}

struct Input {
    const uint8_t *data;
    size_t size;
    size_t next;
    size_t pieceSize;
    int slot;
};

int NextPiece(void *context, const uint8_t **ptr, const uint8_t **end)
{
    Input *in = (Input *)context;
    if (in->next >= in->size)
        return DECODE_INPUT_END;
    size_t n = in->size - in->next < in->pieceSize ? in->size - in->next : in->pieceSize;
    // Two slots by turns: the last piece stays readable until the next one is placed.
    const uint8_t *piece = GuardedPlace(in->slot, in->data + in->next, n);
    in->slot ^= 1;
    in->next += n;
    *ptr = piece;
    *end = piece + n;
    return DECODE_OK;
}

int Collect(void *context, const uint8_t *data, uint32_t count)
{
    std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
    out->insert(out->end(), data, data + count);
    return DECODE_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 3)
        return 0;
    uint8_t mode = input[0];
    bool endMarker = mode & 1;
    uint32_t pieceBits = (mode >> 1) & 7;
    uint32_t declared = (uint32_t)input[1] | (uint32_t)input[2] << 8;
    std::vector<uint8_t> data(input + 3, input + size);
    bool modelJudges = true;
    if (data.size() >= 9) {
        uint32_t dict = (uint32_t)data[5] | (uint32_t)data[6] << 8 | (uint32_t)data[7] << 16;
        dict = (dict & 0xFFFFF) + 4095;
        dict &= ~4095u;
        if (dict == 0 || dict > (1u << 20))
            dict = 1u << 20;
        data[5] = (uint8_t)dict;
        data[6] = (uint8_t)(dict >> 8);
        data[7] = (uint8_t)(dict >> 16);
        data[8] = 0;
        if (data[4] < 225 && data[4] % 9 + (data[4] / 9) % 5 > 4)
            modelJudges = false;
    }

    // One stream for the process, as the worker keeps one for a run.
    static LzmaStream stream;
    static std::vector<uint8_t> ours;
    ours.clear();
    Input in = {data.data(), data.size(), 0, pieceBits ? (size_t)1 << (2 * pieceBits) : data.size() + 1, 0};
    stream.inputPtr = NULL;
    stream.inputEnd = NULL;
    stream.hooks.nextInput = NextPiece;
    stream.hooks.inputContext = &in;
    stream.hooks.flush = Collect;
    stream.hooks.flushContext = &ours;
    int result = LzmaDecode(&stream, declared, endMarker);
    Check(ours.size() <= declared, "output past the declared size");
    if (!modelJudges)
        return 0;
    lzmamodel::Result model = lzmamodel::Decode(data.data(), data.size(), declared, endMarker);
    Check((result == LZ_OK) == model.ok, "result");
    if (model.ok)
        Check(ours == model.output, "output");
    return 0;
}
