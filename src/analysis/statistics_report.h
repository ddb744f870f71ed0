// The Statistics and Other info tables, one row per present player.
#pragma once
#include <cstdint>

#include <string>

#include "analysis/scan.h"
#include "demo/command_inputs.h"

namespace tikvor {

// A movement column of the Statistics table: the share of gametics in
// percent and the largest rate.
struct Movement {
    long percent = 0;
    long max = 0;
};

// One player's figures in both tables, as the tables show them. A column
// that shows a word instead of a number has the word; its number is then
// not shown.
struct PlayerFigures {
    Movement movements[6];  // forward, backward, strafe left, strafe right, turn left, turn right
    long firePercent = 0, useCount = 0, changeCount = 0;
    const char* control = "";  // "Keyboard" or "Mouser"
    const char* run = "";      // "Run", "Slow", "Fast", "Turbo"
    const char* strafe = "";   // "Strafe?", "Notalot", "A Bit", "Speedy!"
    const char* backWord = nullptr;  // "Backward?", "Forwards?", or nullptr for backFactor
    long backFactor = 0;
    long flickFactor = 0, arnieFactor = 0;
    const char* lurkWord = nullptr;  // "Not one tic!", or nullptr for lurkFactor
    long lurkFactor = 0;
};

// What one command holds, in the tables' words and units, as the scan
// counts it: "Forward 25, TurnRght 3, Fire"; a turn finer than a 4-byte
// command's is given as well ("(turn -300)"), and an action byte; "idle" for
// a command of nothing.
std::string commandInWords(const CommandInputs& inputs);

PlayerFigures playerFigures(const PlayerTally& tally, std::uint32_t totalTics);

void printStatisticsReport(const ScanResult& result, const PresenceFlags& presence,
                           std::uint32_t playerCount, std::uint32_t totalTics);

}  // namespace tikvor
