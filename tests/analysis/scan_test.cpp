// The scan pass on demos held in memory: tallies, specials, use actions, the
// end of the stream, the progress line, and the fast path over buffered
// gametics against the command-by-command rules.
#include "analysis/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/lane_count.h"
#include "analysis/scan_ahead.h"
#include "analysis/timeline.h"
#include "demo/processor.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// Appends each console call to a string: "text:...|column:17|char:.|".
struct RecordingConsole : Console {
    std::string calls;
    void writeText(const char* text) override { calls += std::string("text:") + text + "|"; }
    void moveToColumn(int column) override { calls += "column:" + std::to_string(column) + "|"; }
    void writeChar(char c) override { calls += std::string("char:") + c + "|"; }
    void endLine() override { calls += "end|"; }
};

struct Scanned {
    ScanResult result;
    Timeline timeline;    // the same commands by interval
    std::string out;      // standard output of the pass
    std::string console;  // the console calls
    std::uint64_t markerOffset = 0, commandCount = 0;  // as the opening found them
};

// A stream that hands out `bytes` up to `failAt`, then fails as a disk would.
struct FailingStream {
    Bytes bytes;
    std::size_t next = 0, failAt = 0;
};

std::FILE* openFailing(FailingStream& stream) {
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto* s = static_cast<FailingStream*>(cookie);
        if (s->next >= s->failAt) {
            errno = EIO;
            return -1;
        }
        std::size_t count = std::min(size, s->failAt - s->next);
        std::memcpy(buffer, s->bytes.data() + s->next, count);
        s->next += count;
        return static_cast<ssize_t>(count);
    };
    io.seek = [](void* cookie, off64_t* offset, int whence) -> int {
        auto* s = static_cast<FailingStream*>(cookie);
        if (whence != SEEK_SET) return -1;
        s->next = static_cast<std::size_t>(*offset);
        return 0;
    };
    return fopencookie(&stream, "rb", io);
}

// Every way the scan can count on this processor.
std::vector<VectorWidth> vectorWidths() {
    std::vector<VectorWidth> widths = {VectorWidth::None, VectorWidth::Bytes16};
    if (widestVectors() == VectorWidth::Bytes32) widths.push_back(VectorWidth::Bytes32);
    return widths;
}

std::string widthName(VectorWidth width) {
    switch (width) {
    case VectorWidth::None: return "command by command";
    case VectorWidth::Bytes16: return "16-byte vectors";
    case VectorWidth::Bytes32: return "32-byte vectors";
    }
    return "?";
}

// Scans `bytes` as a demo file, the way the run does after the header report;
// with `failAt`, reading fails at that offset; with `timeline`, into one.
Scanned scanBytes(Bytes bytes, std::size_t failAt = 0, VectorWidth width = widestVectors(), bool timeline = false) {
    OpenDemo demo;
    demo.file = fmemopen(bytes.data(), bytes.size(), "rb");
    EXPECT_NE(nullptr, demo.file);
    demo.fileSize = static_cast<std::uint32_t>(bytes.size());
    // Damage of the scan's own finding: the checks of the run are left out,
    // and a classic demo is taken to end at its last byte.
    std::vector<std::uint8_t> head;
    EXPECT_FALSE(detectDemo(demo, head).refused);
    demo.streamSize = demo.fileSize;
    // The length a timeline is cut for: of the stream up to its end marker,
    // as the opening finds it (a run refuses a stream without one).
    if (timeline && !demo.layout.classic) {
        demo.reader = makeBlockReader(readSource(demo), demo.name, demo.layout.headerSize);
        if (findStreamEnd(demo.reader, demo.layout, demo.markerOffset, demo.commandCount) == StreamEnd::Found)
            workOutFigures(demo);
    }
    FailingStream failing{bytes, 0, failAt};
    if (failAt > 0) {
        std::fclose(demo.file);
        demo.file = openFailing(failing);
    }
    RecordingConsole console;
    testing::internal::CaptureStdout();
    Scanned scanned;
    scanned.result = scanDemo(demo, console, width, nullptr, nullptr, timeline ? &scanned.timeline : nullptr);
    scanned.out = testing::internal::GetCapturedStdout();
    scanned.console = console.calls;
    closeDemo(demo);
    return scanned;
}

std::string dots(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "char:.|";
    return text;
}

const std::string BAR_START = std::string("text:") + PROGRESS_TEXT + "|column:17|";

// The console calls of a whole scan: the bar, its dots, and the end of the line.
std::string bar(int dotCount) { return BAR_START + dots(dotCount) + "end|"; }

const TicCommand IDLE{0, 0, 0, 0};

}  // namespace

