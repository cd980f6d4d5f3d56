// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320, preset and final
// inversion).  Portable: the worker, the tests and the benchmarks share it.
#ifndef SFX_CRC_H
#define SFX_CRC_H

#include <stddef.h>
#include <stdint.h>

// Words of the state that CrcInit fills: several 256-entry lookup tables
// side by side (sliced, the first of them the classic byte table), then the
// word that chooses the path CrcUpdate takes.
enum { CRC_TABLE_WORDS = 256 * 9 + 1 };

// The paths: table lookups on every processor, carry-less multiplication
// (PCLMULQDQ) where the processor has it and the system saves the SSE
// registers across thread switches, and on x86-64 the same built for AVX
// where the system saves its registers too.  All give the same CRC.
enum { CRC_PATH_TABLE = 0, CRC_PATH_CARRYLESS = 1, CRC_PATH_CARRYLESS_AVX = 2 };

// The fastest path this processor and system can take.
uint32_t CrcBestPath(void);

// Fills the table and chooses the best path; CrcInitPath chooses `path`,
// which must be CRC_PATH_TABLE or no higher than the one CrcBestPath returned.
void CrcInit(uint32_t *table);
void CrcInitPath(uint32_t *table, uint32_t path);

// Adds `count` bytes to a running CRC-32 and returns it.  Start each stream
// with 0; chained calls over consecutive pieces give the CRC of the whole, and
// a count of 0 returns `crc` unchanged.
uint32_t CrcUpdate(const uint32_t *table, uint32_t crc, const uint8_t *data, size_t count);

#endif
