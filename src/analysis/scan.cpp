#include "analysis/scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "demo/block_reader.h"

namespace tikvor {

namespace {

// The scan's own state besides what it gathers.
struct ScanState {
    ScanResult result;
    std::uint32_t gametic = 0;    // index of the gametic being read
    std::uint32_t dotNumber = 1;  // the next dot of the progress line, 1 to 40
    std::uint32_t dotThreshold = 0;
    bool ended = false;  // stop after the current gametic
};

// Movement: a byte from 1 to 127 is a positive move of that size, a byte with
// bit 0x80 set a negative move of size byteMagnitude (0 for the byte 128).
void countMove(std::uint8_t v, std::uint32_t& positiveTics, std::uint16_t& positiveMax,
               std::uint32_t& negativeTics, std::uint16_t& negativeMax) {
    if (v == 0) return;
    if ((v & 0x80) == 0) {
        ++positiveTics;
        positiveMax = std::max<std::uint16_t>(positiveMax, v);
    } else {
        ++negativeTics;
        negativeMax = std::max(negativeMax, byteMagnitude(v));
    }
}

std::uint16_t saveSlot(std::uint8_t buttons) {
    return static_cast<std::uint16_t>(((buttons & SAVE_SLOT_MASK) >> 2) + 1);
}

bool isUseAction(std::uint8_t buttons) { return (buttons & (BTN_USE | BTN_SPECIAL)) == BTN_USE; }

// The game-wide findings of a buttons byte: a byte with bit 0x40 is an
// unknown action whatever else it holds; otherwise bit 0x80 makes it a
// special, whose type 1 is a pause, 2 a save and 0 or 3 an unknown action.
void countSpecial(ScanResult& result, std::uint8_t b) {
    if ((b & BTN_UNKNOWN) != 0) {
        result.unknownActions = 1;
    } else if ((b & BTN_SPECIAL) != 0) {
        switch (b & SPECIAL_TYPE_MASK) {
        case SPECIAL_PAUSE: result.paused = 1; break;
        case SPECIAL_SAVE: result.savedSlot = saveSlot(b); break;
        default: result.unknownActions = 1; break;
        }
    }
}

// ---------------------------------------------------------------------------
// The fast path: whole gametics already in the read buffer, counted a block
// of BLOCK_BYTES at a time into per-byte lanes with code free of branches,
// which the compiler turns into vector instructions. A block holds whole
// gametics for every player count (48 is a multiple of 4, 8, 12 and 16), so
// lane j always holds byte j % 4 of a command at position (j / 4) % players.

constexpr std::size_t BLOCK_BYTES = 48;
constexpr std::size_t BLOCK_COMMANDS = BLOCK_BYTES / TIC_COMMAND_SIZE;
constexpr std::uint32_t MAX_CHUNK_BLOCKS = 255;  // lane counters are 8-bit

// Lane flags, each meaningful in the lanes of one byte of a command.
constexpr std::uint8_t LANE_MARKER = 0x01;      // forward: END_MARKER
constexpr std::uint8_t LANE_SPECIAL = 0x02;     // buttons: bit 0x40 or 0x80, looked at one by one
constexpr std::uint8_t LANE_USE_ACTION = 0x04;  // buttons: a use action

// A command is idle when forward and buttons are 0 and side and turn are 0 or
// 128 (forward is never 128 in a counted command).
constexpr std::uint32_t IDLE_MASK = std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{0xFF, 0x7F, 0x7F, 0xFF});

// What the lanes of a chunk hold once counted.
struct LaneCounts {
    std::uint8_t positive[BLOCK_BYTES];     // movement bytes 1 to 127
    std::uint8_t negative[BLOCK_BYTES];     // movement bytes with bit 0x80
    std::uint8_t positiveMax[BLOCK_BYTES];  // largest movement byte 1 to 127
    std::uint8_t negativeMax[BLOCK_BYTES];  // largest byteMagnitude of a negative movement byte
    std::uint8_t fire[BLOCK_BYTES];         // buttons bytes that count BTN_FIRE
    std::uint8_t use[BLOCK_BYTES];
    std::uint8_t change[BLOCK_BYTES];
    std::uint8_t flags[BLOCK_BYTES];  // LANE_* bits seen
    std::uint32_t idle[BLOCK_COMMANDS];
};

// While counting, a third of the lanes at a time, one vector register per
// field. A byte counts in a field when (byte AND mask) = value, with mask and
// value by the lane's byte of the command, so that every lane does the same
// few operations.
constexpr std::size_t STRIP_BYTES = 16;
constexpr std::size_t STRIP_COMMANDS = STRIP_BYTES / TIC_COMMAND_SIZE;

struct LaneRule {
    std::uint8_t mask[STRIP_BYTES], value[STRIP_BYTES];
};
// Masks and values for forward, side, turn and buttons; a mask of 0 with a
// value of 1 never matches.
constexpr LaneRule laneRule(std::array<std::uint8_t, 4> masks, std::array<std::uint8_t, 4> values) {
    LaneRule rule{};
    for (std::size_t j = 0; j < STRIP_BYTES; ++j) {
        rule.mask[j] = masks[j % TIC_COMMAND_SIZE];
        rule.value[j] = values[j % TIC_COMMAND_SIZE];
    }
    return rule;
}
// Movement: a byte of 0; buttons: BTN_FIRE counted (bit 0x40 hides the button bits).
constexpr LaneRule RULE_A = laneRule({0xFF, 0xFF, 0xFF, 0x41}, {0x00, 0x00, 0x00, 0x01});
// Movement: a negative byte; buttons: BTN_USE counted.
constexpr LaneRule RULE_B = laneRule({0x80, 0x80, 0x80, 0x42}, {0x80, 0x80, 0x80, 0x02});
// Buttons: BTN_CHANGE counted.
constexpr LaneRule RULE_C = laneRule({0, 0, 0, 0x44}, {1, 1, 1, 0x04});
// Forward: END_MARKER; buttons: a use action (BTN_USE without BTN_SPECIAL).
constexpr LaneRule RULE_EVENT = laneRule({0xFF, 0, 0, 0x82}, {0x80, 1, 1, 0x02});

struct StripCounts {
    std::uint8_t matchA[STRIP_BYTES] = {};
    std::uint8_t matchB[STRIP_BYTES] = {};
    std::uint8_t matchC[STRIP_BYTES] = {};
    std::uint8_t events[STRIP_BYTES] = {};       // 0xFF once RULE_EVENT matched
    std::uint8_t bitsSeen[STRIP_BYTES] = {};     // every byte ORed
    std::uint8_t positiveTop[STRIP_BYTES] = {};  // largest byte XOR 0x80: 128 + the positive maximum
    std::uint8_t negativeLeast[STRIP_BYTES];     // smallest byte - 129: 127 - the negative maximum
    std::uint32_t idle[STRIP_COMMANDS] = {};
};

std::uint8_t matches(std::uint8_t v, const LaneRule& rule, std::size_t j) {
    return static_cast<std::uint8_t>((v & rule.mask[j]) == rule.value[j]);
}

inline void countStrip(const std::uint8_t (&data)[STRIP_BYTES], StripCounts& c) {
    for (std::size_t j = 0; j < STRIP_BYTES; ++j) {
        const std::uint8_t v = data[j];
        c.matchA[j] = static_cast<std::uint8_t>(c.matchA[j] + matches(v, RULE_A, j));
        c.matchB[j] = static_cast<std::uint8_t>(c.matchB[j] + matches(v, RULE_B, j));
        c.matchC[j] = static_cast<std::uint8_t>(c.matchC[j] + matches(v, RULE_C, j));
        c.events[j] |= static_cast<std::uint8_t>(0 - matches(v, RULE_EVENT, j));
        c.bitsSeen[j] |= v;
        c.positiveTop[j] = std::max(c.positiveTop[j], static_cast<std::uint8_t>(v ^ 0x80));
        c.negativeLeast[j] = std::min(c.negativeLeast[j], static_cast<std::uint8_t>(v - 129));
    }
    std::uint32_t words[STRIP_COMMANDS];
    std::memcpy(words, data, sizeof words);
    for (std::size_t w = 0; w < STRIP_COMMANDS; ++w) c.idle[w] += (words[w] & IDLE_MASK) == 0 ? 1u : 0u;
}

// The strip's counts in the lanes' own terms.
void storeStrip(const StripCounts& c, std::size_t blocks, std::size_t strip, LaneCounts& lanes) {
    for (std::size_t j = 0; j < STRIP_BYTES; ++j) {
        const std::size_t lane = strip * STRIP_BYTES + j;
        if (j % TIC_COMMAND_SIZE == 3) {
            lanes.fire[lane] = c.matchA[j];
            lanes.use[lane] = c.matchB[j];
            lanes.change[lane] = c.matchC[j];
            lanes.flags[lane] = static_cast<std::uint8_t>(((c.bitsSeen[j] & (BTN_UNKNOWN | BTN_SPECIAL)) != 0 ? LANE_SPECIAL : 0) |
                                                          (c.events[j] != 0 ? LANE_USE_ACTION : 0));
        } else {
            lanes.positive[lane] = static_cast<std::uint8_t>(blocks - c.matchA[j] - c.matchB[j]);
            lanes.negative[lane] = c.matchB[j];
            lanes.positiveMax[lane] = c.positiveTop[j] >= 0x80 ? static_cast<std::uint8_t>(c.positiveTop[j] - 0x80) : 0;
            lanes.negativeMax[lane] = c.negativeLeast[j] <= 126 ? static_cast<std::uint8_t>(127 - c.negativeLeast[j]) : 0;
            lanes.flags[lane] = c.events[j] != 0 ? LANE_MARKER : 0;
        }
    }
    for (std::size_t w = 0; w < STRIP_COMMANDS; ++w) lanes.idle[strip * STRIP_COMMANDS + w] = c.idle[w];
}

// Counts `blocks` blocks at `data` into `lanes`, a strip of 16 lanes at a
// time over the whole chunk, which stays in the cache. The bytes and the
// counts are locals while counting, so that nothing aliases and the loops
// vectorise.
void countBlocks(const std::uint8_t* data, std::size_t blocks, LaneCounts& lanes) {
    lanes = LaneCounts{};
    for (std::size_t strip = 0; strip < BLOCK_BYTES / STRIP_BYTES; ++strip) {
        StripCounts c;
        std::memset(c.negativeLeast, 0xFF, sizeof c.negativeLeast);
        for (std::size_t b = 0; b < blocks; ++b) {
            std::uint8_t bytes[STRIP_BYTES];
            std::memcpy(bytes, data + b * BLOCK_BYTES + strip * STRIP_BYTES, STRIP_BYTES);
            countStrip(bytes, c);
        }
        storeStrip(c, blocks, strip, lanes);
    }
}

// Whether any lane of command byte `role` (0 forward ... 3 buttons) has `flag`.
bool laneFlag(const LaneCounts& c, std::size_t role, std::uint8_t flag) {
    std::uint8_t seen = 0;
    for (std::size_t j = role; j < BLOCK_BYTES; j += TIC_COMMAND_SIZE) seen |= c.flags[j];
    return (seen & flag) != 0;
}

// Adds the lanes of a chunk of `commandCount` commands at `data`, which start
// gametic `firstGametic`, to the result.
void addLanes(ScanResult& result, const LaneCounts& c, std::uint32_t playerCount, const std::uint8_t* data,
              std::size_t commandCount, std::uint32_t firstGametic) {
    for (std::size_t j = 0; j < BLOCK_BYTES; ++j) {
        PlayerTally& t = result.tallies[(j / TIC_COMMAND_SIZE) % playerCount];
        switch (j % TIC_COMMAND_SIZE) {
        case 0:
            t.forwardTics += c.positive[j];
            t.backwardTics += c.negative[j];
            t.forwardMax = std::max<std::uint16_t>(t.forwardMax, c.positiveMax[j]);
            t.backwardMax = std::max<std::uint16_t>(t.backwardMax, c.negativeMax[j]);
            break;
        case 1:
            t.strafeRightTics += c.positive[j];
            t.strafeLeftTics += c.negative[j];
            t.strafeRightMax = std::max<std::uint16_t>(t.strafeRightMax, c.positiveMax[j]);
            t.strafeLeftMax = std::max<std::uint16_t>(t.strafeLeftMax, c.negativeMax[j]);
            break;
        case 2:
            t.turnRightTics += c.positive[j];
            t.turnLeftTics += c.negative[j];
            t.turnRightMax = std::max<std::uint16_t>(t.turnRightMax, c.positiveMax[j]);
            t.turnLeftMax = std::max<std::uint16_t>(t.turnLeftMax, c.negativeMax[j]);
            break;
        default:
            t.fireTics += c.fire[j];
            t.useTics += c.use[j];
            t.changeTics += c.change[j];
            break;
        }
    }
    for (std::size_t w = 0; w < BLOCK_COMMANDS; ++w) result.tallies[w % playerCount].idleTics += c.idle[w];

    const auto buttonsOf = [data](std::size_t i) { return data[i * TIC_COMMAND_SIZE + 3]; };
    if (laneFlag(c, 3, LANE_SPECIAL))
        for (std::size_t i = 0; i < commandCount; ++i) countSpecial(result, buttonsOf(i));
    // The last use action of the chunk, looked for from its end.
    if (laneFlag(c, 3, LANE_USE_ACTION)) {
        std::size_t i = commandCount;
        while (!isUseAction(buttonsOf(--i))) {}
        result.lastUseTic = firstGametic + static_cast<std::uint32_t>(i / playerCount);
        result.lastUsePosition = static_cast<std::int16_t>(i % playerCount);
    }
}

// The first of `blocks` blocks at `data` in which a command starts with
// END_MARKER, or `blocks` when none does.
std::size_t firstBlockWithMarker(const std::uint8_t* data, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = 0; j < BLOCK_BYTES; j += TIC_COMMAND_SIZE)
            if (data[b * BLOCK_BYTES + j] == END_MARKER) return b;
    return blocks;
}

