// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, preset and final
// inversion).  Portable: the worker, the tests and the benchmarks share it.
#ifndef SFX_CRC_H
#define SFX_CRC_H

#include <stddef.h>
#include <stdint.h>

// Words of the lookup table that CrcInit fills (sliced: several 256-entry
// tables side by side, the first of them the classic byte table).
enum { CRC_TABLE_WORDS = 256 * 9 };

void CrcInit(uint32_t *table);

// Adds `count` bytes to a running CRC-32 and returns it.  Start each stream
// with 0; chained calls over consecutive pieces give the CRC of the whole, and
// a count of 0 returns `crc` unchanged.
uint32_t CrcUpdate(const uint32_t *table, uint32_t crc, const uint8_t *data, size_t count);

#endif
