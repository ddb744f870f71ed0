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
// And for AVX-512 with its byte permutes (VBMI); call it only when
// bytePermutes() is true.
#define TIKVOR_FOR_BYTE_PERMUTES __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// And for AVX-512's 64-byte vectors alone (AVX-512F); call it only when
// vectors64() is true.
#define TIKVOR_FOR_AVX512 __attribute__((target("avx512f")))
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

// Whether they run AVX-512's permutes of the bytes of a 64-byte register from
// two of them (VBMI, with AVX-512BW): a faster way for loops of 32-byte
// vectors to take odd-length commands apart. Always false without
// TIKVOR_FOR_BYTE_PERMUTES.
bool bytePermutes();

// Whether they run AVX-512F's 64-byte vectors, which only the commands
// hash's loop takes (every loop gives the same hash). Always false without
// TIKVOR_FOR_AVX512.
bool vectors64();

}  // namespace tikvor
