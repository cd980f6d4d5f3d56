// A decoder's flush hook that keeps only the CRC-32 of the output, flush by
// flush, as the stub's output step computes it (without the write).
#ifndef SFX_CRC_SINK_H
#define SFX_CRC_SINK_H

#include <stdint.h>

#include "crc/crc.h"
#include "decode/decode.h"

struct CrcSink {
    const uint32_t *table;          // CRC_TABLE_WORDS words, from CrcInit
    uint32_t crc;                   // of the output so far
};

inline int CrcSinkFlush(void *context, const uint8_t *data, uint32_t count)
{
    CrcSink *sink = (CrcSink *)context;
    sink->crc = CrcUpdate(sink->table, sink->crc, data, count);
    return DECODE_OK;
}

#endif
