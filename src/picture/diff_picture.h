// The picture of two demos side by side, drawn from their comparison by
// interval of time (analysis/demo_diff.h) as an SVG 1.1 document on the
// plot of the one demo's picture (picture/plot.h): a title line naming
// both and the first difference, one time axis to the longer demo's end;
// for each player of either demo the lanes of demo A above those of demo B,
// then a band of its own that marks the columns in which their commands
// differ and, past the shorter demo's end, where one demo has ended, with
// the player's first difference named with its time. The first difference
// of all is a line across every player, labelled above the axis.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/demo_diff.h"
#include "picture/plot.h"

namespace tikvor {

struct DiffPicturePlayer {
    std::uint16_t player = 0;             // 0 to 3
    std::int16_t position[2] = {-1, -1};  // of its commands in demo A and B; -1: not in game there
    std::optional<std::uint32_t> firstDifference;
};

struct DiffPicture {
    std::string names[2];                // as messages show them
    std::uint32_t gametics[2] = {0, 0};  // those their commands begin
    const DiffTimelines* timelines = nullptr;  // finished
    std::vector<DiffPicturePlayer> players;    // as the timelines count them
    std::optional<std::uint32_t> firstDifference;
};

// Where a player's band of differences stands, below its two panels.
constexpr int DIFF_BAND_TOP = 2 * PANEL_HEIGHT + 6;  // from the top of the player's section
constexpr int DIFF_BAND_HEIGHT = 12;
constexpr int DIFF_SECTION_HEIGHT = 2 * PANEL_HEIGHT + 44;

// The whole document. Its size stays below 1 MiB for any comparison.
std::string drawDiff(const DiffPicture& picture);

}  // namespace tikvor
