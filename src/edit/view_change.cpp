#include "edit/view_change.h"

namespace tikvor {

Outcome changeView(OpenDemo& demo, std::int16_t) {
    closeDemo(demo);
    return proceed();
}

}  // namespace tikvor