// Counts up to `maxGametics` whole gametics from the reader's buffer, all
// before the first command that starts with END_MARKER. Returns the number
// counted: 0 when the buffer holds less than a block or the next block holds
// an end marker, which the exact path then meets command by command.
std::uint32_t countBufferedGametics(BlockReader& reader, ScanResult& result, std::uint32_t playerCount,
                                    std::uint32_t firstGametic, std::uint32_t maxGametics) {
    const std::uint32_t gameticsPerBlock = static_cast<std::uint32_t>(BLOCK_COMMANDS) / playerCount;
    std::size_t blocks = std::min<std::size_t>(
        {bufferedBytes(reader) / BLOCK_BYTES, MAX_CHUNK_BLOCKS, maxGametics / gameticsPerBlock});
    const std::uint8_t* data = readerData(reader);
    if (blocks == 0 || firstBlockWithMarker(data, 1) == 0) return 0;
    LaneCounts counts;
    countBlocks(data, blocks, counts);
    if (laneFlag(counts, 0, LANE_MARKER)) {  // rare: count again up to the marker's block
        blocks = firstBlockWithMarker(data, blocks);
        countBlocks(data, blocks, counts);
    }
    addLanes(result, counts, playerCount, data, blocks * BLOCK_COMMANDS, firstGametic);
    skipBytes(reader, blocks * BLOCK_BYTES);
    return static_cast<std::uint32_t>(blocks) * gameticsPerBlock;
}

