// The layouts after the classic one, end to end: the report, a clean scan
// and every edit on one small demo of each, and the footers they may carry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "demo/block_reader.h"
#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/golden.h"
#include "support/layout_fixtures.h"
#include "support/report_values.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

void writeFixtures(const ScratchDir& dir) {
    for (const Fixture& f : fixtures()) dir.write(f.file, wholeDemo(f));
}

const GoldenCase REPORTS[] = {
    {"layout_v111", "-scan v111.lmp", 0},         {"layout_v200", "-scan v200.lmp", 0},
    {"layout_v201", "-scan v201.lmp", 0},         {"layout_v202", "-scan v202.lmp", 0},
    {"layout_v203b", "-scan v203b.lmp", 0},       {"layout_v203a", "-scan v203a.lmp", 0},
    {"layout_v210", "-scan v210.lmp", 0},         {"layout_v213", "-scan v213.lmp", 0},
    {"layout_v214", "-scan v214.lmp", 0},         {"layout_v221", "-scan v221.lmp", 0},
    {"layout_v221old", "-scan v221old.lmp", 0},   {"layout_mapnames", "-scan mapnames.lmp", 0},
    {"layout_actions", "-scan actions.lmp", 0},   {"layout_names109", "-scan names109.lmp", 0},
    {"layout_actions109", "-scan actions109.lmp", 0},
    {"layout_block109", "-scan block109.lmp", 0},   {"layout_text109", "-scan text109.lmp", 0},
    {"layout_odd109", "-scan odd109.lmp", 0},
};

}  // namespace

GOLDEN_TABLE(LayoutReports, REPORTS, writeFixtures);

// The JSON report of every layout, parsed back, holds the values its text
// report shows: its format, footer, scan, last use and statistics.
TEST(Layouts, JsonHoldsTheTextReportsValues) {
    ScratchDir dir;
    writeFixtures(dir);
    const std::string banner = "TIKVOR v1.00a\n\n";
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.file);
        const RunResult text = dir.run(std::vector<std::string>{"-stats", "-lastuse", f.file});
        const RunResult json = dir.run(std::vector<std::string>{"-json", "-stats", "-lastuse", f.file});
        ASSERT_EQ(0, json.exitStatus) << json.out;
        nlohmann::json parsed = nlohmann::json::parse(json.out);
        // The scan's hash of the commands is the one a run without it works out.
        const RunResult unscanned = dir.run(std::vector<std::string>{"-json", f.file});
        EXPECT_EQ(parsed["commands_hash"], nlohmann::json::parse(unscanned.out)["commands_hash"]);
        EXPECT_TRUE(takeCommandsHash(parsed)) << json.out;
        EXPECT_EQ(textReportValues(text.out.substr(banner.size()), f.file, false), parsed);
    }
}

