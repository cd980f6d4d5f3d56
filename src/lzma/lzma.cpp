// The LZMA decoder's driver: the entry's header, the memory for the entry,
// the input pieces and the bounce buffer at their ends, the flushes, and the
// end of the stream.  The symbols themselves are decoded in lzma_symbols.cpp.
#include "lzma/lzma_internal.h"

#include "port/port.h"
#include "util/bytes.h"

// Sets in and inSafe so that the symbol loop may go on: straight in the
// piece at hand while it has the margin, else in the bounce buffer, which
// holds what is left of the stream's bytes there, the next ones, and zeros
// when the stream has no more.
static int Refill(LzmaStream *s, LzmaWork *w)
{
    const uint8_t *pieceNext = s->inputPtr;     // the piece's first byte not yet in bounce
    uint32_t left;                              // unread bytes in bounce
    if (w->in >= w->bounce && w->in <= w->bounce + LZ_BOUNCE_SIZE) {
        left = w->in <= w->bounce + w->bounceFill ? (uint32_t)(w->bounce + w->bounceFill - w->in) : 0;
        if (left <= w->fromPiece && (size_t)(s->inputEnd - (pieceNext - left)) > LZ_INPUT_MARGIN) {
            // The rest lies in the piece at hand, with room to spare.
            w->in = pieceNext - left;
            w->inSafe = s->inputEnd - LZ_INPUT_MARGIN;
            w->bounceFill = 0;
            return LZ_OK;
        }
        MoveBytes(w->bounce, w->in, left);
        if (w->fromPiece > left)
            w->fromPiece = left;
    } else {
        // Reading straight from the piece.
        pieceNext = w->in;
        if ((size_t)(s->inputEnd - pieceNext) > LZ_INPUT_MARGIN) {
            w->inSafe = s->inputEnd - LZ_INPUT_MARGIN;
            return LZ_OK;
        }
        left = 0;
        w->fromPiece = 0;
    }

    while (left < LZ_BOUNCE_DATA && !w->inputEnded) {
        if (pieceNext == s->inputEnd) {
            const DecodeHooks *h = &s->hooks;
            int more = h->nextInput ? h->nextInput(h->inputContext, &s->inputPtr, &s->inputEnd) : LZ_INPUT_END;
            if (more == LZ_INPUT_END) {
                w->inputEnded = 1;
                break;
            }
            if (more != LZ_OK)
                return more;
            pieceNext = s->inputPtr;
            w->fromPiece = 0;
            continue;
        }
        uint32_t n = (uint32_t)(s->inputEnd - pieceNext);
        if (n > LZ_BOUNCE_DATA - left)
            n = LZ_BOUNCE_DATA - left;
        MoveBytes(w->bounce + left, pieceNext, n);
        pieceNext += n;
        left += n;
        w->fromPiece += n;
    }
    // inputPtr marks the piece's next byte not in bounce from here on.
    s->inputPtr = pieceNext;
    w->bounceFill = left;
    w->in = w->bounce;
    if (w->inputEnded) {
        // The loop may start symbols up to the last byte; one that reads the
        // zeros beyond is found by Overread.
        ZeroBytes(w->bounce + left, LZ_BOUNCE_SIZE - left);
        w->inSafe = w->bounce + left + 1;
    } else {
        w->inSafe = w->bounce + left - LZ_INPUT_MARGIN;
    }
    return LZ_OK;
}

// Whether the loop read past the stream's last byte.
static bool Overread(const LzmaWork *w)
{
    return w->inputEnded && w->in > w->bounce + w->bounceFill;
}

// The entry's header: version (not needed to decode), properties size,
// properties.  Sets the model's parameters; *dictSize is the stream's.
static int ReadHeader(LzmaWork *w, uint32_t *dictSize)
{
    const uint8_t *h = w->in;
    w->in += LZ_HEADER_SIZE;
    if (Overread(w))
        return LZ_INPUT_END;
    if (LoadLe16(h + 2) != 5 || h[4] >= LZ_PROPS_MAX)
        return LZ_BAD_HEADER;
    uint32_t d = h[4];
    w->lc = d % 9;
    d /= 9;
    w->lpMask = (1u << (d % 5)) - 1;
    w->literalCount = (uint32_t)LZ_LITERAL_SIZE << (w->lc + d % 5);
    w->pbMask = (1u << (d / 5)) - 1;
    *dictSize = LoadLe32(h + 5);
    return LZ_OK;
}

// The entry's block: literal probabilities, 8 bytes of which the last is
// dict[-1], then the dictionary.  Kept while large enough.
static int TakeBlock(LzmaStream *s, LzmaWork *w, uint32_t dictSize, uint32_t outputSize)
{
    // No distance reaches past the output's start, so a buffer larger than
    // the output holds nothing more.
    uint64_t size = dictSize < outputSize ? dictSize : outputSize;
    size = (size + LZ_DICT_MIN - 1) & ~(uint64_t)(LZ_DICT_MIN - 1);
    if (size == 0)
        size = LZ_DICT_MIN;
    if (size > LZ_DICTIONARY_CAP)
        return LZ_DICTIONARY_TOO_LARGE;
    uint32_t literalBytes = w->literalCount * (uint32_t)sizeof(uint16_t);
    uint32_t need = literalBytes + 8 + (uint32_t)size;
    if (need > s->blockSize) {
        PortFree(s->block);
        s->blockSize = 0;
        s->block = (uint8_t *)PortAlloc(need);
        if (!s->block)
            return LZ_NO_MEMORY;
        s->blockSize = need;
    }
    w->literal = (uint16_t *)s->block;
    w->dict = s->block + literalBytes + 8;
    w->dictSize = (uint32_t)size;
    return LZ_OK;
}

