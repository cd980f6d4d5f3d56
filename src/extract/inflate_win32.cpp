// InflateEntry and LzmaEntry: the decoders' flushes become the entry's
// output step (write_win32.cpp); their results become the user's messages.
#include "extract/worker.h"
#include "archive/archive.h"
#include "base/state.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"

// Both decoders flush through the step stored entries take.  The entry's
// room is what it declares: what the free-space check counted is all a run
// may write, however far a small stream would expand.
static int FlushWindow(void *context, const uint8_t *data, uint32_t count)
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
        return INFLATE_INPUT_END;
    uint32_t count = pieces->left < (uint32_t)ARCHIVE_PIECE_SIZE ? pieces->left : (uint32_t)ARCHIVE_PIECE_SIZE;
    const uint8_t *bytes = MapArchiveRange(&sfx.dataPiece, pieces->next, count);
    if (!bytes)
        return INFLATE_STOPPED;     // reported, or the archive was closed by a stop
    *inputPtr = bytes;
    *inputEnd = bytes + count;
    pieces->next += count;
    pieces->left -= count;
    return INFLATE_OK;
}

int InflateEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared)
{
    // The input arrives piece by piece, so an entry of any size decodes
    // within the address space one piece takes.
    InputPieces pieces = {data, length};
    out->room = declared;
    sfx.inflate.inputPtr = NULL;
    sfx.inflate.inputEnd = NULL;
    sfx.inflate.nextInput = NextPiece;
    sfx.inflate.inputContext = &pieces;
    sfx.inflate.window = sfx.window;
    sfx.inflate.flush = FlushWindow;
    sfx.inflate.flushContext = out;
    switch (Inflate(&sfx.inflate)) {
    case INFLATE_OK:
        // A stream that ends short of the declared size is damaged as surely
        // as one that runs past it: the output is not the file packed.
        if (out->room == 0)
            return 0;
        break;
    case INFLATE_BAD_DATA:
    case INFLATE_BAD_BLOCK:
    case INFLATE_INPUT_END:
    case INFLATE_TOO_LONG:
        break;
    case INFLATE_NO_MEMORY:
        return ReportStop(MSG_LOW_MEMORY, 0);
    default:    // a stop, or a write failure that has been reported
        return 1;
    }
    return ReportPathError(MSG_BAD_DATA, 0, &out->name, NULL, POL_SKIP_DATA, FALSE);
}

int LzmaEntry(EntryOutput *out, uint64_t data, uint32_t length, uint32_t declared, BOOL endMarker)
{
    InputPieces pieces = {data, length};
    out->room = declared;
    sfx.lzma.inputPtr = NULL;
    sfx.lzma.inputEnd = NULL;
    sfx.lzma.nextInput = NextPiece;
    sfx.lzma.inputContext = &pieces;
    sfx.lzma.flush = FlushWindow;
    sfx.lzma.flushContext = out;
    switch (LzmaDecode(&sfx.lzma, declared, endMarker)) {
    case LZ_OK:
        if (out->room == 0)
            return 0;
        break;
    case LZ_NO_MEMORY:
        return ReportStop(MSG_LOW_MEMORY, 0);
    case LZ_DICTIONARY_TOO_LARGE:
        return ReportPathError(MSG_BAD_METHOD, 0, &out->name, NULL, POL_SKIP_METHOD, FALSE);
    case LZ_STOPPED:
    case LZ_WRITE_FAILED:
        return 1;
    default:    // damaged: a bad header or stream, or output other than declared
        break;
    }
    return ReportPathError(MSG_BAD_DATA, 0, &out->name, NULL, POL_SKIP_DATA, FALSE);
}
