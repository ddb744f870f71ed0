// -append <x.lmp>: the demo extended in place with another demo's commands.
#pragma once
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Replaces the demo's END_MARKER with the commands of `appendPath` (shown as
// `appendName`) from its byte 13 up to its end marker, and prints "Done!".
Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName);

}  // namespace tikvor
