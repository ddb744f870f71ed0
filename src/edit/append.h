// -append <x.lmp>: the demo extended in place with another demo's commands.
#pragma once
#include <cstdint>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Rewrites the demo with the commands of `appendPath` (shown as
// `appendName`), from the end of its header up to its end marker, put before
// the demo's own END_MARKER and footer, and prints "Done!". Refuses a second
// demo of another layout. A `newView` other than NO_VIEW_CHANGE is given to
// the rewritten demo as well. Closes demo.file.
Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName,
                   std::int16_t newView);

}  // namespace tikvor
