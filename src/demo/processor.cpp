#include "demo/processor.h"

namespace tikvor {

bool processorHasAvx2() {
#ifdef TIKVOR_AVX2_TARGET
    // The compiler's check also asks the system whether it saves the wide
    // registers.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
#else
    return false;
#endif
}

}  // namespace tikvor
