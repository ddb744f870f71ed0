// The closing step of a run: the demo closed and, for -view X, its view
// player patched in place.
#pragma once
#include <cstdint>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// The newView of a run that leaves the view player as it is.
constexpr std::int16_t NO_VIEW_CHANGE = -1;

// Closes demo.file; when `newView` is not NO_VIEW_CHANGE, writes its low 8
// bits at the layout's view byte of the demo and prints "Changed view to Player
// %d's".
// A demo that cannot be opened for update or written is refused and left as
// it was, and so is one whose run an interruption has stopped.
Outcome changeView(OpenDemo& demo, std::int16_t newView);

// Prints "Changed view to Player %d's" with newView + 1, unless newView is
// NO_VIEW_CHANGE.
void printViewChange(std::int16_t newView);

}  // namespace tikvor
