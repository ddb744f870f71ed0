// -append <x.lmp>: the demo extended with another demo's commands, put in
// its place.
#pragma once
#include <cstdint>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Rewrites the demo with its END_MARKER replaced by the commands of
// `appendPath` (shown as `appendName`) from its byte 13 up to its end marker,
// and prints "Done!". A `newView` other than NO_VIEW_CHANGE is given to the
// rewritten demo as well. Closes demo.file.
Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName,
                   std::int16_t newView);

}  // namespace tikvor
