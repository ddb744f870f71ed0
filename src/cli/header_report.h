// The report every run prints once the demo has passed its checks: the name,
// the header's fields in words, the players present and the length.
#pragma once
#include "demo/open_demo.h"

namespace tikvor {

// Prints the report from demo.name, demo.fileSize and demo.header, and fills
// in demo.presence, demo.playerCount and demo.totalTics. With no player
// present the length line says so and totalTics stays 0.
void printHeaderReport(OpenDemo& demo);

}  // namespace tikvor
