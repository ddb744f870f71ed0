#include "edit/unpause.h"

namespace tikvor {

Outcome removePauses(OpenDemo& demo, std::int16_t) {
    closeDemo(demo);
    return proceed();
}

}  // namespace tikvor
