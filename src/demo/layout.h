// Where a demo's fields stand and how long its commands are, worked out once
// from its first bytes. The layouts differ only in data: one row per layout
// in one table, matched when the demo is opened, and one record that the
// report, the scan and the edits read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "demo/format.h"

namespace tikvor {

// What stands before the base header of a demo of version 255.
enum class PrefixKind : std::uint8_t {
    None,
    MapNames,     // a list of extension names, with a map name after UMAPINFO
    ActionBytes,  // end offset and gametic count; every command has an action byte
};

// A command with a 16-bit turn: forward, side, turn (little-endian), buttons.
constexpr std::uint32_t LONG_TURN_COMMAND_SIZE = 5;

// Commands never run longer than this: 5 base bytes, the action byte and at
// most 4 bytes of its data.
constexpr std::size_t MAX_COMMAND_SIZE = 10;
constexpr std::size_t MAX_GAMETIC_SIZE = MAX_PLAYERS * MAX_COMMAND_SIZE;

struct DemoLayout {
    // The first layout of all: a 13-byte header and 4-byte commands, whose
    // last byte must be END_MARKER and whose length follows from the file
    // size. Every other layout is read up to the first command that starts
    // with END_MARKER; what follows it is the footer.
    bool classic = true;
    // Versions 1.4 to 1.10 (not a version of no row): such a demo whose last
    // byte is not END_MARKER is read as every other layout is, up to its first
    // command that starts with END_MARKER; what follows is its footer. The
    // demo is opened with `classic` false then.
    bool footerWhenUnended = false;
    // A 13-byte header with 4-byte commands and no prefix, of versions 1.4 to
    // 1.10 or of no row, with or without a footer: two such demos are never
    // compared when one is appended to the other.
    bool classicHeader = true;
    PrefixKind prefix = PrefixKind::None;
    std::uint32_t prefixSize = 0;
    std::uint32_t headerSize = HEADER_SIZE;        // prefix included: where the first command starts
    std::uint32_t commandSize = TIC_COMMAND_SIZE;  // base command: 4, or 5 with a 16-bit turn
    // Offsets from the file's first byte.
    std::uint32_t versionOffset = 0;
    std::uint32_t skillOffset = 1;    // then episode, map and rules
    std::uint32_t respawnOffset = 5;  // then fast and no monsters
    std::uint32_t viewOffset = VIEW_PLAYER_OFFSET;
    std::uint32_t presenceOffset = 9;  // the first MAX_PLAYERS presence bytes
    int compatibility = -1;            // the level shown, -1 for none
    // With the ActionBytes prefix: where its big-endian end marker offset and
    // gametic count stand.
    std::uint32_t storedEndOffsetAt = 0;
    std::uint32_t storedTicsAt = 0;
};

// What detectLayout makes of a demo's first bytes.
struct LayoutMatch {
    DemoLayout layout;
    bool needsMoreBytes = false;  // `head` ends before the header could be measured
};

// Matches the first bytes of a file (`head`, all of the file when
// `wholeFile`) with the table of layouts. A file that matches no row gets the
// classic layout. The header may end beyond `head`; the caller checks that.
LayoutMatch detectLayout(std::span<const std::uint8_t> head, bool wholeFile);

// The header's fields that stand at the layout's offsets, one byte each but
// Players, the first MAX_PLAYERS presence bytes. Skill, episode, map and
// rules follow one another, and so do respawn, fast and no monsters.
enum class HeaderField : std::uint8_t { Skill, Episode, Map, Rules, Respawn, Fast, NoMonsters, View, Players };
constexpr int HEADER_FIELD_COUNT = 9;

// The offset of a field's (first) byte from the file's first byte.
std::uint32_t headerFieldOffset(const DemoLayout& layout, HeaderField field);

// The header's fields, read at the layout's offsets from `header`, which
// holds at least layout.headerSize bytes.
DemoHeader decodeHeader(const DemoLayout& layout, const std::uint8_t* header);

// Whether commands have a fixed length (no action bytes).
inline bool fixedCommands(const DemoLayout& layout) { return layout.prefix != PrefixKind::ActionBytes; }

// The bytes of data after an action byte: 1 for bit 0x02, 1 for 0x04, 2 for 0x20.
inline std::size_t actionDataLength(std::uint8_t action) {
    return ((action & 0x02) != 0 ? 1 : 0) + ((action & 0x04) != 0 ? 1 : 0) + ((action & 0x20) != 0 ? 2 : 0);
}

// The length of the command that starts at `command`, of which `have` bytes
// are at hand, or 0 when they do not yet tell (its action byte is missing).
inline std::size_t commandLength(const DemoLayout& layout, const std::uint8_t* command, std::size_t have) {
    if (fixedCommands(layout)) return layout.commandSize;
    if (have <= layout.commandSize) return 0;
    return layout.commandSize + 1 + actionDataLength(command[layout.commandSize]);
}

// A base command: forward, side, then the turn: one byte, or two
// (little-endian) in a 5-byte command; the buttons byte comes last.
constexpr std::size_t FORWARD_OFFSET = 0;
constexpr std::size_t SIDE_OFFSET = 1;
constexpr std::size_t TURN_OFFSET = 2;
inline std::size_t turnSize(const DemoLayout& layout) { return layout.commandSize - TIC_COMMAND_SIZE + 1; }

// The buttons byte of a command: the last of its base bytes.
inline std::size_t buttonsOffset(const DemoLayout& layout) { return layout.commandSize - 1; }

// The command at `command` (commandLength bytes) as the reports read it; a
// 16-bit turn gives the byte a 4-byte recording of it would hold.
TicCommand decodeCommand(const DemoLayout& layout, const std::uint8_t* command);

// The turn byte of a 16-bit turn: ((turn + 128) >> 8) as a signed byte.
inline std::uint8_t turnByte(std::uint16_t turn) {
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(turn + 128) >> 8);
}

// A big-endian 32-bit value at `bytes`, and the same written.
std::uint32_t readBigEndian32(const std::uint8_t* bytes);
void writeBigEndian32(std::uint8_t* bytes, std::uint32_t value);

}  // namespace tikvor
