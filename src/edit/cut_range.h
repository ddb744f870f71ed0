// -cut X Y: the demo without gametics X to Y, put in its place.
#pragma once
#include <cstdint>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Rewrites the demo without gametics `from` to `to` (the caller has made
// sure that from <= to < demo.totalTics) and prints "Done!". A `newView`
// other than NO_VIEW_CHANGE is given to the rewritten demo as well. Closes
// demo.file.
Outcome cutRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, std::int16_t newView);

}  // namespace tikvor
