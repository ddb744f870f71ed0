// Two demos' commands side by side: where they part, for which player, and
// how many gametics differ, read in one pass over both as the scan reads
// them and compared as what they mean (demo/command_inputs.h), so that
// layouts of other bytes for the same moves compare equal. Hashes the
// commands of each on the way (demo/commands_hash.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/command_inputs.h"
#include "demo/open_demo.h"
#include "demo/tic_stream.h"

namespace tikvor {

// What a comparison read of one demo.
struct ComparedDemo {
    std::uint64_t commands = 0;  // as the scan reads them
    std::uint32_t gametics = 0;  // begun: the last may lack some players' commands
    CommandsEnd end = CommandsEnd::NotYet;
    std::uint64_t endOffset = 0;  // the file offset where they end
    bool partialGametic = false;  // the commands end within a gametic
    std::string commandsHash;
};

struct PlayerDifference {
    std::uint16_t player = 0;  // 0 to 3
    bool inA = false, inB = false;
    std::optional<std::uint32_t> firstDifference;
    std::uint64_t differingGametics = 0;  // of the gametics both demos hold
};

// A player's command in each demo at the first difference; none where the
// demo holds no command of that player there.
struct HeldCommands {
    std::uint16_t player = 0;
    std::optional<CommandInputs> a, b;
};

struct CommandsComparison {
    ComparedDemo a, b;
    // The first gametic at which some player's command differs, or where the
    // shorter demo ends when their lengths differ.
    std::optional<std::uint32_t> firstDifference;
    // Whether firstDifference is a gametic that both demos hold.
    bool differenceHeld = false;
    std::vector<HeldCommands> atFirst;      // the players whose commands differ there, when held
    std::vector<PlayerDifference> players;  // every player of either demo, by number

    bool sameInputs() const { return !firstDifference && a.commandsHash == b.commandsHash; }
};

// Reads the commands of both demos from their first command on, each with
// its own reader, to where they end.
CommandsComparison compareCommands(OpenDemo& a, OpenDemo& b);

}  // namespace tikvor