TEST(ScanDemo, TalliesOfASoundDemo) {
    Scanned s = scanBytes(demoBytes(onePlayerHeader(), {{25, 0, 0, 0}, {231, 24, 255, 1}, {0, 0, 0, 0}}));
    PlayerTally expected;
    expected.forwardTics = 1;
    expected.forwardMax = 25;
    expected.backwardTics = 1;
    expected.backwardMax = 25;
    expected.strafeRightTics = 1;
    expected.strafeRightMax = 24;
    expected.turnLeftTics = 1;
    expected.turnLeftMax = 1;
    expected.fireTics = 1;
    expected.idleTics = 1;
    EXPECT_EQ(expected, s.result.tallies[0]);
    EXPECT_EQ(-1, s.result.lastUsePosition);
    EXPECT_EQ(0, s.result.unknownActions);
    EXPECT_EQ("\n\n", s.out);
    EXPECT_EQ(bar(0), s.console);  // three gametics: no dot
}

TEST(ScanDemo, NoGameticAtAll) {
    Scanned s = scanBytes(demoBytes(onePlayerHeader(), {}));
    EXPECT_EQ(ScanResult{}, s.result);
    EXPECT_EQ("\n\n", s.out);
}

TEST(ScanDemo, ButtonsAndSpecials) {
    const struct {
        std::vector<std::uint8_t> buttons;  // one command each, in order
        std::uint16_t paused, savedSlot, unknown;
        std::uint32_t fire, use, change;
        bool useAction;
    } cases[] = {
        {{0x81}, 1, 0, 0, 1, 0, 0, false},        // pause, and a fire tic
        {{0x8A}, 0, 3, 0, 0, 1, 0, false},        // save to slot 3, a use tic
        {{0x9E}, 0, 8, 0, 0, 1, 1, false},        // slot 8, use and change
        {{0x92, 0x86}, 0, 2, 0, 0, 2, 1, false},  // slot 5, then slot 2
        {{0x80}, 0, 0, 1, 0, 0, 0, false},
        {{0x83}, 0, 0, 1, 1, 1, 0, false},
        {{0xC1}, 0, 0, 1, 0, 0, 0, false},  // bit 0x40: no pause, no fire
        {{0x42}, 0, 0, 1, 0, 0, 0, true},   // unknown, yet a use action
        {{0x82}, 0, 1, 0, 0, 1, 0, false},  // a save is never a use action
        {{0x02}, 0, 0, 0, 0, 1, 0, true},
        {{0x07}, 0, 0, 0, 1, 1, 1, true},
        {{0x38}, 0, 0, 0, 0, 0, 0, false},  // bits of no meaning
    };
    for (const auto& c : cases) {
        std::vector<TicCommand> commands;
        for (std::uint8_t b : c.buttons) commands.push_back({0, 0, 0, b});
        Scanned s = scanBytes(demoBytes(onePlayerHeader(), commands));
        const PlayerTally& t = s.result.tallies[0];
        SCOPED_TRACE("buttons " + std::to_string(c.buttons[0]));
        EXPECT_EQ(c.paused, s.result.paused);
        EXPECT_EQ(c.savedSlot, s.result.savedSlot);
        EXPECT_EQ(c.unknown, s.result.unknownActions);
        EXPECT_EQ(c.fire, t.fireTics);
        EXPECT_EQ(c.use, t.useTics);
        EXPECT_EQ(c.change, t.changeTics);
        EXPECT_EQ(c.useAction ? 0 : -1, s.result.lastUsePosition);
        EXPECT_EQ(0u, t.idleTics);
    }
}

TEST(ScanDemo, MovementBytes) {
    // (0, 128, 0, 0): a left strafe of size 0 and an idle command.
    Scanned s = scanBytes(demoBytes(onePlayerHeader(), {{0, 128, 0, 0}, {127, 1, 128, 0}, {129, 255, 200, 0}}));
    const PlayerTally& t = s.result.tallies[0];
    EXPECT_EQ(2u, t.strafeLeftTics);
    EXPECT_EQ(1, t.strafeLeftMax);
    EXPECT_EQ(1u, t.idleTics);
    EXPECT_EQ(1u, t.forwardTics);
    EXPECT_EQ(127, t.forwardMax);
    EXPECT_EQ(1u, t.backwardTics);
    EXPECT_EQ(127, t.backwardMax);
    EXPECT_EQ(1u, t.strafeRightTics);
    EXPECT_EQ(1, t.strafeRightMax);
    EXPECT_EQ(2u, t.turnLeftTics);
    EXPECT_EQ(56, t.turnLeftMax);
    EXPECT_EQ(0u, t.turnRightTics);
}

