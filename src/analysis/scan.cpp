#include "analysis/scan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/lane_count.h"
#include "analysis/scan_ahead.h"
#include "analysis/timeline.h"
#include "demo/block_reader.h"
#include "demo/command_inputs.h"
#include "demo/commands_hash.h"
#include "demo/tic_stream.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// The scan's own state besides what it gathers.
struct ScanState {
    ScanResult result;
    std::uint32_t gametic = 0;    // index of the gametic being read
    std::uint32_t dotNumber = 1;  // the next dot of the progress line, 1 to 40
    std::uint32_t dotThreshold = 0;
    bool ended = false;  // stop after the current gametic
    std::vector<std::string>* damage = nullptr;  // the lines of the damage messages, when asked for
    Timeline* timeline = nullptr;                // when asked for
    CommandsHash* hash = nullptr;                // when asked for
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
// The fast path: whole blocks of gametics already in the read buffer,
// counted by lane_count.

// Counts up to `maxGametics` whole gametics from the reader's buffer, all
// before the first command that starts with END_MARKER. Returns the number
// counted: 0 when the buffer holds less than a block or the next block holds
// an end marker, which the exact path then meets command by command.
// Commands with action bytes differ in length: the whole blocks of them
// buffered before any that starts with END_MARKER are taken into the 4-byte
// form in `scratch` (as decodeCommand reads each one) and counted in it.
std::uint32_t countBufferedActionGametics(BlockReader& reader, const OpenDemo& demo, VectorWidth width,
                                          std::uint8_t* scratch, LaneTallies& lanes, ScanResult& result,
                                          std::uint32_t firstGametic, std::size_t maxBlocks,
                                          IntervalLanes* interval, CommandsHash* hash) {
    const std::uint8_t* data = readerData(reader);
    const std::size_t have = bufferedBytes(reader);
    std::size_t blockEnds[MAX_CHUNK_BLOCKS + 1] = {};  // byte offsets after each whole block
    std::size_t at = 0, commands = 0;
    while (commands < maxBlocks * BLOCK_COMMANDS && at < have && data[at] != END_MARKER) {
        const std::size_t length = commandLength(demo.layout, data + at, have - at);
        if (length == 0 || length > have - at) break;
        const TicCommand c = decodeCommand(demo.layout, data + at);
        std::uint8_t* out = scratch + commands * TIC_COMMAND_SIZE;
        out[0] = c.forward;
        out[1] = c.side;
        out[2] = c.turn;
        out[3] = c.buttons;
        at += length;
        if (++commands % BLOCK_COMMANDS == 0) blockEnds[commands / BLOCK_COMMANDS] = at;
    }
    const std::size_t blocks = commands / BLOCK_COMMANDS;
    if (blocks == 0) return 0;
    const std::size_t counted =
        countBlocks(width, scratch, blocks, demo.playerCount, firstGametic, lanes, result, interval);
    if (hash != nullptr) hash->add(demo.layout, data, blockEnds[counted], counted * BLOCK_COMMANDS, scratch);
    skipBytes(reader, blockEnds[counted]);
    return static_cast<std::uint32_t>(counted * (BLOCK_COMMANDS / demo.playerCount));
}

// With `interval`, the gametics lie in one interval of the timeline, whose
// lanes they are counted into too.
std::uint32_t countBufferedGametics(BlockReader& reader, const OpenDemo& demo, VectorWidth width,
                                    std::uint8_t* scratch, LaneTallies& lanes, ScanResult& result,
                                    std::uint32_t firstGametic, std::uint32_t maxGametics,
                                    IntervalLanes* interval, CommandsHash* hash) {
    const std::uint32_t gameticsPerBlock = static_cast<std::uint32_t>(BLOCK_COMMANDS) / demo.playerCount;
    if (!fixedCommands(demo.layout))
        return countBufferedActionGametics(reader, demo, width, scratch, lanes, result, firstGametic,
                                           std::min<std::size_t>(MAX_CHUNK_BLOCKS, maxGametics / gameticsPerBlock),
                                           interval, hash);
    const std::size_t blockSize = BLOCK_COMMANDS * demo.layout.commandSize;
    const std::size_t blocks =
        std::min<std::size_t>({bufferedBytes(reader) / blockSize, MAX_CHUNK_BLOCKS, maxGametics / gameticsPerBlock});
    if (blocks == 0) return 0;
    const std::size_t counted = countStoredBlocks(demo.layout, width, readerData(reader), blocks, scratch,
                                                  demo.playerCount, firstGametic, lanes, result, interval);
    if (hash != nullptr)
        hash->add(demo.layout, readerData(reader), counted * blockSize, counted * BLOCK_COMMANDS,
                  demo.layout.commandSize != TIC_COMMAND_SIZE ? scratch : nullptr);
    skipBytes(reader, counted * blockSize);
    return static_cast<std::uint32_t>(counted) * gameticsPerBlock;
}

// ---------------------------------------------------------------------------
// The exact path: one gametic, command by command, with the end marker and
// the end of the file.

// One line of a damage message, after an empty line when it begins one;
// kept in state.damage as well.
void reportDamage(ScanState& state, bool firstLine, const char* format, ...) __attribute__((format(printf, 3, 4)));
void reportDamage(ScanState& state, bool firstLine, const char* format, ...) {
    std::string line;
    std::va_list args;
    va_start(args, format);
    appendFormattedList(line, format, args);
    va_end(args);
    reportf("%s%s\n", firstLine ? "\n" : "", line.c_str());
    if (firstLine && state.timeline != nullptr) state.timeline->noteDamage(state.gametic, line);
    if (state.damage != nullptr) state.damage->push_back(std::move(line));
}

// `streamSize`: the bytes up to and with the end marker the demo was opened
// with (a classic demo's is its file size; a footer may follow any other's).
void reportEndMarker(ScanState& state, std::uint32_t position, std::uint64_t offsetAfterMarker,
                     std::uint64_t streamSize) {
    if (position > 0) {
        reportDamage(state, true, "%s", MARKER_IN_GAMETIC);
        const auto size = static_cast<std::uint32_t>(streamSize);
        if ((size + 14u) % 1024u == 0)
            reportDamage(state, false, "On a 1KB boundary... probably -MAXDEMO %lu",
                         static_cast<unsigned long>((size + 14u) / 1024u));
        else
            reportDamage(state, false, "Probably faulty LMP (unlikely - Consistency Failure?)");
    }
    if (offsetAfterMarker != streamSize) {
        reportDamage(state, true, "%s", MARKER_BEFORE_END);
        reportDamage(state, false, "Most likely - Faulty LMP! -playdemo it to check");
    }
}

void scanGametic(BlockReader& reader, ScanState& state, const OpenDemo& demo) {
    CommandCursor cursor(reader, demo.layout);
    for (std::uint32_t p = 0; p < demo.playerCount; ++p) {
        const CommandSpan span = cursor.next(1);
        if (cursor.end() == CommandsEnd::EndMarker) {
            reportEndMarker(state, p, reader.position + 1, demo.streamSize);
            state.ended = true;
            return;
        }
        // A command that the disk failed to give is not counted.
        if (span.commands == 0) {
            reportDamage(state, true, "%s", READ_FAILED);
            state.ended = true;
            return;
        }
        // One cut short by the end of the file is, with 0xFF for each missing byte.
        if (state.hash != nullptr) state.hash->add(demo.layout, span.data, span.bytes, 1);
        const TicCommand command = countedCommand(commandInputs(demo.layout, span.data));
        countCommand(state.result, static_cast<std::uint16_t>(p), command, state.gametic);
        if (state.timeline != nullptr)
            state.timeline->addCommand(static_cast<std::uint16_t>(p), command, state.gametic);
        if (cursor.end() == CommandsEnd::CutShort) {
            reportDamage(state, true, "%s", UNEXPECTED_END);
            state.ended = true;
            return;
        }
    }
}

// The end marker offset and gametic count that an ActionBytes prefix states,
// when they are not what the stream holds.
void reportStoredFigures(ScanState& state, const OpenDemo& demo) {
    if (demo.layout.prefix != PrefixKind::ActionBytes) return;
    if (demo.storedEndOffset != demo.markerOffset)
        reportDamage(state, true, "End marker offset in the header (=%lu) is not where the end marker stands (=%lu)",
                     static_cast<unsigned long>(demo.storedEndOffset), static_cast<unsigned long>(demo.markerOffset));
    if (demo.storedTics != demo.totalTics)
        reportDamage(state, true, "Gametic count in the header (=%lu) is not the LMP's (=%lu)",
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
    const std::uint8_t counted = countedButtons(b);
    if ((counted & BTN_FIRE) != 0) ++t.fireTics;
    if ((counted & BTN_USE) != 0) ++t.useTics;
    if ((counted & BTN_CHANGE) != 0) ++t.changeTics;
    if (isUseAction(b)) {
        result.lastUseTic = gametic;
        result.lastUsePosition = static_cast<std::int16_t>(position);
    }
    if (byteMagnitude(command.forward) == 0 && byteMagnitude(command.side) == 0 &&
        byteMagnitude(command.turn) == 0 && b == 0)
        ++t.idleTics;
}

ScanResult scanDemo(OpenDemo& demo, Console& console, VectorWidth width, const ScanAhead* ahead,
                    std::vector<std::string>* damage, Timeline* timeline, CommandsHash* hash) {
    ScanState state;
    state.hash = hash;
    state.damage = damage;
    state.timeline = timeline;
    // The timeline's columns are cut for the demo's length, known by now;
    // what the opening counted into intervals of another length (a long
    // footer made it expect more gametics) is counted again here.
    const bool aheadKept = timeline == nullptr || timeline->cutFor(demo.totalTics, demo.playerCount);
    // A console that shows nothing gets no dots: the fast path then counts on.
    if (!console.shows()) state.dotNumber = PROGRESS_DOTS + 1;
    console.writeText(PROGRESS_TEXT);
    console.moveToColumn(PROGRESS_FIRST_COLUMN);
    state.dotThreshold = demo.totalTics / PROGRESS_DOTS;

    // The blocks counted ahead, as if the fast path had counted them here.
    LaneTallies lanes;
    std::uint64_t start = demo.layout.headerSize;
    if (ahead != nullptr && ahead->blocks() > 0 && aheadKept) {
        lanes = ahead->lanes();
        state.result = ahead->result();
        start += ahead->blocks() * BLOCK_COMMANDS * demo.layout.commandSize;
        const auto counted = static_cast<std::uint32_t>(ahead->blocks() * (BLOCK_COMMANDS / demo.playerCount));
        while (state.gametic < counted) {
            state.gametic += std::min(gameticsBeforeNextDot(state), counted - state.gametic);
            testProgress(state, demo.totalTics, console);
        }
    }
    // The reader that opened the demo: what it still holds is not read again.
    if (demo.reader.buffer == nullptr) demo.reader = makeBlockReader(readSource(demo), demo.name, start);
    seekReader(demo.reader, start);
    BlockReader& reader = demo.reader;
    const bool fastPath = width != VectorWidth::None;
    // Where commands of another length are decoded to be counted.
    const bool decoded = demo.layout.commandSize != TIC_COMMAND_SIZE || !fixedCommands(demo.layout);
    std::vector<std::uint8_t> scratch(fastPath && decoded ? MAX_CHUNK_BLOCKS * BLOCK_BYTES : 0);
    while (!state.ended) {
        std::uint32_t counted = 0;
        if (fastPath) {
            // Blocks that the timeline takes lie within one of its intervals.
            std::uint32_t most = gameticsBeforeNextDot(state);
            IntervalLanes* interval = nullptr;
            if (timeline != nullptr) {
                most = std::min(most, timeline->gameticsToBoundary(state.gametic));
                interval = &timeline->lanesAt(state.gametic);
            }
            counted = countBufferedGametics(reader, demo, width, scratch.data(), lanes, state.result, state.gametic,
                                            most, interval, hash);
        }
        if (counted == 0) {
            scanGametic(reader, state, demo);
            counted = 1;
        }
        state.gametic += counted;
        testProgress(state, demo.totalTics, console);
    }
    addLaneTallies(lanes, demo.playerCount, state.result);
    reportStoredFigures(state, demo);
    if (timeline != nullptr) timeline->finish(demo.totalTics);
    console.endLine();
    reportf("\n\n");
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
