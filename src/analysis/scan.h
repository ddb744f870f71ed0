// The scan pass: one read of every gametic in file order that reports damage,
// draws the progress line and gathers what the reports print.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "demo/format.h"
#include "demo/open_demo.h"
#include "demo/processor.h"

namespace tikvor {

struct PlayerTally {  // counts of commands at one position of every gametic
    std::uint32_t forwardTics = 0, backwardTics = 0;
    std::uint32_t strafeLeftTics = 0, strafeRightTics = 0;
    std::uint32_t turnLeftTics = 0, turnRightTics = 0;
    std::uint32_t fireTics = 0, useTics = 0, changeTics = 0, idleTics = 0;
    std::uint16_t forwardMax = 0, backwardMax = 0;
    std::uint16_t strafeLeftMax = 0, strafeRightMax = 0;
    std::uint16_t turnLeftMax = 0, turnRightMax = 0;

    bool operator==(const PlayerTally&) const = default;
};

struct ScanResult {
    PlayerTally tallies[MAX_PLAYERS];  // by position within the gametic
    std::uint16_t paused = 0;
    std::uint16_t savedSlot = 0;       // 0: no save seen; else slot 1 to 8
    std::uint16_t unknownActions = 0;
    std::uint32_t lastUseTic = 0;
    std::int16_t lastUsePosition = -1;  // -1: no use action seen

    bool operator==(const ScanResult&) const = default;
};

// The scan's reading of a buttons byte's special: a byte with BTN_UNKNOWN
// is an unknown action whatever else it holds, so that (buttons AND
// SPECIAL_BITS) tells a pause from a save from an unknown action.
constexpr std::uint8_t SPECIAL_BITS = BTN_UNKNOWN | BTN_SPECIAL | SPECIAL_TYPE_MASK;
constexpr std::uint8_t PAUSE_BITS = BTN_SPECIAL | SPECIAL_PAUSE;
constexpr std::uint8_t SAVE_BITS = BTN_SPECIAL | SPECIAL_SAVE;
inline bool countsAsPause(std::uint8_t buttons) { return (buttons & SPECIAL_BITS) == PAUSE_BITS; }
inline bool countsAsSave(std::uint8_t buttons) { return (buttons & SPECIAL_BITS) == SAVE_BITS; }
// The bits of a buttons byte that count as fire, use and change: none with
// BTN_UNKNOWN, specials' bits with the others.
inline std::uint8_t countedButtons(std::uint8_t buttons) { return (buttons & BTN_UNKNOWN) != 0 ? 0 : buttons; }

// The first lines of the scan's damage messages: commands that end within a
// gametic, an end marker before the end of the file, a file that ends within
// a command, a read that failed.
constexpr const char* MARKER_IN_GAMETIC = "End LMP (=128) in middle of a gametic!";
constexpr const char* MARKER_BEFORE_END = "End LMP (=128) found before end of file!";
constexpr const char* UNEXPECTED_END = "Unexpected end-of-file";
constexpr const char* READ_FAILED = "Read error: the rest of the LMP could not be read, the scan stops here";

// The progress line: 40 cells between brackets, the first cell at column 17.
constexpr const char* PROGRESS_TEXT = "Scanning LMP - [                                        ]\r";
constexpr std::uint32_t PROGRESS_DOTS = 40;
constexpr int PROGRESS_FIRST_COLUMN = 17;

// Scans the demo from its first command (through demo.reader, which holds
// what opening read) to its end marker or the end of the file. Draws the
// progress line on the console and prints damage messages and the closing
// "\n\n" through reportf. Needs demo.playerCount of at least 1; leaves the demo open,
// somewhere after the last byte it looked at.
// Counts whole gametics in blocks with vectors of `width` (a width the
// processor runs; analysis/lane_count.h), or command by command with none;
// the results are the same. With `ahead`, the watcher of this demo's
// opening, starts after the blocks it counted (analysis/scan_ahead.h).
// With `damage`, adds to it each line of the damage messages printed. With
// `timeline`, sums the same commands by interval of time there (begun here
// unless the opening's watcher began it) and finishes it. With `hash`, adds
// every command read to it (after those `ahead` added).
class ScanAhead;
class Timeline;
class CommandsHash;
ScanResult scanDemo(OpenDemo& demo, Console& console, VectorWidth width = widestVectors(),
                    const ScanAhead* ahead = nullptr, std::vector<std::string>* damage = nullptr,
                    Timeline* timeline = nullptr, CommandsHash* hash = nullptr);

// Adds one command, read at `position` of gametic `gametic`, to `result`:
// its movement, buttons, specials, use action and idleness. A byte missing
// at the end of the file is passed as 0xFF.
void countCommand(ScanResult& result, std::uint16_t position, const TicCommand& command,
                  std::uint32_t gametic);

// The number (0 to 3) of the player whose commands stand at `position`.
std::uint16_t playerAtPosition(const PresenceFlags& presence, std::uint16_t position);

}  // namespace tikvor