TEST(ScanDemo, LastUseAction) {
    const auto use = [](std::uint32_t gametic, std::uint32_t position, const std::vector<std::pair<int, int>>& at) {
        for (auto [g, p] : at)
            if (static_cast<std::uint32_t>(g) == gametic && static_cast<std::uint32_t>(p) == position) return true;
        return false;
    };
    const struct {
        std::vector<std::pair<int, int>> uses;  // (gametic, position)
        std::uint32_t tic;
        std::int16_t position;
    } cases[] = {
        {{{5, 0}, {9, 0}, {9, 1}}, 9, 1},
        {{{3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}, 7, 0},
        {{{0, 0}}, 0, 0},
        {{{2, 1}, {11, 0}}, 11, 0},
    };
    for (const auto& c : cases) {
        std::vector<TicCommand> commands;
        for (std::uint32_t g = 0; g < 12; ++g)
            for (std::uint32_t p = 0; p < 2; ++p) commands.push_back({1, 0, 0, use(g, p, c.uses) ? BTN_USE : std::uint8_t{0}});
        Scanned s = scanBytes(demoBytes(twoPlayerHeader(), commands));
        EXPECT_EQ(c.tic, s.result.lastUseTic);
        EXPECT_EQ(c.position, s.result.lastUsePosition);
    }
}

TEST(ScanDemo, EndOfFileAfterTheLastButtonsByte) {
    // 25 bytes: the third command ends in 128, an unknown action; the fourth
    // command's reads all fail and it counts as (255, 255, 255, 255).
    Scanned s = scanBytes(demoBytesWithoutEnd(onePlayerHeader(), {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 128}}));
    const PlayerTally& t = s.result.tallies[0];
    EXPECT_EQ("\nUnexpected end-of-file\n\n\n", s.out);
    EXPECT_EQ(3u, t.forwardTics);
    EXPECT_EQ(1u, t.backwardTics);
    EXPECT_EQ(1, t.backwardMax);
    EXPECT_EQ(1u, t.strafeLeftTics);
    EXPECT_EQ(1, t.strafeLeftMax);
    EXPECT_EQ(1u, t.turnLeftTics);
    EXPECT_EQ(1, t.turnLeftMax);
    EXPECT_EQ(1, s.result.unknownActions);
    EXPECT_EQ(0u, t.fireTics);
}

TEST(ScanDemo, CommandCutShort) {
    // 27 bytes: three commands, then 10 and 128.
    Bytes bytes = demoBytesWithoutEnd(onePlayerHeader(), {IDLE, IDLE, IDLE}) + Bytes{10, 128};
    Scanned s = scanBytes(bytes);
    const PlayerTally& t = s.result.tallies[0];
    EXPECT_EQ("\nUnexpected end-of-file\n\n\n", s.out);
    EXPECT_EQ(1u, t.forwardTics);
    EXPECT_EQ(10, t.forwardMax);
    EXPECT_EQ(1u, t.strafeLeftTics);
    EXPECT_EQ(0, t.strafeLeftMax);
    EXPECT_EQ(1u, t.turnLeftTics);
    EXPECT_EQ(1, t.turnLeftMax);
    EXPECT_EQ(1, s.result.unknownActions);
    EXPECT_EQ(-1, s.result.lastUsePosition);
    EXPECT_EQ(3u, t.idleTics);
}

TEST(ScanDemo, EndMarkerInsideAGametic) {
    // Two players; the marker at position 1 of gametic 252 is the last byte
    // of a 2034-byte file: 2034 + 14 is 2 KB.
    const TicCommand move{1, 0, 0, 0};
    Bytes boundary = demoBytes(twoPlayerHeader(), commandsOf(2 * 252 + 1, [&](std::uint32_t) { return move; }));
    ASSERT_EQ(2034u, boundary.size());
    Scanned s = scanBytes(boundary);
    EXPECT_EQ("\nEnd LMP (=128) in middle of a gametic!\nOn a 1KB boundary... probably -MAXDEMO 2\n\n\n", s.out);
    EXPECT_EQ(253u, s.result.tallies[0].forwardTics);
    EXPECT_EQ(252u, s.result.tallies[1].forwardTics);

    Bytes faulty = demoBytes(twoPlayerHeader(), commandsOf(2 * 5 + 1, [&](std::uint32_t) { return move; }));
    ASSERT_EQ(58u, faulty.size());
    s = scanBytes(faulty);
    EXPECT_EQ("\nEnd LMP (=128) in middle of a gametic!\nProbably faulty LMP (unlikely - Consistency Failure?)\n\n\n",
              s.out);
    EXPECT_EQ(6u, s.result.tallies[0].forwardTics);
    EXPECT_EQ(5u, s.result.tallies[1].forwardTics);
}

TEST(ScanDemo, EndMarkerBeforeTheEndOfTheFile) {
    const TicCommand move{1, 0, 0, 0};
    Scanned s = scanBytes(demoBytes(onePlayerHeader(), {move, move, move}) + Bytes{1, 1, 1, 1, 128});
    EXPECT_EQ("\nEnd LMP (=128) found before end of file!\nMost likely - Faulty LMP! -playdemo it to check\n\n\n",
              s.out);
    EXPECT_EQ(3u, s.result.tallies[0].forwardTics);

    // Both reports: inside a gametic, with bytes after it.
    s = scanBytes(demoBytes(twoPlayerHeader(), {move, move, move}) + Bytes{1, 1, 1, 1, 128});
    EXPECT_EQ("\nEnd LMP (=128) in middle of a gametic!\nProbably faulty LMP (unlikely - Consistency Failure?)\n"
              "\nEnd LMP (=128) found before end of file!\nMost likely - Faulty LMP! -playdemo it to check\n\n\n",
              s.out);
}

