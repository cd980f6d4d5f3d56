// WriteWithRetry and StoreEntry: positioned writes that a Retry repeats from
// the block's own start, so a retried file has no duplicated or missing bytes.
#include "extract/worker.h"
#include "archive/archive.h"
#include "base/state.h"
#include "crc/crc.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "ui/ui.h"

enum { STORE_CHUNK = 0x4000 };

// Reports a positioning or write failure; 1 when the user chose Retry.
static int OfferRetry(int messageIndex)
{
    BYTE retry;
    FsPath path = EntryPath();
    ReportPathError(messageIndex, GetLastError(), &path, &retry, POL_SKIP_WRITE, FALSE);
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
int WriteWithRetry(HANDLE file, const void *buffer, uint32_t count)
{
    if (count == 0)
        return 0;
    DWORD written = 0;
    if (WriteFile(file, buffer, count, &written, NULL))
        return 0;
    DWORD error = GetLastError();
    uint64_t start;
    while (!GetPosition(file, &start))
        if (!OfferRetry(MSG_FILE_ACCESS))
            return 1;
    start -= written;
    SetLastError(error);
    for (;;) {
        if (!OfferRetry(MSG_FILE_WRITE))
            return 1;
        while (!SetPosition(file, start))
            if (!OfferRetry(MSG_FILE_ACCESS))
                return 1;
        if (WriteFile(file, buffer, count, &written, NULL))
            return 0;
    }
}

// The flag spares the worker a kernel call at every check point: it waits
// on the gate only once a hold was asked for.  The gate is reset before the
// flag is raised, so a worker that sees the flag always finds the gate shut.
void WaitWhileHeld(void)
{
    if (sfx.holdRequested && sfx.workerGate)
        WaitForSingleObject(sfx.workerGate, INFINITE);
}

void HoldWorker(BOOL hold)
{
    if (!sfx.workerGate)
        return;
    if (hold) {
        ResetEvent(sfx.workerGate);
        sfx.holdRequested = TRUE;
    } else {
        sfx.holdRequested = FALSE;
        SetEvent(sfx.workerGate);
    }
}

int StoreEntry(uint64_t data, uint32_t length)
{
    while (length) {
        uint32_t chunk = length < (uint32_t)STORE_CHUNK ? length : (uint32_t)STORE_CHUNK;
        const uint8_t *bytes = MapArchiveRange(&sfx.dataPiece, data, chunk);
        if (!bytes)
            return 1;
        sfx.crc = CrcUpdate(sfx.crcTable, sfx.crc, bytes, chunk);
        if (WriteWithRetry(sfx.outputFile, bytes, chunk))
            return 1;
        if (sfx.mainDialog)
            SendMessageA(sfx.progressBar, PROGRESS_ADVANCE, chunk, 0);
        data += chunk;
        length -= chunk;
        WaitWhileHeld();
        if (sfx.stopRequested)
            return 1;
    }
    return 0;
}
