#include "edit/cut_range.h"

namespace tikvor {

Outcome cutRange(OpenDemo& demo, std::uint32_t, std::uint32_t, std::int16_t) {
    closeDemo(demo);
    return proceed();
}

}  // namespace tikvor
