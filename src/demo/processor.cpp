#include "demo/processor.h"

namespace tikvor {

VectorWidth widestVectors() {
#ifdef TIKVOR_AVX2_TARGET
    // The compiler's check also asks the system whether it saves the wide
    // registers.
    static const VectorWidth widest = __builtin_cpu_supports("avx2") != 0 ? VectorWidth::Bytes32 : VectorWidth::Bytes16;
    return widest;
#else
    return VectorWidth::Bytes16;
#endif
}

bool bytePermutes() {
#ifdef TIKVOR_AVX2_TARGET
    static const bool runs = __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    return runs;
#else
    return false;
#endif
}

bool vectors64() {
#ifdef TIKVOR_AVX2_TARGET
    static const bool runs = __builtin_cpu_supports("avx512f") != 0;
    return runs;
#else
    return false;
#endif
}

}  // namespace tikvor
