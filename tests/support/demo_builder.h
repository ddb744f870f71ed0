// Demo files for tests, built byte by byte: a header, commands, damage.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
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

namespace tikvor::test {

// Demos of the layouts after the classic one, for fixtures small enough to
// read in a hex dump. The offsets here are written out from the table of
// layouts, apart from the tool's own.
enum class Layout { V111, V200, V201, V202, V203B, V203A, V210, V213, V214, V221, V221_OLD };

// The base header of `layout` with the fields of `fields`; every byte the
// fields do not fill is 0 but the version and signature (and the count N of
// version 2.21). `compatibility` is byte 7 (versions 2.0 to 2.2 read it).
Bytes layoutHeader(Layout layout, const DemoHeader& fields, std::uint8_t compatibility = 0);

// The version byte and header length that go with a layout.
std::uint8_t layoutVersion(Layout layout);
std::size_t layoutHeaderSize(Layout layout);
// Whether its commands carry a 16-bit turn (5 bytes).
bool longTurns(Layout layout);

// A command with a 16-bit turn: forward, side, turn (little-endian), buttons.
struct LongTurnCommand {
    std::uint8_t forward, side;
    std::uint16_t turn;
    std::uint8_t buttons;
};
Bytes longTurnBytes(const std::vector<LongTurnCommand>& commands);
// 4-byte commands as 5-byte ones: turn t becomes t << 8 (a signed byte's value).
Bytes asLongTurns(const std::vector<TicCommand>& commands);

// The two prefixes of version 255: extension names (a map name of 8 bytes
// follows when one of them is UMAPINFO), and the one with the end marker's
// offset, the gametic count and `format` - 1 bytes of flags.
Bytes mapNamesPrefix(std::initializer_list<const char*> names, const char* mapName = "MAP01\0\0\0");
Bytes actionBytesPrefix(std::uint8_t format, std::uint32_t endOffset, std::uint32_t tics);

// A footer block: PWAD, the lumps' data after the 12-byte head, then the
// directory.
struct Lump {
    const char* name;  // up to 8 characters
    std::string data;
};
Bytes blockFooter(const std::vector<Lump>& lumps);
Bytes textBytes(const std::string& text);

}  // namespace tikvor::test