static void ResetModel(LzmaWork *w)
{
    for (uint32_t i = 0; i < PROB_COUNT; i++)
        w->probs[i] = LZ_PROB_INIT;
    for (uint32_t i = 0; i < w->literalCount; i++)
        w->literal[i] = LZ_PROB_INIT;
    w->state = LZ_STATE_LIT_LIT;
    w->rep[0] = w->rep[1] = w->rep[2] = w->rep[3] = 0;
    w->pendingLen = 0;
    w->pos = 0;
    w->full = 0;
    w->marker = 0;
    w->dict[-1] = 0;
}

// Hands bytes from..pos on, and wraps the buffer when it is full.
static int Flush(LzmaStream *s, LzmaWork *w, uint32_t from)
{
    if (w->pos > from) {
        int result = s->hooks.flush(s->hooks.flushContext, w->dict + from, w->pos - from);
        if (result != LZ_OK)
            return result;
    }
    if (w->pos == w->dictSize) {
        w->dict[-1] = w->dict[w->dictSize - 1];
        w->pos = 0;
        w->full = 1;
    }
    return LZ_OK;
}

// Refills only where the input has reached its safe end.
static int EnsureInput(LzmaStream *s, LzmaWork *w)
{
    return w->in >= w->inSafe ? Refill(s, w) : LZ_OK;
}

// One run of the symbol loop, up to w->limit or the input's safe end.
// Reading past the stream's last byte is running out of input, whatever the
// loop decoded.
static int DecodeStep(LzmaStream *s, LzmaWork *w)
{
    int result = EnsureInput(s, w);
    if (result == LZ_OK)
        result = LzmaDecodeSymbols(w);
    if (result != LZ_OK)
        return result;
    return Overread(w) ? LZ_INPUT_END : LZ_OK;
}

// Decodes symbols until the output reaches `outputSize`, flushing as it
// goes.  *produced counts what was flushed.
static int DecodeOutput(LzmaStream *s, LzmaWork *w, uint32_t outputSize)
{
    uint32_t produced = 0;
    while (produced < outputSize) {
        uint32_t from = w->pos;
        uint32_t room = w->dictSize - from;
        if (room > LZ_FLUSH_CHUNK)
            room = LZ_FLUSH_CHUNK;
        if (room > outputSize - produced)
            room = outputSize - produced;
        w->limit = from + room;
        while (w->pos < w->limit) {
            int result = DecodeStep(s, w);
            if (result != LZ_OK)
                return result;
            if (w->marker)
                return LZ_TOO_SHORT;
        }
        produced += w->pos - from;
        int result = Flush(s, w, from);
        if (result != LZ_OK)
            return result;
    }
    return LZ_OK;
}

// After the declared output, the end marker if the entry has one: one more
// symbol, which may write no byte.
static int DecodeMarker(LzmaStream *s, LzmaWork *w)
{
    uint32_t from = w->pos;
    w->limit = from + 1;
    for (;;) {
        int result = DecodeStep(s, w);
        if (result != LZ_OK)
            return result;
        if (w->marker)
            return LZ_OK;
        if (w->pos != from)
            return LZ_TOO_LONG;
    }
}

// The encoder's last bytes set the code to exactly the range's base: after
// the last bit's normalisation the code is 0, or the stream is damaged.
static int CheckFinish(LzmaStream *s, LzmaWork *w)
{
    int result = EnsureInput(s, w);
    if (result != LZ_OK)
        return result;
    uint32_t code = w->code;
    if (w->range < LZ_RANGE_TOP)
        code = (code << 8) | *w->in++;
    if (Overread(w))
        return LZ_INPUT_END;
    return code == 0 ? LZ_OK : LZ_BAD_DATA;
}

static int DecodeEnd(LzmaStream *s, LzmaWork *w, int endMarker)
{
    if (w->pendingLen)
        return LZ_TOO_LONG;
    int result = endMarker ? DecodeMarker(s, w) : LZ_OK;
    return result == LZ_OK ? CheckFinish(s, w) : result;
}

int LzmaDecode(LzmaStream *s, uint32_t outputSize, int endMarker)
{
    if (!s->work) {
        s->work = (LzmaWork *)PortAlloc(sizeof(LzmaWork));
        if (!s->work)
            return LZ_NO_MEMORY;
    }
    LzmaWork *w = s->work;
    w->in = s->inputPtr;
    w->inSafe = w->in;
    w->bounceFill = 0;
    w->fromPiece = 0;
    w->inputEnded = 0;
    int result = Refill(s, w);
    uint32_t dictSize;
    if (result == LZ_OK)
        result = ReadHeader(w, &dictSize);
    if (result == LZ_OK)
        result = TakeBlock(s, w, dictSize, outputSize);
    if (result != LZ_OK)
        return result;
    ResetModel(w);

    // The range decoder starts with a zero byte and four bytes of code;
    // the header and these fit in the margin of the first refill.
    const uint8_t *start = w->in;
    w->in += 5;
    if (Overread(w))
        return LZ_INPUT_END;
    if (start[0] != 0)
        return LZ_BAD_DATA;
    w->range = 0xFFFFFFFF;
    w->code = ((uint32_t)start[1] << 24) | ((uint32_t)start[2] << 16) | ((uint32_t)start[3] << 8) | start[4];

    result = DecodeOutput(s, w, outputSize);
    if (result == LZ_OK)
        result = DecodeEnd(s, w, endMarker);
    return result;
}

void FreeLzmaRun(LzmaStream *s)
{
    PortFree(s->work);
    PortFree(s->block);
    s->work = NULL;
    s->block = NULL;
    s->blockSize = 0;
}
