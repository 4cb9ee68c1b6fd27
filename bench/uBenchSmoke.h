// The benchmarks' smoke run: with ZELKO_BENCH_SMOKE=1 each program runs its cases once, on
// small generated stores and short loads, so the test suite keeps every benchmark building and
// working. What a smoke run measures means nothing.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool BenchSmoke()
{
    static const bool Smoke = [] {
        const char *Value = std::getenv("ZELKO_BENCH_SMOKE");
        return Value && std::strcmp(Value, "1") == 0;
    }();
    return Smoke;
}

// AFull in a measured run, ASmoke in a smoke run.
template <typename TValue> TValue BenchSize(TValue AFull, TValue ASmoke)
{
    return BenchSmoke() ? ASmoke : AFull;
}

// Rounds and repetitions: one in a smoke run.
inline int BenchRounds(int AFull)
{
    return BenchSize(AFull, 1);
}
