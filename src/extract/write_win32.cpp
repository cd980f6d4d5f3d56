// WriteWithRetry and StoreEntry: positioned writes that a Retry repeats from
// the block's own start, so a retried file has no duplicated or missing bytes.
#include "extract/worker.h"
#include "app/state.h"
#include "extract/crc.h"
#include "report/messages.h"
#include "report/policy.h"
#include "report/report.h"
#include "ui/ui.h"

enum { STORE_CHUNK = 0x4000 };

// Reports a positioning or write failure; 1 when the user chose Retry.
static int OfferRetry(int messageIndex)
{
    BYTE retry;
    ReportError(messageIndex, GetLastError(), sfx.targetPath, &retry, POL_SKIP_WRITE, FALSE);
    return retry;
}

int WriteWithRetry(HANDLE file, const void *buffer, uint32_t count)
{
    if (count == 0)
        return 0;
    DWORD start;
    while ((start = SetFilePointer(file, 0, NULL, FILE_CURRENT)) == INVALID_SET_FILE_POINTER)
        if (!OfferRetry(MSG_FILE_ACCESS))
            return 1;
    for (;;) {
        if (SetFilePointer(file, (LONG)start, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            if (!OfferRetry(MSG_FILE_ACCESS))
                return 1;
            continue;
        }
        DWORD written;
        if (WriteFile(file, buffer, count, &written, NULL))
            return 0;
        if (!OfferRetry(MSG_FILE_WRITE))
            return 1;
    }
}

void WaitWhileHeld(void)
{
    if (sfx.workerGate)
        WaitForSingleObject(sfx.workerGate, INFINITE);
}

int StoreEntry(const uint8_t *data, uint32_t length)
{
    sfx.crc = CrcUpdate(sfx.crcTable, sfx.crc, data, length);
    while (length) {
        uint32_t chunk = length < (uint32_t)STORE_CHUNK ? length : (uint32_t)STORE_CHUNK;
        if (WriteWithRetry(sfx.outputFile, data, chunk))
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
