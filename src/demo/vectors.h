// Vectors of bytes (unsigned and signed), 16-bit, 32-bit and 64-bit words,
// N = 16 or 32 bytes wide, in the compilers' own vector types: loops over
// them are written once for both widths, and compile to SSE2 (the baseline)
// or, in the functions marked TIKVOR_FOR_AVX2 (demo/processor.h), to AVX2.
// Helpers here are inlined into the loops, so that they take the loop's
// instructions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tikvor {

template <std::size_t N>
struct Vectors;
template <>
struct Vectors<16> {
    using Bytes = std::uint8_t __attribute__((vector_size(16)));
    using SignedBytes = std::int8_t __attribute__((vector_size(16)));
    using Halves = std::uint16_t __attribute__((vector_size(16)));
    using Words = std::uint32_t __attribute__((vector_size(16)));
    using Longs = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct Vectors<32> {
    using Bytes = std::uint8_t __attribute__((vector_size(32)));
    using SignedBytes = std::int8_t __attribute__((vector_size(32)));
    using Halves = std::uint16_t __attribute__((vector_size(32)));
    using Words = std::uint32_t __attribute__((vector_size(32)));
    using Longs = std::uint64_t __attribute__((vector_size(32)));
};
constexpr std::size_t WIDEST_VECTOR = 32;

// A vector from `bytes`, which need no alignment.
template <typename Vector>
[[gnu::always_inline]] inline void loadVector(Vector& v, const std::uint8_t* bytes) {
    std::memcpy(&v, bytes, sizeof v);
}

// Whether any bit of `v` is set.
template <std::size_t N>
[[gnu::always_inline]] inline bool anySet(const typename Vectors<N>::Bytes& v) {
    using Longs = typename Vectors<N>::Longs;
    const auto longs = reinterpret_cast<Longs>(v);
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < N / 8; ++i) any |= longs[i];
    return any != 0;
}

}  // namespace tikvor