// ---------------------------------------------------------------------------
// The exact path: one gametic, command by command, with the end marker and
// the end of the file.

// `streamSize`: the bytes up to and with the end marker the demo was opened
// with (a classic demo's is its file size; a footer may follow any other's).
void reportEndMarker(std::uint32_t position, std::uint64_t offsetAfterMarker, std::uint64_t streamSize) {
    if (position > 0) {
        std::printf("\nEnd LMP (=128) in middle of a gametic!\n");
        const auto size = static_cast<std::uint32_t>(streamSize);
        if ((size + 14u) % 1024u == 0)
            std::printf("On a 1KB boundary... probably -MAXDEMO %lu\n",
                        static_cast<unsigned long>((size + 14u) / 1024u));
        else
            std::printf("Probably faulty LMP (unlikely - Consistency Failure?)\n");
    }
    if (offsetAfterMarker != streamSize) {
        std::printf("\nEnd LMP (=128) found before end of file!\n");
        std::printf("Most likely - Faulty LMP! -playdemo it to check\n");
    }
}

void scanGametic(BlockReader& reader, ScanState& state, const OpenDemo& demo) {
    for (std::uint32_t p = 0; p < demo.playerCount; ++p) {
        TicCommand command{};
        if (readTicCommand(reader, demo.layout, command) == NextCommand::EndMarker) {
            reportEndMarker(p, reader.position, demo.streamSize);
            state.ended = true;
            return;
        }
        // A command that the disk failed to give is not counted.
        if (reader.error != 0) {
            std::printf("\nRead error: the rest of the LMP could not be read, the scan stops here\n");
            state.ended = true;
            return;
        }
        // One cut short by the end of the file is, with 0xFF for each missing byte.
        countCommand(state.result, static_cast<std::uint16_t>(p), command, state.gametic);
        if (reader.pastEnd) {
            std::printf("\nUnexpected end-of-file\n");
            state.ended = true;
            return;
        }
    }
}

