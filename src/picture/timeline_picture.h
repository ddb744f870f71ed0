// The picture of a demo's inputs over time, drawn from its timeline
// (analysis/timeline.h) as an SVG 1.1 document: a title line and a time
// axis; for each player in game, bands of the mean per interval of forward
// and backward movement, strafe and turning (each direction apart, the
// usual limits as thin lines and what goes beyond them in a colour of its
// own), the share of gametics with fire, and marks where use and weapon
// change were pressed; across all of them the pauses and saves as spans,
// the last use as a labelled line and damage as red marks; saves in most
// columns as a strip of their own above the axis. Fixed width, the height by
// the number of players, text in a generic font family.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/timeline.h"
#include "picture/picture_title.h"
#include "picture/plot.h"

namespace tikvor {

struct TimelinePicture {
    PictureTitle title;
    std::uint32_t totalTics = 0;
    std::vector<std::uint16_t> players;  // by position: the player's number, 0 to 3
    const Timeline* timeline = nullptr;  // finished, for the same positions
    std::uint32_t lastUseTic = 0;
    std::int16_t lastUsePosition = -1;  // -1: no use action
};

// The whole document. Its size stays below 1 MiB for any timeline.
std::string drawTimeline(const TimelinePicture& picture);

}  // namespace tikvor
