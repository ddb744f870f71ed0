// The demo a run works on: its open stream, its names, and the figures that
// are worked out once when it is opened and that nothing changes afterwards.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "demo/format.h"

namespace tikvor {

struct OpenDemo {
    std::FILE* file = nullptr;  // the run's one demo stream; nullptr once closed
    std::string path;           // the name as typed: what is opened and created
    std::string name;           // the lower-cased name: what messages show
    std::uint32_t fileSize = 0;
    DemoHeader header{};
    PresenceFlags presence{};
    std::uint32_t playerCount = 0;
    std::uint32_t totalTics = 0;
};

// Works out presence, playerCount and totalTics from header and fileSize.
// With no player present totalTics is 0.
void workOutFigures(OpenDemo& demo);

// Closes the demo stream if it is open.
void closeDemo(OpenDemo& demo);

}  // namespace tikvor