TEST(ScanDemo, ReadErrorEndsTheScan) {
    // 200000 gametics; reading fails after 100000 bytes of them.
    Bytes bytes = demoBytes(onePlayerHeader(), commandsOf(200000, [](std::uint32_t) { return TicCommand{1, 0, 0, 0}; }));
    for (VectorWidth width : vectorWidths()) {
        SCOPED_TRACE(widthName(width));
        Scanned s = scanBytes(bytes, HEADER_SIZE + 100000, width);
        EXPECT_EQ("\nRead error: the rest of the LMP could not be read, the scan stops here\n\n\n", s.out);
        EXPECT_EQ(25000u, s.result.tallies[0].forwardTics);
        EXPECT_EQ(0u, s.result.tallies[0].backwardTics);  // nothing counted for the bytes not read
        EXPECT_EQ(bar(5), s.console);
    }
}

TEST(ScanDemo, ProgressDots) {
    const auto idleDemo = [](std::uint32_t tics) {
        return demoBytes(onePlayerHeader(), commandsOf(tics, [](std::uint32_t) { return IDLE; }));
    };
    for (VectorWidth width : vectorWidths()) {
        SCOPED_TRACE(widthName(width));
        EXPECT_EQ(bar(0), scanBytes(idleDemo(39), 0, width).console);
        EXPECT_EQ(bar(40), scanBytes(idleDemo(40), 0, width).console);
        EXPECT_EQ(bar(40), scanBytes(idleDemo(100), 0, width).console);
        EXPECT_EQ(bar(40), scanBytes(idleDemo(123457), 0, width).console);
    }
}

TEST(ScanDemo, ProgressDotsOfAScanThatEndsEarly) {
    // The file keeps its length (and totalTics) while the end marker stands
    // at gametic `markerAt`: the dots show which counters met a threshold;
    // the gametic of the marker raises the counter too.
    const struct {
        std::uint32_t tics, markerAt;
        int dots;
    } cases[] = {
        {100, 0, 0},        {100, 1, 1},        {100, 3, 1},         {100, 4, 2},
        {100, 6, 3},        {100, 98, 39},      {100, 99, 40},       {100000, 2498, 0},
        {100000, 2499, 1},  {100000, 4998, 1},  {100000, 4999, 2},   {100000, 77499, 31},
        {99991, 99990, 40}, {99991, 99989, 39}, {99991, 49995, 20},  {99991, 49993, 19},
    };
    for (const auto& c : cases) {
        Bytes bytes = demoBytesWithoutEnd(
            onePlayerHeader(), commandsOf(c.tics, [](std::uint32_t) { return TicCommand{1, 0, 0, 0}; }));
        bytes[HEADER_SIZE + 4 * c.markerAt] = END_MARKER;
        bytes.push_back(END_MARKER);
        for (VectorWidth width : vectorWidths()) {
            Scanned s = scanBytes(bytes, 0, width);
            EXPECT_EQ(bar(c.dots), s.console)
                << c.tics << " gametics, marker at " << c.markerAt << ", " << widthName(width);
            EXPECT_EQ(c.markerAt, s.result.tallies[0].forwardTics);
        }
    }
}

