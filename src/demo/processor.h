// What the processor offers beyond the baseline the tool is built for
// (x86-64: SSE2), checked once when first asked. The wide loops that use it
// are compiled for it function by function, so the program runs anywhere.
#pragma once
#include <cstdint>

// Marks a function to be compiled for AVX2, where the compiler can; call it
// only when widestVectors() is VectorWidth::Bytes32.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TIKVOR_AVX2_TARGET 1
#define TIKVOR_FOR_AVX2 __attribute__((target("avx2")))
#else
#define TIKVOR_FOR_AVX2
#endif

namespace tikvor {

// How many bytes the loops that read commands in bulk take at a time: one
// command at a time (none), 16 bytes (SSE2, on every x86-64 processor) or 32
// bytes (AVX2). Every width gives the same results.
enum class VectorWidth : std::uint8_t { None, Bytes16, Bytes32 };

// The widest this processor and its system run.
VectorWidth widestVectors();

}  // namespace tikvor
