// The title line of a picture: what the demo is, then its players and its
// length, kept within the picture's width. The demo's name and the engine
// its footer names are what gets shortened, the name from its first folder
// on and then in the middle of its file name, the engine at its end; the
// version, skill and map, the players and the length always stand whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tikvor {

// Between the parts of the title: a middle dot between spaces.
inline constexpr std::string_view TITLE_SEPARATOR = "  \xC2\xB7  ";

struct PictureTitle {  // each UTF-8 or not
    std::string demoName;  // as messages show it
    std::string version;   // "version 1.9"
    std::string engine;    // the engine the footer names; empty for none
    std::string skill;     // "skill 4 = Ultra-Violence"
    std::string map;       // "episode 1, map 1"
};

// The title as clean UTF-8 (picture/svg_text.h), not yet escaped: the parts,
// the colour names of `players` and the length of `totalTics` gametics
// ("2:28.34 (5192 gametics)"), drawn in `width` pixels or less in the bold
// face of size `size`; a width of 0 shortens nothing.
std::string titleLine(const PictureTitle& title, const std::vector<std::uint16_t>& players, std::uint32_t totalTics,
                      double width, double size);

// `text` (clean UTF-8) in `width` pixels or less at size `size`: its start
// and its end kept around "..." in the middle, or its start before "..." at
// its end (`keepEnd` false). Text that fits stays whole.
std::string shortenText(std::string_view text, double width, double size, bool keepEnd);

// A path the same way: its folders from the first on replaced by "...", as
// few as it takes, then its file name cut in the middle.
std::string shortenPath(std::string_view path, double width, double size);

}  // namespace tikvor