namespace {

// The scan's rules one byte at a time, as a reference for the fast path:
// commands of `commandSize` bytes (4, or 5 with a 16-bit turn) from byte
// `headerSize` on.
ScanResult referenceScan(const Bytes& bytes, std::size_t headerSize, std::size_t commandSize,
                         std::uint32_t playerCount) {
    ScanResult result;
    std::size_t next = headerSize;
    bool pastEnd = false;
    const auto readByte = [&]() -> std::uint8_t {
        if (next < bytes.size()) return bytes[next++];
        pastEnd = true;
        return 0xFF;
    };
    for (std::uint32_t gametic = 0;; ++gametic) {
        for (std::uint32_t p = 0; p < playerCount; ++p) {
            TicCommand c{};
            c.forward = readByte();
            if (c.forward == END_MARKER) return result;
            c.side = readByte();
            c.turn = readByte();
            if (commandSize == 5) {  // ((turn + 128) >> 8) of the 16-bit turn
                const std::uint8_t high = readByte();
                c.turn = static_cast<std::uint8_t>(high + (c.turn >= 128 ? 1 : 0));
            }
            c.buttons = readByte();
            countCommand(result, static_cast<std::uint16_t>(p), c, gametic);
            if (pastEnd) return result;
        }
    }
}

// The layouts the fast path reads differently: 4-byte commands after the
// classic header or a longer one, 5-byte commands after either.
struct TestLayout {
    const char* name;
    bool classic;
    Layout layout;  // when not classic
};
const TestLayout FAST_LAYOUTS[] = {
    {"1.9", true, Layout::V111},
    {"1.11", false, Layout::V111},
    {"2.10", false, Layout::V210},
    {"2.21", false, Layout::V221},
};

Bytes headerOf(const TestLayout& layout, const DemoHeader& fields) {
    return layout.classic ? headerBytes(fields) : layoutHeader(layout.layout, fields);
}
std::size_t commandSizeOf(const TestLayout& layout) { return !layout.classic && longTurns(layout.layout) ? 5 : 4; }

// The bytes of `commands` in the layout's commands; a 5-byte command takes
// `turnLow` as the low byte of its turn and the turn byte less the carry of
// it as the high byte, so that it counts as the same 4-byte command.
Bytes commandsIn(const TestLayout& layout, const std::vector<TicCommand>& commands, std::mt19937& random) {
    if (commandSizeOf(layout) == 4) return commandBytes(commands);
    const std::uint8_t lows[] = {0, 0x7F, 0x80, 0xFF, 0x01, 0x40};
    std::vector<LongTurnCommand> long_;
    for (const TicCommand& c : commands) {
        const std::uint8_t low = lows[random() % sizeof lows];
        const auto high = static_cast<std::uint8_t>(c.turn - (low >= 128 ? 1 : 0));
        long_.push_back({c.forward, c.side, static_cast<std::uint16_t>(low | (high << 8)), c.buttons});
    }
    return longTurnBytes(long_);
}

const std::initializer_list<int> PRESENCES[] = {{0}, {1}, {0, 1}, {0, 2}, {1, 3}, {0, 1, 2}, {1, 2, 3}, {0, 1, 2, 3}};

}  // namespace

// Random demos of every layout the fast path reads and every player set,
// scanned at every vector width: the results are the command rules' results.
TEST(ScanDemo, FastPathAgreesWithTheCommandRules) {
    std::mt19937 random(20240611);
    const std::uint8_t buttonsPool[] = {0, 0, 0, 0, 1, 2, 3, 4, 7, 0x08, 0x42, 0x80, 0x81,
                                        0x82, 0x83, 0x8A, 0x9E, 0xC1, 0xFF, 0x40, 0x05};
    const std::uint8_t movePool[] = {0, 0, 1, 50, 127, 128, 129, 200, 255, 25, 231};
    int round = 0;
    for (const TestLayout& layout : FAST_LAYOUTS) {
        for (const auto& players : PRESENCES) {
            for (int variant = 0; variant < 6; ++variant, ++round) {
                const DemoHeader header = headerWith(players);
                const auto playerCount = static_cast<std::uint32_t>(players.size());
                // Rare events in some demos, frequent in others.
                const bool rare = variant % 2 == 0;
                const std::uint32_t commands = (variant == 0 ? 70000 : 5000 + random() % 20000) * playerCount;
                const auto randomCommand = [&](std::uint32_t) {
                    TicCommand c{};
                    c.forward = movePool[random() % sizeof movePool];
                    if (c.forward == 128) c.forward = 0;
                    c.side = rare && random() % 4 ? 0 : movePool[random() % sizeof movePool];
                    c.turn = static_cast<std::uint8_t>(random());
                    c.buttons = rare && random() % 2000 ? (random() % 3 == 0 ? 1 : 0)
                                                        : buttonsPool[random() % sizeof buttonsPool];
                    return c;
                };
                const Bytes head = headerOf(layout, header);
                Bytes bytes = head + commandsIn(layout, commandsOf(commands, randomCommand), random);
                const std::size_t size = commandSizeOf(layout);
                switch (variant / 2) {
                case 0: bytes.push_back(END_MARKER); break;  // sound
                case 1:  // an end marker at some command, more bytes behind it
                    bytes[head.size() + size * (random() % commands)] = END_MARKER;
                    bytes.push_back(END_MARKER);
                    break;
                default:  // cut short inside a command that ends in 128
                    bytes.resize(bytes.size() - 1 - random() % (size - 1));
                    bytes.back() = END_MARKER;
                    break;
                }
                const ScanResult expected = referenceScan(bytes, head.size(), size, playerCount);
                const Timeline exactTimeline = scanBytes(bytes, 0, VectorWidth::None, true).timeline;
                for (VectorWidth width : vectorWidths()) {
                    const std::string where = std::string(layout.name) + ", round " + std::to_string(round) + ", " +
                                              widthName(width);
                    EXPECT_EQ(expected, scanBytes(bytes, 0, width).result) << where;
                    // Counted into a timeline as well: the same results, and
                    // the same timeline as command by command.
                    const Scanned drawn = scanBytes(bytes, 0, width, true);
                    EXPECT_EQ(expected, drawn.result) << where;
                    EXPECT_TRUE(exactTimeline == drawn.timeline) << where;
                }
            }
        }
    }
}