// The end marker offset and gametic count that an ActionBytes prefix states,
// when they are not what the stream holds.
void reportStoredFigures(const OpenDemo& demo) {
    if (demo.layout.prefix != PrefixKind::ActionBytes) return;
    if (demo.storedEndOffset != demo.markerOffset)
        std::printf("\nEnd marker offset in the header (=%lu) is not where the end marker stands (=%lu)\n",
                    static_cast<unsigned long>(demo.storedEndOffset), static_cast<unsigned long>(demo.markerOffset));
    if (demo.storedTics != demo.totalTics)
        std::printf("\nGametic count in the header (=%lu) is not the LMP's (=%lu)\n",
                    static_cast<unsigned long>(demo.storedTics), static_cast<unsigned long>(demo.totalTics));
}

// After the gametic counter has risen: a dot when it meets the threshold.
void testProgress(ScanState& state, std::uint32_t totalTics, Console& console) {
    if (state.gametic != state.dotThreshold || state.dotNumber > PROGRESS_DOTS) return;
    console.writeChar('.');
    ++state.dotNumber;
    // In 64 bits, so that the bar of a demo above 107 million gametics fills too.
    state.dotThreshold =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(state.dotNumber) * totalTics / PROGRESS_DOTS);
}

// Gametics the fast path may count before the next progress test that can
// write a dot.
std::uint32_t gameticsBeforeNextDot(const ScanState& state) {
    if (state.dotNumber > PROGRESS_DOTS || state.dotThreshold <= state.gametic) return UINT32_MAX;
    return state.dotThreshold - state.gametic;
}

}  // namespace

