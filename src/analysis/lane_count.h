// The scan's fast path: whole gametics of 4-byte commands (forward, side,
// turn, buttons) counted a block at a time in vector registers, each byte of
// a block in its own lane, with the same results as counting command by
// command.
#pragma once
#include <cstddef>
#include <cstdint>

#include "analysis/scan.h"
#include "demo/format.h"
#include "demo/layout.h"
#include "demo/processor.h"

namespace tikvor {

// A block holds whole gametics for every player count (24 is a multiple of
// 1, 2, 3 and 4), so that lane j always holds byte j % 4 of a command at
// position (j / 4) % players; and a whole number of vectors of either width.
constexpr std::size_t BLOCK_COMMANDS = 24;
constexpr std::size_t BLOCK_BYTES = BLOCK_COMMANDS * TIC_COMMAND_SIZE;
constexpr std::size_t MAX_CHUNK_BLOCKS = 255;  // lane counters are 8-bit

// What the blocks counted so far hold, lane by lane; added to the players'
// tallies when the scan ends (sums and maxima do not depend on the order).
struct LaneTallies {
    std::uint32_t blocks = 0;
    // Movement lanes: bytes of 0, negative bytes; buttons lanes: bytes that
    // count BTN_FIRE, BTN_USE and BTN_CHANGE.
    std::uint32_t zeroOrFire[BLOCK_BYTES] = {};
    std::uint32_t negativeOrUse[BLOCK_BYTES] = {};
    std::uint32_t change[BLOCK_BYTES] = {};
    // Movement lanes: the largest positive byte, the largest byteMagnitude of
    // a negative one.
    std::uint8_t positiveMax[BLOCK_BYTES] = {};
    std::uint8_t negativeMax[BLOCK_BYTES] = {};
    std::uint32_t idle[BLOCK_COMMANDS] = {};  // idle commands, by command of a block
};

// The pauses and saves of a stretch of gametics, by the scan's reading
// (countsAsPause, countsAsSave), noted in any order of gametics.
struct SpecialMarks {
    std::uint32_t pauses = 0;  // gametics with a pause: several in one gametic are one
    std::uint32_t firstPause = 0, lastPause = 0;  // gametics; when `pauses` is not 0
    std::uint32_t saves = 0;                      // save commands
    std::uint32_t firstSave = 0, lastSave = 0;
    std::uint16_t lastSlot = 0;  // of the last save, 1 to 8

    void notePause(std::uint32_t gametic);  // once for a gametic
    void noteSave(std::uint32_t gametic, std::uint16_t slot);
    void add(const SpecialMarks& other);  // of other gametics
    bool operator==(const SpecialMarks&) const = default;
};

// What the blocks of one interval of a timeline (analysis/timeline.h) hold
// beyond the scan's counts, lane by lane: the sums of the movement lanes'
// positive bytes and of their negative bytes' byteMagnitude; by command of a
// block, the buttons that count as fire, use and change; and the pauses and
// saves.
struct IntervalLanes {
    std::uint32_t blocks = 0;
    std::uint32_t positive[BLOCK_BYTES] = {};
    std::uint32_t negative[BLOCK_BYTES] = {};
    std::uint32_t fire[BLOCK_COMMANDS] = {};
    std::uint32_t use[BLOCK_COMMANDS] = {};
    std::uint32_t change[BLOCK_COMMANDS] = {};
    SpecialMarks marks;
};

// Counts whole blocks of the `blocks` at `commands` (BLOCK_BYTES each) into
// `lanes`, up to the first block in which a command starts with END_MARKER,
// which is left to the command-by-command rules. The commands start gametic
// `firstGametic` and follow what was counted before, so that their last use
// action and last save replace those of `result`, and their pauses and
// unknown actions are added to it. Returns the blocks counted. `width` is
// 16 or 32 bytes, one that the processor runs. With `interval`, adds the
// blocks counted to it as well; they lie in that one interval.
std::size_t countBlocks(VectorWidth width, const std::uint8_t* commands, std::size_t blocks,
                        std::uint32_t playerCount, std::uint32_t firstGametic, LaneTallies& lanes,
                        ScanResult& result, IntervalLanes* interval = nullptr);

// The same for `blocks` blocks (at most MAX_CHUNK_BLOCKS) of the layout's
// fixed-length commands as the demo holds them, BLOCK_COMMANDS commands a
// block: commands of another length than 4 bytes are decoded into `scratch`
// (MAX_CHUNK_BLOCKS * BLOCK_BYTES bytes) first.
std::size_t countStoredBlocks(const DemoLayout& layout, VectorWidth width, const std::uint8_t* commands,
                              std::size_t blocks, std::uint8_t* scratch, std::uint32_t playerCount,
                              std::uint32_t firstGametic, LaneTallies& lanes, ScanResult& result,
                              IntervalLanes* interval = nullptr);

// Adds what `lanes` holds to the tallies of the players at their positions.
void addLaneTallies(const LaneTallies& lanes, std::uint32_t playerCount, ScanResult& result);

}  // namespace tikvor