// Each kind of rare buttons byte and the end marker at every command of a
// block, for every player count and vector width, counted as blocks: the
// command rules' results, and the blocks before the marker's.
TEST(CountBlocks, RareBytesAtEveryPositionOfABlock) {
    const std::uint8_t rareButtons[] = {0x81, 0x8A, 0x9E, 0x82, 0x80, 0x83, 0x87, 0x40, 0xC1, 0x42, 0x02, 0x07, 0xFF};
    constexpr std::size_t BLOCKS = 20, AT_BLOCK = 13;
    std::vector<VectorWidth> widths = vectorWidths();
    widths.erase(widths.begin());  // command by command counts no blocks
    std::mt19937 random(7);
    for (std::uint32_t playerCount = 1; playerCount <= MAX_PLAYERS; ++playerCount) {
        // Plain commands with a save to slot 2 and a use action early on.
        std::vector<TicCommand> commands = commandsOf(BLOCKS * BLOCK_COMMANDS, [&](std::uint32_t) {
            return TicCommand{static_cast<std::uint8_t>(random() % 100), static_cast<std::uint8_t>(random() % 3 * 100),
                              static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random() % 2)};
        });
        commands[5].buttons = 0x86;
        commands[7].buttons = BTN_USE;
        for (std::size_t position = 0; position < BLOCK_COMMANDS; ++position) {
            const std::size_t at = AT_BLOCK * BLOCK_COMMANDS + position;
            for (int kind = 0; kind <= static_cast<int>(sizeof rareButtons); ++kind) {
                std::vector<TicCommand> changed = commands;
                const bool marker = kind == static_cast<int>(sizeof rareButtons);
                if (marker)
                    changed[at].forward = END_MARKER;
                else
                    changed[at].buttons = rareButtons[kind];
                const Bytes bytes = commandBytes(changed);
                // The command rules over the blocks that count: those before
                // the marker's.
                ScanResult expected;
                const std::size_t counted = marker ? AT_BLOCK * BLOCK_COMMANDS : changed.size();
                for (std::size_t i = 0; i < counted; ++i)
                    countCommand(expected, static_cast<std::uint16_t>(i % playerCount), changed[i],
                                 static_cast<std::uint32_t>(100 + i / playerCount));
                for (VectorWidth width : widths) {
                    ScanResult result;
                    LaneTallies lanes;
                    EXPECT_EQ(marker ? AT_BLOCK : BLOCKS,
                              countBlocks(width, bytes.data(), BLOCKS, playerCount, 100, lanes, result));
                    addLaneTallies(lanes, playerCount, result);
                    EXPECT_EQ(expected, result)
                        << playerCount << " players, command " << position << " of a block, "
                        << (marker ? "end marker" : "buttons " + std::to_string(rareButtons[kind])) << ", "
                        << widthName(width);
                }
            }
        }
    }
}

namespace {

// `bytes` opened as the run opens a demo, with a ScanAhead watching when
// `ahead`, then scanned; with `timeline`, into one.
Scanned openAndScan(Bytes bytes, VectorWidth width, bool ahead, bool timeline = false) {
    OpenDemo demo;
    demo.name = "ahead.lmp";
    demo.file = fmemopen(bytes.data(), bytes.size(), "rb");
    EXPECT_NE(nullptr, demo.file);
    demo.fileSize = static_cast<std::uint32_t>(bytes.size());
    Scanned scanned;
    ScanAhead watcher(width, timeline ? &scanned.timeline : nullptr);
    if (ahead) demo.watcher = &watcher;
    const Outcome opened = describeDemo(demo);
    EXPECT_FALSE(opened.refused) << opened.message;
    demo.watcher = nullptr;
    RecordingConsole console;
    testing::internal::CaptureStdout();
    scanned.markerOffset = demo.markerOffset;
    scanned.commandCount = demo.commandCount;
    scanned.result =
        scanDemo(demo, console, width, ahead ? &watcher : nullptr, nullptr, timeline ? &scanned.timeline : nullptr);
    scanned.out = testing::internal::GetCapturedStdout();
    scanned.console = console.calls;
    closeDemo(demo);
    return scanned;
}

}  // namespace

