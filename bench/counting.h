// The pieces a benchmark measures under callgrind, which runs it with
// collection off (--collect-atstart=no): Counting() starts a count,
// Counted(name) stops it and dumps it under that name, which
// scripts/callgrind.py reads back.  Outside valgrind both do nothing.
#ifndef SFX_BENCH_COUNTING_H
#define SFX_BENCH_COUNTING_H

#include <valgrind/callgrind.h>

#include <string>

static inline void Counting()
{
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
}

static inline void Counted(const std::string &name)
{
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

#endif
