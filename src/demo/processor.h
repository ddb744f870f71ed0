// What the processor offers beyond the baseline the tool is built for
// (x86-64: SSE2), checked once when first asked. The wide loops that use it
// are compiled for it function by function, so the program runs anywhere.
#pragma once

// Marks a function to be compiled for AVX2, where the compiler can; call it
// only when processorHasAvx2().
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TIKVOR_AVX2_TARGET 1
#define TIKVOR_FOR_AVX2 __attribute__((target("avx2")))
#else
#define TIKVOR_FOR_AVX2
#endif

namespace tikvor {

// Whether the processor and the system run AVX2 instructions.
bool processorHasAvx2();

}  // namespace tikvor
