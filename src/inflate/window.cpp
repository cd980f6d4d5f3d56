// The decoder's window: its linear buffer, its flush, and the copies in and
// out of the caller's window.
//
// The window's contents carry over from entry to entry by position, as in a
// circular 32 KiB buffer whose fill restarts at 0 for every entry.  While it
// decodes, the decoder works in its own linear buffer (InflateWork's
// history), where the previous 32 KiB of window always lie right before the
// current 32 KiB.  Every copy then reads straight behind the output, and the
// fast loop may write whole words a few bytes past a copy's end (up to
// INFLATE_OVERRUN past the window it fills), since the old bytes at those
// positions that may still be needed live in the previous window.
//
// The buffer holds INFLATE_SLOTS windows: output goes to slot `slot` (1 and
// up), and the slot before it holds the previous 32 KiB.  A full window moves
// on to the next slot; from the last one its bytes are moved to slot 0 and
// output goes on in slot 1, so that move costs one copy every
// INFLATE_SLOTS - 1 windows.
//
// The caller's `window` is read into slot 0 when an entry starts and written
// back, position by position, when it ends.  As the buffer keeps its copy
// from entry to entry, only what changed is copied: slot 0 equals the
// caller's window `mirror` except for its first `stale` bytes, and an entry
// that stays within slot 1 changes only the window's first bytes, so with
// small entries the copies in and out cost what the entry wrote, not 64 KiB
// (InflateWindowChanged says the caller wrote there itself).
#include "inflate/inflate_internal.h"

#include "port/port.h"

InflateWork *NewInflateWork(uint32_t fastLoop)
{
    InflateWork *w = (InflateWork *)PortAlloc(sizeof(InflateWork));
    if (w) {
        w->fastLoop = fastLoop;
        w->mirror = 0;
        w->stale = WINDOW_SIZE;
    }
    return w;
}

void InflateWindowChanged(InflateStream *s)
{
    if (s->work)
        s->work->stale = WINDOW_SIZE;
}

void StartWindow(InflateStream *s)
{
    InflateWork *w = s->work;
    CopyBytes(w->history, s->window, s->window == w->mirror ? w->stale : (uint32_t)WINDOW_SIZE);
    w->mirror = s->window;
    w->slot = 1;
    w->moved = 0;
    s->windowPos = 0;
}

int FlushFullWindow(InflateStream *s)
{
    s->windowPos = WINDOW_SIZE;
    int r = s->hooks.flush(s->hooks.flushContext, WindowStart(s), WINDOW_SIZE);
    if (r)
        return r;
    InflateWork *w = s->work;
    w->moved = 1;
    if (++w->slot == INFLATE_SLOTS) {
        CopyBytes(w->history, w->history + (INFLATE_SLOTS - 1) * WINDOW_SIZE, WINDOW_SIZE);
        w->slot = 1;
    }
    s->windowPos = 0;
    return INFLATE_OK;
}

void EndWindow(InflateStream *s)
{
    // Whatever the result, the window now holds this entry's last bytes at
    // their positions, and the earlier ones beyond them.  While the output
    // stayed in slot 1, those earlier ones are slot 0's, which still equal
    // the window's.
    InflateWork *w = s->work;
    uint8_t *current = WindowStart(s);
    CopyBytes(s->window, current, s->windowPos);
    if (w->moved) {
        CopyBytes(s->window + s->windowPos, current - WINDOW_SIZE + s->windowPos, WINDOW_SIZE - s->windowPos);
        w->stale = WINDOW_SIZE;
    } else {
        w->stale = s->windowPos;
    }
}
