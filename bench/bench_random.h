// The random numbers of the benchmarks' demo generators: xorshift32, the
// same sequence on every machine.
#pragma once
#include <cstdint>

struct BenchRandom {
    std::uint32_t state = 2463534242u;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
    bool chance(std::uint32_t inThousand) { return below(1000) < inThousand; }
};
