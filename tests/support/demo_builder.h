// Demo files for tests, built byte by byte: a header, commands, damage.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "demo/format.h"

namespace tikvor::test {

using Bytes = std::vector<std::uint8_t>;

// A header of version 1.9, skill 3, episode 1 map 1, no options, view of
// player 1, with the players whose numbers (0 to 3) are listed present.
DemoHeader headerWith(std::initializer_list<int> players);
inline DemoHeader onePlayerHeader() { return headerWith({0}); }
inline DemoHeader twoPlayerHeader() { return headerWith({0, 1}); }

Bytes headerBytes(const DemoHeader& header);
Bytes commandBytes(const std::vector<TicCommand>& commands);

// The header, the commands in order, then END_MARKER.
Bytes demoBytes(const DemoHeader& header, const std::vector<TicCommand>& commands);
// The same without END_MARKER, for damage of one's own making.
Bytes demoBytesWithoutEnd(const DemoHeader& header, const std::vector<TicCommand>& commands);

// `count` commands made by `make(index)`.
template <typename Make>
std::vector<TicCommand> commandsOf(std::uint32_t count, Make make) {
    std::vector<TicCommand> commands;
    commands.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) commands.push_back(make(i));
    return commands;
}

// One-player commands whose forward byte counts from `first` to `last`, so
// gametic i of numbered(1, n) has forward i + 1.
std::vector<TicCommand> numbered(std::uint8_t first, std::uint8_t last);

Bytes operator+(Bytes a, const Bytes& b);

// A sound two-player demo with movement, fire, use, a pause and a save:
// the sample that the repository carries.
Bytes sampleDemo();

}  // namespace tikvor::test
