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

}  // namespace tikvor
