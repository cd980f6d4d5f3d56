// InflateEntry: the decoder's window flushes become the worker's stop check,
// progress, CRC and write; its results become the user's messages.
#include "extract/worker.h"
#include "app/state.h"
#include "archive/archive.h"
#include "extract/crc.h"
#include "inflate/inflate.h"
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

int InflateEntry(uint64_t data, uint32_t length, uint32_t declared)
{
    // The whole compressed stream in one view (a piece of its own when it is
    // larger than a piece).
    const uint8_t *input = MapArchiveRange(&sfx.dataPiece, data, length);
    if (!input)
        return 1;
    uint32_t room = declared;
    sfx.inflate.inputPtr = input;
    sfx.inflate.inputEnd = input + length;
    sfx.inflate.window = sfx.window;
    sfx.inflate.flush = FlushWindow;
    sfx.inflate.flushContext = &room;
    switch (Inflate(&sfx.inflate)) {
    case INFLATE_OK:
        return 0;
    case INFLATE_BAD_DATA:
    case INFLATE_BAD_BLOCK:
    case INFLATE_INPUT_END:
    case INFLATE_TOO_LONG:
        return ReportError(MSG_BAD_DATA, 0, sfx.targetPath + sfx.targetLength, NULL, POL_SKIP_DATA, FALSE);
    case INFLATE_NO_MEMORY:
        return ReportError(MSG_LOW_MEMORY, 0, NULL, NULL, 0, FALSE);
    default:    // a stop, or a write failure that has been reported
        return 1;
    }
}
