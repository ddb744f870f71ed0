// -unpause: the demo with every paused stretch taken out, put in its place.
#pragma once
#include <cstdint>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Rewrites the demo without its pauses and prints "Done!". A `newView` other
// than NO_VIEW_CHANGE is given to the rewritten demo as well. Closes
// demo.file.
Outcome removePauses(OpenDemo& demo, std::int16_t newView);

}  // namespace tikvor
