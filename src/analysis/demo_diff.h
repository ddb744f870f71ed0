// Two demos' commands side by side: where they part, for which player, and
// how many gametics differ, read in one pass over both as the scan reads
// them and compared as what they mean (demo/command_inputs.h), so that
// layouts of other bytes for the same moves compare equal. Hashes the
// commands of each on the way (demo/commands_hash.h) and, for the picture
// of both, counts them by interval of time (analysis/timeline.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/timeline.h"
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

// Two demos' commands by interval of time, for their picture: each demo's
// counted into a timeline as the scan counts them, both timelines cut into
// the same intervals, and for each interval and player how many of the
// gametics both demos hold differ there. Its size is that of the columns
// (at most DIFF_COLUMNS), whatever the demos' sizes.
//
// Half the columns of one demo's timeline: the picture of two demos draws
// twice the lanes, and stays as small.
constexpr std::uint32_t DIFF_COLUMNS = MAX_COLUMNS / 2;

class DiffTimelines {
public:
    Timeline a, b;  // finished for the gametics each demo's commands begin

    std::uint32_t columns() const { return columns_; }  // those of the longer demo
    // The players as the comparison lists them (CommandsComparison::players).
    std::uint32_t differing(std::uint32_t column, std::size_t player) const {
        return differing_[column * players_ + player];
    }

    // Begins both for at most `gametics` gametics of the players in `a` and
    // `b` and the `players` of either.
    void begin(std::uint32_t gametics, std::uint32_t playersA, std::uint32_t playersB, std::size_t players);
    void noteDifference(std::uint32_t gametic, std::size_t player) {
        ++differing_[std::min(gametic / a.interval(), columns_ - 1) * players_ + player];
    }
    // Finishes both for the gametics their demos' commands begin.
    void finish(std::uint32_t gameticsA, std::uint32_t gameticsB);

private:
    std::uint32_t columns_ = 0;
    std::size_t players_ = 0;
    std::vector<std::uint32_t> differing_;  // by column, then player
};

// Reads the commands of both demos from their first command on, each with
// its own reader, to where they end. With `timelines`, counts them there.
CommandsComparison compareCommands(OpenDemo& a, OpenDemo& b, DiffTimelines* timelines = nullptr);

}  // namespace tikvor