// Demos of the layouts that opening steps through, counted while opening
// them: the same results, messages and progress line as a scan command by
// command, with a footer, a marker inside a gametic, and reads that end
// inside commands and blocks.
TEST(ScanAhead, CountingWhileOpeningGivesTheSameScan) {
    std::mt19937 random(99);
    std::vector<VectorWidth> widths = vectorWidths();
    widths.erase(widths.begin());
    const Bytes footer = {'e', 'n', 'g', 'i', 'n', 'e', '\n', '-', 'x', '\n'};
    for (const TestLayout& layout : FAST_LAYOUTS) {
        if (layout.classic) continue;
        for (const auto& players : PRESENCES) {
            const auto playerCount = static_cast<std::uint32_t>(players.size());
            for (int variant = 0; variant < 3; ++variant) {
                const std::uint32_t tics = variant == 0 ? 30000 : 100 + random() % 3000;
                const Bytes head = headerOf(layout, headerWith(players));
                // Random moves and buttons, a save now and then.
                const auto command = [&](std::uint32_t i) {
                    const auto buttons = static_cast<std::uint8_t>(i % 997 == 5 ? 0x8A : random() % 8);
                    return TicCommand{static_cast<std::uint8_t>(random() % 128), static_cast<std::uint8_t>(random()),
                                      static_cast<std::uint8_t>(random()), buttons};
                };
                Bytes bytes = head + commandsIn(layout, commandsOf(tics * playerCount, command), random);
                // The end marker after the last gametic, or inside one.
                if (variant == 2 && playerCount > 1)
                    bytes.resize(bytes.size() - (playerCount - 1) * commandSizeOf(layout));
                bytes.push_back(END_MARKER);
                bytes = bytes + footer;
                const Scanned expected = openAndScan(bytes, VectorWidth::None, false);
                for (VectorWidth width : widths) {
                    const Scanned got = openAndScan(bytes, width, true);
                    const std::string where = std::string(layout.name) + ", " + std::to_string(playerCount) +
                                              " players, variant " + std::to_string(variant) + ", " + widthName(width);
                    EXPECT_EQ(expected.markerOffset, got.markerOffset) << where;
                    EXPECT_EQ(expected.commandCount, got.commandCount) << where;
                    EXPECT_EQ(expected.result, got.result) << where;
                    EXPECT_EQ(expected.out, got.out) << where;
                    EXPECT_EQ(expected.console, got.console) << where;
                }
            }
        }
    }
}

// A timeline begun for the most gametics a file could hold is cut for the
// demo's own once they are known: kept when they give the same intervals
// (what opening counted stands), begun again when a long footer made it
// expect others.
TEST(Timeline, CutForTheDemosLength) {
    const struct {
        std::uint32_t begun, gametics, players;
        bool kept;
        std::uint32_t interval, columns;
    } cases[] = {
        {700000, 699990, 1, true, 456, 1536},   // 438 made whole blocks
        {838860, 700, 1, false, 1, 700},        // 525 made 528, for 700 gametics
        {1000000, 700000, 1, false, 456, 1536},
        {160010, 160000, 4, true, 102, 1569},
        {0, 35, 2, false, 1, 35},               // not begun
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.begun) + " then " + std::to_string(c.gametics));
        Timeline timeline;
        if (c.begun > 0) {
            timeline.begin(c.begun, c.players);
            timeline.noteDamage(3, "counted before");
        }
        EXPECT_EQ(c.kept, timeline.cutFor(c.gametics, c.players));
        timeline.finish(c.gametics);
        EXPECT_EQ(c.interval, timeline.interval());
        EXPECT_EQ(c.columns, timeline.columns());
        EXPECT_EQ(c.kept ? 1u : 0u, timeline.damage().size());
    }
}

// Demos long enough for intervals of whole blocks, counted while opening
// them into a timeline: the same scan as without one, and the same timeline
// as command by command, with pauses, saves and both in one gametic.
TEST(ScanAhead, CountsIntoTheTimelineWhileOpening) {
    std::mt19937 random(4711);
    const struct {
        Layout layout;
        std::initializer_list<int> players;
        std::uint32_t tics;
    } cases[] = {
        {Layout::V210, {2}, 700000},
        {Layout::V221, {0, 1, 2, 3}, 160000},
        {Layout::V214, {0, 1, 3}, 210000},
    };
    std::vector<VectorWidth> widths = vectorWidths();
    widths.erase(widths.begin());
    for (const auto& c : cases) {
        const auto playerCount = static_cast<std::uint32_t>(c.players.size());
        const auto command = [&](std::uint32_t i) {
            std::uint8_t buttons = static_cast<std::uint8_t>(random() % 8);
            if (i % 50021 == 17 || i % 50021 == 18) buttons = 0x81;  // pauses, two in a row
            if (i % 77003 == 9) buttons = 0x8E;                      // save to slot 4
            return TicCommand{static_cast<std::uint8_t>(random() % 128), static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()), buttons};
        };
        const TestLayout layout{"long", false, c.layout};
        Bytes bytes = headerOf(layout, headerWith(c.players)) +
                      commandsIn(layout, commandsOf(c.tics * playerCount, command), random) + Bytes{END_MARKER};
        const Scanned exact = openAndScan(bytes, VectorWidth::None, false, true);
        const Scanned plain = openAndScan(bytes, widestVectors(), true);
        EXPECT_TRUE(exact.timeline.blockAligned());
        for (VectorWidth width : widths) {
            SCOPED_TRACE(std::to_string(playerCount) + " players, " + widthName(width));
            const Scanned drawn = openAndScan(bytes, width, true, true);
            EXPECT_EQ(plain.result, drawn.result);
            EXPECT_EQ(plain.out, drawn.out);
            EXPECT_EQ(plain.console, drawn.console);
            EXPECT_TRUE(exact.timeline == drawn.timeline);
        }
    }
}