// Every edit of every layout: what it must leave, computed from the pieces.
TEST(Layouts, EditsKeepHeaderAndFooter) {
    for (const Fixture& f : fixtures()) {
        const Bytes demo = wholeDemo(f);
        // Gametic 1 begins a pause, gametic 2 ends it and loses its pause event.
        Fixture resumed = f;
        resumed.gametics[2][f.buttons] = 0;
        const Bytes unpaused = demoOf(resumed, {0, 2, 3});
        Bytes viewed = demo;
        viewed[f.viewOffset] = 2;
        const struct {
            std::string arguments;
            Files after;
        } cases[] = {
            {"-copy 0 3 out.lmp " + f.file, {{f.file, demo}, {"out.lmp", demo}}},
            {"-copy 1 2 out.lmp " + f.file, {{f.file, demo}, {"out.lmp", demoOf(f, {1, 2})}}},
            {"-cut 1 2 " + f.file, {{f.file, demoOf(f, {0, 3})}}},
            {"-cut 0 3 " + f.file, {{f.file, demoOf(f, {})}}},
            {"-unpause " + f.file, {{f.file, unpaused}}},
            {"-view 3 " + f.file, {{f.file, viewed}}},
            {"-append second.lmp " + f.file,
             {{f.file, demoOf(f, {0, 1, 2, 3, 3, 0})}, {"second.lmp", demoOf(f, {3, 0}) + Bytes{7, 7}}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments);
            ScratchDir dir;
            dir.write(f.file, demo);
            // The second demo's own footer is dropped.
            dir.write("second.lmp", demoOf(f, {3, 0}) + Bytes{7, 7});
            if (c.arguments.find("-append") == std::string::npos) std::remove(dir.path("second.lmp").c_str());
            RunResult result = dir.run(c.arguments);
            EXPECT_EQ(0, result.exitStatus) << result.out;
            expectFiles(dir, c.after);
        }
    }
}

// Every layout on a demo of some two and a half read blocks, its gametics
// in random order: gametics straddle the block boundaries, and pauses begin
// and end here and there, also across a boundary.
TEST(Layouts, EditsAcrossBlockBoundaries) {
    std::mt19937 random(5);
    for (const Fixture& f : fixtures()) {
        const std::size_t count = 5 * READ_BUFFER_SIZE / 2 / f.gametics[0].size();
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned r = random() % 100;
            order.push_back(r == 0 ? 1 : r == 1 ? 2 : r % 2 == 0 ? 0 : 3);
        }
        // Gametics 4 and 5: 1 and 2 with their pause event taken out.
        Fixture more = f;
        for (std::size_t g : {1, 2}) {
            more.gametics.push_back(f.gametics[g]);
            more.gametics.back()[f.buttons] = 0;
        }
        std::vector<std::size_t> unpaused;
        bool paused = false;
        for (std::size_t g : order) {
            const bool pause = g == 1 || g == 2;
            if (!paused && !pause) unpaused.push_back(g);
            if (paused && pause) unpaused.push_back(g + 3);
            if (pause) paused = !paused;
        }
        const std::size_t from = count / 3, to = 2 * count / 3;
        std::vector<std::size_t> cut(order.begin(), order.begin() + from);
        cut.insert(cut.end(), order.begin() + to + 1, order.end());
        const std::vector<std::size_t> copied(order.begin() + from, order.begin() + to + 1);
        std::vector<std::size_t> twice = order;
        twice.insert(twice.end(), order.begin(), order.end());
        const Bytes demo = demoOf(f, order);
        const std::string range = std::to_string(from) + " " + std::to_string(to) + " ";
        const struct {
            std::string arguments;
            Files after;
        } cases[] = {
            {"-unpause " + f.file, {{f.file, demoOf(more, unpaused)}}},
            {"-cut " + range + f.file, {{f.file, demoOf(f, cut)}}},
            {"-copy " + range + "out.lmp " + f.file, {{f.file, demo}, {"out.lmp", demoOf(f, copied)}}},
            {"-append " + f.file + " " + f.file, {{f.file, demoOf(f, twice)}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.arguments);
            ScratchDir dir;
            dir.write(f.file, demo);
            RunResult result = dir.run(c.arguments);
            EXPECT_EQ(0, result.exitStatus) << result.out;
            expectFiles(dir, c.after);
        }
    }
}

namespace {

// The report's lines from "Length" on, of the demo `bytes`.
std::string reportEnd(const Bytes& bytes, const std::string& arguments = "") {
    ScratchDir dir;
    dir.write("demo.lmp", bytes);
    RunResult result = dir.run(arguments + "demo.lmp");
    std::size_t at = result.out.find("Length");
    return at == std::string::npos ? result.out : result.out.substr(at);
}

const std::string LENGTH = "Length          : 4 gametics = 0 minutes 0.11 seconds\n";

Fixture v202(Bytes footer) { return layoutFixture("v202.lmp", Layout::V202, std::move(footer)); }

// A list of two names whose second runs past the end of the file, which
// ends in 128.
const Bytes CUT_SHORT_NAMES = [] {
    const Bytes names = mapNamesPrefix({"UMAPINFO", "LONGNAME12"});
    return Bytes(names.begin(), names.begin() + 25) + Bytes{128};
}();

}  // namespace

TEST(Layouts, Footers) {
    const std::string longLine(250, 'x');
    const struct {
        const char* label;
        Bytes footer;
        std::string lines;  // after the Length line
    } cases[] = {
        {"none", {}, ""},
        {"block", BLOCK_FOOTER,
         "Footer          : 117 bytes\nRecorded with   : Engine 0.9 (build 42)\n"
         "Command line    : -file map.dat -warp 7\n"},
        {"block without the two lumps", blockFooter({{"OTHER", "data"}}), "Footer          : 32 bytes\n"},
        {"block with an empty command line", blockFooter({{"PORTNAME", "X 1"}, {"CMDLINE", " \n"}}),
         "Footer          : 49 bytes\nRecorded with   : X 1\n"},
        {"block whose directory points outside it",
         [] {
             Bytes b = blockFooter({{"PORTNAME", "Engine"}});
             b[8] = 200;
             return b;
         }(),
         "Footer          : 34 bytes, not recognised\n"},
        {"block whose lump runs past its end",
         [] {
             Bytes b = blockFooter({{"PORTNAME", "Engine"}});
             b[22] = 99;  // the lump's size
             return b;
         }(),
         "Footer          : 34 bytes, not recognised\n"},
        {"text", TEXT_FOOTER,
         "Footer          : 50 bytes\nRecorded with   : Engine 1.2.3\n"
         "Command line    : -data game.dat -record demo -skill 4\n"},
        {"text of one line, CR LF", textBytes("Engine 2\r\n"), "Footer          : 10 bytes\nRecorded with   : Engine 2\n"},
        {"text longer than 200 characters", textBytes("E\n" + longLine + "  \n"),
         "Footer          : 255 bytes\nRecorded with   : E\nCommand line    : " + std::string(200, 'x') + "...\n"},
        {"exactly 200 characters", textBytes("E\n" + std::string(200, 'y')),
         "Footer          : 202 bytes\nRecorded with   : E\nCommand line    : " + std::string(200, 'y') + "\n"},
        {"control codes in a lump", blockFooter({{"PORTNAME", "Eng\x1b[2Jine\x07\xff"}, {"CMDLINE", "a\tb\nc"}}),
         "Footer          : 61 bytes\nRecorded with   : Eng?[2Jine??\nCommand line    : a?b?c\n"},
        {"control codes in text: not text", textBytes("Engine\x1b[31m\n-x\n"),
         "Footer          : 15 bytes, not recognised\n"},
        {"binary", ODD_FOOTER, "Footer          : 4 bytes, not recognised\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LENGTH + c.lines, reportEnd(wholeDemo(v202(c.footer))));
        // The scan finds no damage in a footer.
        EXPECT_EQ(LENGTH + c.lines + "--- LMP scan for errors\n\n\n", reportEnd(wholeDemo(v202(c.footer)), "-scan "));
    }
}

TEST(Layouts, EndMarkerInsideAGameticBeforeAFooter) {
  for (const Fixture& f : {v202(TEXT_FOOTER), footerClassicFixture("x", TEXT_FOOTER)}) {
    SCOPED_TRACE(f.header.size());
    // Gametic 2 holds only player 1's command, then the end marker.
    Bytes demo = f.header + f.gametics[0] + f.gametics[1] + Bytes(f.gametics[2].begin(), f.gametics[2].begin() + 4) +
                 Bytes{END_MARKER} + f.footer;
    EXPECT_EQ("Length          : 2 gametics = 0 minutes 0.05 seconds\n"
              "Footer          : 50 bytes\nRecorded with   : Engine 1.2.3\n"
              "Command line    : -data game.dat -record demo -skill 4\n"
              "--- LMP scan for errors\n\nEnd LMP (=128) in middle of a gametic!\n"
              "Probably faulty LMP (unlikely - Consistency Failure?)\n\n\n",
              reportEnd(demo, "-scan "));
    // The edits keep the short gametic where they copy up to the marker, as
    // with every layout.
    ScratchDir dir;
    dir.write("demo.lmp", demo);
    EXPECT_EQ(0, dir.run("-cut 0 0 demo.lmp").exitStatus);
    EXPECT_EQ(f.header + f.gametics[1] + Bytes(f.gametics[2].begin(), f.gametics[2].begin() + 4) +
                  Bytes{END_MARKER} + f.footer,
              dir.read("demo.lmp"));
    dir.write("demo.lmp", demo);
    EXPECT_EQ(0, dir.run("-unpause demo.lmp").exitStatus);
    EXPECT_EQ(f.header + f.gametics[0] + Bytes{END_MARKER} + f.footer, dir.read("demo.lmp"));
  }
}

TEST(Layouts, RefusedWithoutAnEndMarker) {
    const Fixture f = v202({});
    const Bytes header = f.header;
    const Bytes names = mapNamesPrefix({"UMAPINFO"});
    const Fixture v109 = footerClassicFixture("x", {});
    const struct {
        const char* label;
        Bytes demo;
        std::string output;
    } cases[] = {
        {"no marker", demoOf(f, {0, 1}).size() > 0 ? f.header + f.gametics[0] + f.gametics[1] : Bytes{},
         "Error: no command in \"demo.lmp\" starts with the end marker 128 before the end of the file; "
         "the LMP has no end\n"},
        {"a 128 only inside a command", f.header + f.gametics[3] + Bytes{1, 128, 2},
         "Error: no command in \"demo.lmp\" starts with the end marker 128 before the end of the file; "
         "the LMP has no end\n"},
        {"header cut short", Bytes(header.begin(), header.begin() + 80) + Bytes{128},
         "Error: \"demo.lmp\" is too short for an LMP (81 bytes)\n"},
        // A prefix that the end of the file cuts off is no classic header
        // of version 2.55.
        {"list of names cut short", CUT_SHORT_NAMES, "Error: \"demo.lmp\" is too short for an LMP (26 bytes)\n"},
        {"map name cut short", Bytes(names.begin(), names.begin() + 22) + Bytes{128},
         "Error: \"demo.lmp\" is too short for an LMP (23 bytes)\n"},
        {"prefix with action bytes, then the end", actionBytesPrefix(1, 0, 0) + Bytes{128},
         "Error: \"demo.lmp\" is too short for an LMP (17 bytes)\n"},
        // A 1.9 demo whose last byte is not 128 and in which no command
        // starts with 128 keeps the classic refusal.
        {"1.9, no marker", v109.header + v109.gametics[0] + v109.gametics[1],
         "Error: last byte not 128 (=0). Invalid LMP\n"},
        {"1.9, a 128 only inside a command", v109.header + v109.gametics[3] + Bytes{1, 128, 2},
         "Error: last byte not 128 (=2). Invalid LMP\n"},
        {"1.9, the header alone", Bytes(v109.header.begin(), v109.header.end()),
         "Error: last byte not 128 (=0). Invalid LMP\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* arguments : {"", "-cut 0 0 ", "-copy 0 0 out.lmp ", "-view 1 ", "-scan "}) {
            ScratchDir dir;
            dir.write("demo.lmp", c.demo);
            RunResult result = dir.run(std::string(arguments) + "demo.lmp");
            EXPECT_EQ(1, result.exitStatus);
            EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\n" + c.output, result.out);
            expectFiles(dir, {{"demo.lmp", c.demo}});
        }
    }
}

// The classic layout keeps its rules where its last byte is 128, and a
// version of no row keeps them always: the last byte must be 128, whatever a
// footer-like tail holds. A 1.9 demo with a footer is read to its marker.
TEST(Layouts, ClassicRulesStay) {
    const Bytes classic = demoBytes(headerWith({0}), {{1, 0, 0, 0}, {2, 0, 0, 0}});
    EXPECT_EQ("Length          : 2 gametics = 0 minutes 0.05 seconds\n"
              "Footer          : 50 bytes\nRecorded with   : Engine 1.2.3\n"
              "Command line    : -data game.dat -record demo -skill 4\n",
              reportEnd(classic + TEXT_FOOTER));
    DemoHeader v112 = headerWith({0});
    v112.version = 112;
    EXPECT_EQ("Length          : 2 gametics = 0 minutes 0.05 seconds\n",
              reportEnd(demoBytes(v112, {{1, 0, 0, 0}, {2, 0, 0, 0}})));
    EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: last byte not 128 (=10). Invalid LMP\n",
              reportEnd(demoBytes(v112, {{1, 0, 0, 0}, {2, 0, 0, 0}}) + TEXT_FOOTER));
    // Ending in 128, a footer-like tail is read as gametics, and a 128 at a
    // command start before it is damage the scan reports.
    const Bytes tail = classic + Bytes{7, 7, 7, 128};
    EXPECT_EQ("Length          : 3 gametics = 0 minutes 0.08 seconds\n--- LMP scan for errors\n\n"
              "End LMP (=128) found before end of file!\nMost likely - Faulty LMP! -playdemo it to check\n\n\n",
              reportEnd(tail, "-scan "));
    // Version 2.2 without its signature: a classic header, its length from
    // the file's size (here a 109-byte header read as 13 bytes, its field bytes as three players).
    Bytes unsigned202 = wholeDemo(v202({}));
    unsigned202[1] = 0;
    const std::string report = reportEnd(unsigned202);
    EXPECT_EQ(std::string::npos, report.find("Format"));
    EXPECT_EQ("Length          : 10 gametics = 0 minutes 0.28 seconds\n", report);
}

TEST(Layouts, AppendRefusedAcrossLayouts) {
    const Fixture players13 = v202({});
    Fixture players12 = players13;
    players12.header[77 + 1] = 1;
    players12.header[77 + 2] = 0;
    const Bytes classic = demoBytes(headerWith({0, 2}), {{1, 0, 0, 0}, {2, 0, 0, 0}});
    const struct {
        const char* label;
        Bytes demo, second;
        std::string output;
    } cases[] = {
        {"header lengths", wholeDemo(players13), wholeDemo(layoutFixture("x", Layout::V203A, {})),
         "Error: cannot append \"second.lmp\": its header is 108 bytes long, the LMP's 109\n"},
        {"command sizes", wholeDemo(players13), wholeDemo(layoutFixture("x", Layout::V214, {})),
         "Error: cannot append \"second.lmp\": its commands are 5 bytes long, the LMP's 4\n"},
        {"classic and long turns", classic, wholeDemo(layoutFixture("x", Layout::V111, {})),
         "Error: cannot append \"second.lmp\": its commands are 5 bytes long, the LMP's 4\n"},
        {"classic and an extended header", wholeDemo(players13), classic,
         "Error: cannot append \"second.lmp\": its header is 13 bytes long, the LMP's 109\n"},
        {"prefixes", wholeDemo(prefixedFixture("x", mapNamesPrefix({"UMAPINFO"}), Layout::V202, false, {})),
         wholeDemo(prefixedFixture("x", actionBytesPrefix(2, 0, 0), Layout::V202, true, {})),
         "Error: cannot append \"second.lmp\": it has a prefix with action bytes, the LMP has a prefix with "
         "map names\n"},
        {"players", wholeDemo(players13), wholeDemo(players12),
         "Error: cannot append \"second.lmp\": its players in game are 1 2, the LMP's 1 3\n"},
        {"classic and a prefix cut short", classic, CUT_SHORT_NAMES,
         "Error: cannot append \"second.lmp\": it has a prefix with map names, the LMP has no prefix\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const Files files = {{"demo.lmp", c.demo}, {"second.lmp", c.second}};
        writeFiles(dir, files);
        RunResult result = dir.run("-append second.lmp demo.lmp");
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ(c.output, editOutput(result.out));
        expectFiles(dir, files);
    }
    // Two classic demos go together whatever their players, as always.
    ScratchDir dir;
    dir.write("demo.lmp", demoBytes(headerWith({0}), {{1, 0, 0, 0}}));
    dir.write("second.lmp", demoBytes(headerWith({1}), {{2, 0, 0, 0}}));
    EXPECT_EQ(0, dir.run("-append second.lmp demo.lmp").exitStatus);
    EXPECT_EQ(demoBytes(headerWith({0}), {{1, 0, 0, 0}, {2, 0, 0, 0}}), dir.read("demo.lmp"));
}

// Demos of versions 1.4 to 1.10 are appended whatever their players, with
// a footer or without: the demo keeps its own footer, or ends in 128 as
// before; the second demo gives its commands up to its own end marker.
TEST(Layouts, AppendOfDemosWithAndWithoutFooters) {
    const Fixture f = footerClassicFixture("x", TEXT_FOOTER);
    const Bytes ending = demoBytes(headerWith({1, 3}), {{1, 0, 0, 0}, {2, 0, 0, 0}});
    const Bytes endingTics = commandBytes({{1, 0, 0, 0}, {2, 0, 0, 0}});
    const Bytes onePlayer = demoBytes(headerWith({2}), {{3, 0, 0, 0}}) + BLOCK_FOOTER;
    const struct {
        const char* label;
        Bytes demo, second, after;
    } cases[] = {
        {"footer, then a demo ending in 128", wholeDemo(f), ending,
         f.header + f.gametics[0] + f.gametics[1] + f.gametics[2] + f.gametics[3] + endingTics + Bytes{END_MARKER} +
             TEXT_FOOTER},
        {"ending in 128, then a demo with a footer", ending, wholeDemo(f),
         Bytes(ending.begin(), ending.end() - 1) + f.gametics[0] + f.gametics[1] + f.gametics[2] + f.gametics[3] +
             Bytes{END_MARKER}},
        {"footer, then one with another footer and other players", wholeDemo(f), onePlayer,
         f.header + f.gametics[0] + f.gametics[1] + f.gametics[2] + f.gametics[3] + Bytes{3, 0, 0, 0, END_MARKER} +
             TEXT_FOOTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        writeFiles(dir, {{"demo.lmp", c.demo}, {"second.lmp", c.second}});
        RunResult result = dir.run("-append second.lmp demo.lmp");
        EXPECT_EQ(0, result.exitStatus) << result.out;
        expectFiles(dir, {{"demo.lmp", c.after}, {"second.lmp", c.second}});
    }
}

// The end marker's offset and the gametic count of an ActionBytes prefix:
// the scan says when they are not what the stream holds, and the edits
// write what they make.
TEST(Layouts, StoredFiguresOfTheActionBytesPrefix) {
    const Fixture f = prefixedFixture("x", actionBytesPrefix(1, 0, 0), Layout::V202, true, TEXT_FOOTER);
    Bytes wrong = wholeDemo(f);
    const Bytes right = wrong;
    wrong[11] ^= 1;  // the offset's last byte
    wrong[15] = 9;   // the count's
    const std::string scanned = reportEnd(wrong, "-scan ");
    EXPECT_NE(std::string::npos,
              scanned.find("\nEnd marker offset in the header (=" + std::to_string((right[11] ^ 1) | (right[10] << 8)) +
                           ") is not where the end marker stands (=" + std::to_string(right[11] | (right[10] << 8)) +
                           ")\n"));
    EXPECT_NE(std::string::npos, scanned.find("\nGametic count in the header (=9) is not the LMP's (=4)\n"));
    EXPECT_EQ(std::string::npos, reportEnd(right, "-scan ").find("header (="));

    ScratchDir dir;
    dir.write("demo.lmp", wrong);
    EXPECT_EQ(0, dir.run("-copy 0 3 out.lmp demo.lmp").exitStatus);
    EXPECT_EQ(right, dir.read("out.lmp"));
    EXPECT_EQ(0, dir.run("-cut 1 1 demo.lmp").exitStatus);
    EXPECT_EQ(demoOf(f, {0, 2, 3}), dir.read("demo.lmp"));
}

// A copy of a demo with the ActionBytes prefix into a pipe, which cannot
// seek back to the header: the same bytes as the copy into a file, stored
// figures included.
TEST(Layouts, CopyWithStoredFiguresIntoAPipe) {
    const Fixture fixtures[] = {
        prefixedFixture("a.lmp", actionBytesPrefix(2, 0, 0), Layout::V221, true, BLOCK_FOOTER),
        prefixedClassicFixture("b.lmp", actionBytesPrefix(3, 0, 0), true, {}),
    };
    for (const Fixture& f : fixtures) {
        for (const char* range : {"0 3", "1 2", "3 3"}) {
            SCOPED_TRACE(f.file + ", gametics " + range);
            ScratchDir dir;
            dir.write("demo.lmp", wholeDemo(f));
            ASSERT_EQ(0, dir.run(std::string("-copy ") + range + " file.lmp demo.lmp").exitStatus);
            ASSERT_EQ(0, mkfifo(dir.path("pipe").c_str(), 0600));
            Bytes piped;
            std::thread reader([&] {
                int fd = open(dir.path("pipe").c_str(), O_RDONLY);
                std::uint8_t buffer[4096];
                for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
                    piped.insert(piped.end(), buffer, buffer + got);
                if (fd >= 0) close(fd);
            });
            RunResult result = dir.run(std::string("-copy ") + range + " pipe demo.lmp");
            reader.join();
            EXPECT_EQ(0, result.exitStatus) << result.out;
            EXPECT_EQ(dir.read("file.lmp"), piped);
        }
    }
}
