// What the CRC-32's two paths share.  Not for use outside src/crc.
#ifndef SFX_CRC_INTERNAL_H
#define SFX_CRC_INTERNAL_H

#include "crc/crc.h"

enum { CRC_CARRYLESS_MIN = 64 };    // the least count the carry-less path takes

// Whether the processor has the carry-less path's instructions and the
// system saves their registers.
int CrcCarrylessUsable(void);

// The register (the running CRC inverted) after count bytes, count a multiple
// of 16 and at least CRC_CARRYLESS_MIN.
uint32_t CrcCarryless(uint32_t reg, const uint8_t *data, size_t count);

#if defined(__x86_64__)
// The same built for AVX, and whether the processor and system can run it.
int CrcCarrylessAvxUsable(void);
uint32_t CrcCarrylessAvx(uint32_t reg, const uint8_t *data, size_t count);
#endif

#endif