TEST(PlayerAtPosition, CountsPresentPlayersUpward) {
    EXPECT_EQ(0, playerAtPosition({1, 0, 1, 0}, 0));
    EXPECT_EQ(2, playerAtPosition({1, 0, 1, 0}, 1));
    EXPECT_EQ(1, playerAtPosition({0, 1, 0, 1}, 0));
    EXPECT_EQ(3, playerAtPosition({0, 1, 0, 1}, 1));
    EXPECT_EQ(2, playerAtPosition({0, 0, 1, 0}, 0));
    for (std::uint16_t p = 0; p < 4; ++p) EXPECT_EQ(p, playerAtPosition({1, 1, 1, 1}, p));
}

// A 16-bit turn counts as the byte a 4-byte recording would hold:
// ((turn + 128) >> 8) as a signed byte.
TEST(ScanDemo, LongTurnsCountAsTheirHighByte) {
    DemoHeader header = onePlayerHeader();
    header.version = 111;
    const Bytes bytes = headerBytes(header) +
                        longTurnBytes({{0, 0, 0x1234, 0}, {0, 0, 0x00C0, 0}, {0, 0, 0x007F, 0}, {0, 0, 0xFF00, 0},
                                       {0, 0, 0xFFC0, BTN_USE}, {0, 0, 0x8000, 0}}) +
                        Bytes{END_MARKER};
    Scanned s = scanBytes(bytes);
    const PlayerTally& t = s.result.tallies[0];
    EXPECT_EQ(2u, t.turnRightTics);  // 0x12 and 1
    EXPECT_EQ(0x12u, t.turnRightMax);
    EXPECT_EQ(2u, t.turnLeftTics);   // 0xFF and 0x80
    EXPECT_EQ(1u, t.turnLeftMax);    // 0x80 has size 0
    EXPECT_EQ(2u, t.idleTics);       // 0x007F gives 0, 0x8000 the byte 128 of size 0
    EXPECT_EQ(4u, s.result.lastUseTic);
    EXPECT_EQ("\n\n", s.out);
}

// Commands with action bytes (0 to 4 bytes of data after each) are taken
// into the 4-byte form a block at a time: every width gives what the
// command rules give, with the end marker at any command or none.
TEST(ScanDemo, ActionBytesFastPathAgreesWithTheCommandRules) {
    std::mt19937 random(20261225);
    const std::uint8_t actions[] = {0, 0, 0, 0x02, 0x04, 0x06, 0x20, 0x26, 0x80, 0x01};
    const std::uint8_t bytesPool[] = {0, 0, 1, 2, 25, 50, 127, 128, 129, 200, 255, 0x81, 0x82, 0x40, 0x42};
    for (const Layout base : {Layout::V202, Layout::V221})
    for (const auto& players : PRESENCES) {
        for (int variant = 0; variant < 3; ++variant) {
            SCOPED_TRACE(std::to_string(players.size()) + " players, variant " + std::to_string(variant));
            const std::uint32_t commands = (3000 + random() % 9000) * static_cast<std::uint32_t>(players.size());
            Bytes bytes = actionBytesPrefix(2, 0, 0) + layoutHeader(base, headerWith(players));
            const std::uint32_t markerAt = variant == 1 ? random() % commands : commands;
            for (std::uint32_t c = 0; c < commands; ++c) {
                std::uint8_t forward = bytesPool[random() % sizeof bytesPool];
                if (forward == END_MARKER) forward = 0;
                if (c == markerAt) forward = END_MARKER;
                const std::uint8_t action = actions[random() % sizeof actions];
                bytes.insert(bytes.end(), {forward, bytesPool[random() % sizeof bytesPool],
                                           static_cast<std::uint8_t>(random())});
                if (longTurns(base)) bytes.push_back(static_cast<std::uint8_t>(random()));
                bytes.insert(bytes.end(), {bytesPool[random() % sizeof bytesPool], action});
                for (std::size_t d = actionDataLength(action); d > 0; --d) bytes.push_back(bytesPool[random() % sizeof bytesPool]);
            }
            if (variant != 2) bytes.push_back(END_MARKER);  // variant 2: no end marker at all
            const Scanned exact = scanBytes(bytes, 0, VectorWidth::None, true);
            for (VectorWidth width : vectorWidths()) {
                SCOPED_TRACE(widthName(width));
                const Scanned fast = scanBytes(bytes, 0, width, true);
                EXPECT_EQ(exact.result, fast.result);
                EXPECT_TRUE(exact.timeline == fast.timeline);
                EXPECT_EQ(exact.out, fast.out);
            }
        }
    }
}
