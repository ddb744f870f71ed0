// A demo file: a header, one command per present player for every gametic,
// then END_MARKER and, in today's recordings, a footer. The classic layout
// has a 13-byte header and 4-byte commands, and is what the constants here
// describe; demo/layout.h tells where the fields of the others stand.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace tikvor {

constexpr std::uint32_t HEADER_SIZE = 13;
constexpr std::uint32_t TIC_COMMAND_SIZE = 4;
constexpr int MAX_PLAYERS = 4;
constexpr std::uint8_t MIN_VERSION = 104;
constexpr std::uint32_t VIEW_PLAYER_OFFSET = 8;
constexpr std::uint8_t END_MARKER = 128;  // tested only in a command's first byte

// Bits of a command's buttons byte.
constexpr std::uint8_t BTN_FIRE = 0x01;
constexpr std::uint8_t BTN_USE = 0x02;
constexpr std::uint8_t BTN_CHANGE = 0x04;
constexpr std::uint8_t BTN_UNKNOWN = 0x40;
constexpr std::uint8_t BTN_SPECIAL = 0x80;

// With BTN_SPECIAL set, buttons AND SPECIAL_TYPE_MASK is the special's type;
// a save carries its slot minus one in SAVE_SLOT_MASK (shifted left by 2).
constexpr std::uint8_t SPECIAL_TYPE_MASK = 0x03;
constexpr std::uint8_t SPECIAL_PAUSE = 1;
constexpr std::uint8_t SPECIAL_SAVE = 2;
constexpr std::uint8_t SAVE_SLOT_MASK = 0x1C;

// A save's slot, 1 to 8.
inline std::uint16_t saveSlot(std::uint8_t buttons) {
    return static_cast<std::uint16_t>(((buttons & SAVE_SLOT_MASK) >> 2) + 1);
}

// A use action: BTN_USE without BTN_SPECIAL (a special's bits are no buttons).
constexpr std::uint8_t USE_ACTION_MASK = BTN_USE | BTN_SPECIAL;
inline bool isUseAction(std::uint8_t buttons) { return (buttons & USE_ACTION_MASK) == BTN_USE; }

struct DemoHeader {
    std::uint8_t version;     // game version times 100
    std::uint8_t skill;       // index into SKILL_NAMES
    std::uint8_t episode;
    std::uint8_t map;
    std::uint8_t rules;       // index into RULES_NAMES
    std::uint8_t respawn;     // flags: any non-zero value is on
    std::uint8_t fast;
    std::uint8_t noMonsters;
    std::uint8_t viewPlayer;  // 0-based; reports show viewPlayer + 1
    std::uint8_t playerInGame[MAX_PLAYERS];  // any non-zero value: present
};

// One presence flag, 0 or 1, per player number.
using PresenceFlags = std::array<std::uint8_t, MAX_PLAYERS>;
PresenceFlags presenceFlags(const DemoHeader& header);
std::uint32_t countPlayers(const PresenceFlags& presence);

// (fileSize - 13) / (playerCount * 4) in unsigned 32-bit arithmetic;
// the caller makes sure that playerCount is not 0 and fileSize at least 13.
std::uint32_t countTotalTics(std::uint32_t fileSize, std::uint32_t playerCount);

struct TicCommand {  // bytes as read; bit 0x80 tells the direction
    std::uint8_t forward, side, turn, buttons;
};

// Size of a movement byte, 0 to 127; the byte 128 has size 0.
std::uint16_t byteMagnitude(std::uint8_t b);

constexpr int SKILL_COUNT = 5;
constexpr int RULES_COUNT = 3;
extern const char* const SKILL_NAMES[SKILL_COUNT];
extern const char* const RULES_NAMES[RULES_COUNT];
extern const char* const PLAYER_COLOUR_NAMES[MAX_PLAYERS];  // 6 characters each
// A player's colour name without the padding of the tables: "Green".
std::string colourName(std::uint16_t player);
extern const char* const NO_YES[2];

}  // namespace tikvor
