// WriteOutput and StoreEntry: each piece of an entry's output through one
// step, its write positioned so that a Retry repeats it from the block's own
// start: a retried file has no duplicated or missing bytes.
#include "extract/worker.h"
#include "archive/archive.h"
#include "base/state.h"
#include "crc/crc.h"
#include "decode/decode.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "window/protocol.h"

enum { STORE_CHUNK = 0x4000 };

// Reports a positioning or write failure; 1 when the user chose Retry.
static int OfferRetry(const EntryOutput *out, int messageIndex)
{
    BYTE retry;
    ReportPathError(messageIndex, GetLastError(), &out->path, &retry, POL_SKIP_WRITE, FALSE);
    return retry;
}

// A file position in both halves: SetFilePointer alone counts the low half
// as signed, which ends every file at 2 GiB.  (SetFilePointerEx is missing
// on Windows 95.)
static BOOL GetPosition(HANDLE file, uint64_t *position)
{
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return FALSE;
    *position = ((uint64_t)(DWORD)high << 32) | low;
    return TRUE;
}

static BOOL SetPosition(HANDLE file, uint64_t position)
{
    LONG high = (LONG)(position >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(file, (LONG)(DWORD)position, &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

// The first attempt writes at the file's current position.  Only a failed
// write needs the block's start again: the position then stands after the
// bytes that did get written.
static int WriteWithRetry(const EntryOutput *out, const void *buffer, uint32_t count)
{
    HANDLE file = out->file;
    if (count == 0)
        return 0;
    DWORD written = 0;
    if (WriteFile(file, buffer, count, &written, NULL))
        return 0;
    DWORD error = GetLastError();
    uint64_t start;
    while (!GetPosition(file, &start))
        if (!OfferRetry(out, MSG_FILE_ACCESS))
            return 1;
    start -= written;
    SetLastError(error);
    for (;;) {
        if (!OfferRetry(out, MSG_FILE_WRITE))
            return 1;
        while (!SetPosition(file, start))
            if (!OfferRetry(out, MSG_FILE_ACCESS))
                return 1;
        if (WriteFile(file, buffer, count, &written, NULL))
            return 0;
    }
}

int WriteOutput(EntryOutput *out, const uint8_t *data, uint32_t count)
{
    WaitWhileHeld();
    if (sfx.stopRequested)
        return DECODE_STOPPED;
    if (count > out->room)
        return DECODE_TOO_LONG;
    out->room -= count;
    if (sfx.mainDialog)
        SendMessageA(sfx.progressBar, PROGRESS_ADVANCE, count, 0);
    out->crc = CrcUpdate(sfx.crcTable, out->crc, data, count);
    return WriteWithRetry(out, data, count) ? DECODE_WRITE_FAILED : DECODE_OK;
}

// Stored data is the file; the worker made sure it is as long as the entry
// declares.
int StoreEntry(EntryOutput *out, uint64_t data, uint32_t length)
{
    out->room = length;
    while (length) {
        uint32_t chunk = length < (uint32_t)STORE_CHUNK ? length : (uint32_t)STORE_CHUNK;
        const uint8_t *bytes = MapArchiveRange(&sfx.dataPiece, data, chunk);
        if (!bytes || WriteOutput(out, bytes, chunk) != DECODE_OK)
            return 1;
        data += chunk;
        length -= chunk;
    }
    return 0;
}
