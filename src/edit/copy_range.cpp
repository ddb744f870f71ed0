#include "edit/copy_range.h"

namespace tikvor {

Outcome copyRange(OpenDemo&, std::uint32_t, std::uint32_t, const std::string&, const std::string&) {
    return proceed();
}

}  // namespace tikvor
