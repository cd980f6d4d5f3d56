// InflateEntry and LzmaEntry: the decoders' flushes become the worker's stop
// check, progress, CRC and write; their results become the user's messages.
#include "extract/worker.h"
#include "archive/archive.h"
#include "base/state.h"
#include "crc/crc.h"
#include "inflate/inflate.h"
#include "lzma/lzma.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "ui/ui.h"

// `context` holds the bytes the entry may still produce: what the
// free-space check counted is all a run may write, however far a small
// stream would expand.
static int FlushWindow(void *context, const uint8_t *data, uint32_t count)
{
    uint32_t *room = (uint32_t *)context;
    WaitWhileHeld();
    if (sfx.stopRequested)
        return INFLATE_STOPPED;
    if (count > *room)
        return INFLATE_TOO_LONG;
    *room -= count;
    if (sfx.mainDialog)
        SendMessageA(sfx.progressBar, PROGRESS_ADVANCE, count, 0);
    sfx.crc = CrcUpdate(sfx.crcTable, sfx.crc, data, count);
    return WriteWithRetry(sfx.outputFile, data, count) ? INFLATE_WRITE_FAILED : INFLATE_OK;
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

int InflateEntry(uint64_t data, uint32_t length, uint32_t declared)
{
    // The input arrives piece by piece, so an entry of any size decodes
    // within the address space one piece takes.
    InputPieces pieces = {data, length};
    uint32_t room = declared;
    sfx.inflate.inputPtr = NULL;
    sfx.inflate.inputEnd = NULL;
    sfx.inflate.nextInput = NextPiece;
    sfx.inflate.inputContext = &pieces;
    sfx.inflate.window = sfx.window;
    sfx.inflate.flush = FlushWindow;
    sfx.inflate.flushContext = &room;
    switch (Inflate(&sfx.inflate)) {
    case INFLATE_OK:
        // A stream that ends short of the declared size is damaged as surely
        // as one that runs past it: the output is not the file packed.
        if (room == 0)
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
    FsPath name = EntryName();
    return ReportPathError(MSG_BAD_DATA, 0, &name, NULL, POL_SKIP_DATA, FALSE);
}

int LzmaEntry(uint64_t data, uint32_t length, uint32_t declared, BOOL endMarker)
{
    InputPieces pieces = {data, length};
    uint32_t room = declared;
    sfx.lzma.inputPtr = NULL;
    sfx.lzma.inputEnd = NULL;
    sfx.lzma.nextInput = NextPiece;
    sfx.lzma.inputContext = &pieces;
    sfx.lzma.flush = FlushWindow;
    sfx.lzma.flushContext = &room;
    FsPath name = EntryName();
    switch (LzmaDecode(&sfx.lzma, declared, endMarker)) {
    case LZ_OK:
        if (room == 0)
            return 0;
        break;
    case LZ_NO_MEMORY:
        return ReportStop(MSG_LOW_MEMORY, 0);
    case LZ_DICTIONARY_TOO_LARGE:
        return ReportPathError(MSG_BAD_METHOD, 0, &name, NULL, POL_SKIP_METHOD, FALSE);
    case LZ_STOPPED:
    case LZ_WRITE_FAILED:
        return 1;
    default:    // damaged: a bad header or stream, or output other than declared
        break;
    }
    return ReportPathError(MSG_BAD_DATA, 0, &name, NULL, POL_SKIP_DATA, FALSE);
}