void countCommand(ScanResult& result, std::uint16_t position, const TicCommand& command,
                  std::uint32_t gametic) {
    PlayerTally& t = result.tallies[position];
    countMove(command.forward, t.forwardTics, t.forwardMax, t.backwardTics, t.backwardMax);
    countMove(command.side, t.strafeRightTics, t.strafeRightMax, t.strafeLeftTics, t.strafeLeftMax);
    countMove(command.turn, t.turnRightTics, t.turnRightMax, t.turnLeftTics, t.turnLeftMax);

    const std::uint8_t b = command.buttons;
    countSpecial(result, b);
    if (b != 0 && (b & BTN_UNKNOWN) == 0) {
        if ((b & BTN_FIRE) != 0) ++t.fireTics;
        if ((b & BTN_USE) != 0) ++t.useTics;
        if ((b & BTN_CHANGE) != 0) ++t.changeTics;
    }
    if (isUseAction(b)) {
        result.lastUseTic = gametic;
        result.lastUsePosition = static_cast<std::int16_t>(position);
    }
    if (byteMagnitude(command.forward) == 0 && byteMagnitude(command.side) == 0 &&
        byteMagnitude(command.turn) == 0 && b == 0)
        ++t.idleTics;
}

ScanResult scanDemo(OpenDemo& demo, Console& console) {
    ScanState state;
    console.writeText(PROGRESS_TEXT);
    console.moveCursor(PROGRESS_FIRST_COLUMN, console.cursorRow());
    state.dotThreshold = demo.totalTics / PROGRESS_DOTS;

    BlockReader reader = makeBlockReader(demo.file, demo.name, demo.layout.headerSize);
    // The counting in lanes knows 4-byte commands only.
    const bool fastPath = demo.layout.commandSize == TIC_COMMAND_SIZE && fixedCommands(demo.layout);
    while (!state.ended) {
        std::uint32_t counted = fastPath ? countBufferedGametics(reader, state.result, demo.playerCount,
                                                                 state.gametic, gameticsBeforeNextDot(state))
                                         : 0;
        if (counted == 0) {
            scanGametic(reader, state, demo);
            counted = 1;
        }
        state.gametic += counted;
        testProgress(state, demo.totalTics, console);
    }
    reportStoredFigures(demo);
    console.endLine();
    std::printf("\n\n");
    return state.result;
}

std::uint16_t playerAtPosition(const PresenceFlags& presence, std::uint16_t position) {
    for (std::uint16_t p = 0; p < MAX_PLAYERS; ++p) {
        if (presence[p] == 0) continue;
        if (position == 0) return p;
        --position;
    }
    return 0;
}

}  // namespace tikvor
