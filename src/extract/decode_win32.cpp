// InflateEntry and LzmaEntry, the drivers of the decoders: the entry's data
// goes in piece by piece, the output through the entry's output step
// (write_win32.cpp), and the results become the user's messages.
#include "extract/worker.h"
#include "archive/archive.h"
#include "base/state.h"
#include "decode/decode.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"

// Every decoder flushes through the step stored entries take.
static int FlushOutput(void *context, const uint8_t *data, uint32_t count)
{
    return WriteOutput((EntryOutput *)context, data, count);
}

// Where the rest of the entry's compressed data lies in the file.
struct InputPieces {
    uint64_t next;      // file offset of the next piece
    uint32_t left;      // compressed bytes from there on
};

// The decoder's input hook: the next piece of the entry's data, mapped
// through the worker's data piece (which may move the view, and so ends
// every pointer into the last piece).
static int NextPiece(void *context, const uint8_t **inputPtr, const uint8_t **inputEnd)
{
    InputPieces *pieces = (InputPieces *)context;
    if (pieces->left == 0)
        return DECODE_INPUT_END;
    uint32_t count = pieces->left < (uint32_t)ARCHIVE_PIECE_SIZE ? pieces->left : (uint32_t)ARCHIVE_PIECE_SIZE;
    const uint8_t *bytes = MapArchiveRange(&sfx.dataPiece, pieces->next, count);
    if (!bytes)
        return DECODE_STOPPED;     // reported, or the archive was closed by a stop
    *inputPtr = bytes;
    *inputEnd = bytes + count;
    pieces->next += count;
    pieces->left -= count;
    return DECODE_OK;
}

// Sets a decoder's hooks for one entry.  The input arrives piece by piece,
// so an entry of any size decodes within the address space one piece takes.
// The entry's room is what it declares: what the free-space check counted is
// all a run may write, however far a small stream would expand.
static void SetDecodeHooks(DecodeHooks *hooks, InputPieces *pieces, EntryOutput *out, uint32_t declared)
{
    hooks->nextInput = NextPiece;
    hooks->inputContext = pieces;
    hooks->flush = FlushOutput;
    hooks->flushContext = out;
    out->room = declared;
}

// What every decoder's end means to the user.
static int ReportDecodeResult(EntryOutput *out, int result)
{
    switch (result) {
    case DECODE_OK:
        // A stream that ends short of the declared size is damaged as surely
        // as one that runs past it: the output is not the file packed.
        if (out->room == 0)
            return 0;
        break;
    case DECODE_NO_MEMORY:
        return ReportStop(MSG_LOW_MEMORY, 0);
    case DECODE_STOPPED:
    case DECODE_WRITE_FAILED:   // reported
        return 1;
    default:    // damaged: a bad stream, or output other than declared
        break;
    }
    return ReportPathError(MSG_BAD_DATA, 0, &out->name, NULL, POL_SKIP_DATA, FALSE);
}

int InflateEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared)
{
    InputPieces pieces = {data, length};
    SetDecodeHooks(&sfx.inflate.hooks, &pieces, out, declared);
    sfx.inflate.inputPtr = NULL;
    sfx.inflate.inputEnd = NULL;
    sfx.inflate.window = sfx.window;
    return ReportDecodeResult(out, Inflate(&sfx.inflate));
}

int LzmaEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared, BOOL endMarker)
{
    InputPieces pieces = {data, length};
    SetDecodeHooks(&sfx.lzma.hooks, &pieces, out, declared);
    sfx.lzma.inputPtr = NULL;
    sfx.lzma.inputEnd = NULL;
    int result = LzmaDecode(&sfx.lzma, declared, endMarker);
    if (result == LZ_DICTIONARY_TOO_LARGE)
        return ReportPathError(MSG_BAD_METHOD, 0, &out->name, NULL, POL_SKIP_METHOD, FALSE);
    return ReportDecodeResult(out, result);
}
