// Pieces of the extraction worker shared between its files.
#ifndef SFX_WORKER_H
#define SFX_WORKER_H

#include <windows.h>
#include <stdint.h>

int StoreEntry(const uint8_t *data, uint32_t length);
int InflateEntry(const uint8_t *data, uint32_t length);
int WriteWithRetry(HANDLE file, const void *buffer, uint32_t count);

#endif
