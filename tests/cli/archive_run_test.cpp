// Runs over several demos and the JSON report, end to end: the output is the
// runs on each demo alone put together, whatever the threads; the JSON holds
// what the text report shows; an edit takes one demo.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"
#include "support/memory_short.h"
#include "support/report_values.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const std::string BANNER = "TIKVOR v1.00a\n\n";

// Movement, fire, uses and a pause, so that every figure has a value.
TicCommand played(std::uint32_t i) {
    return TicCommand{static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 25 + i % 30),
                      static_cast<std::uint8_t>(i % 5 == 0 ? 0xF0 : 0), static_cast<std::uint8_t>(i % 11),
                      static_cast<std::uint8_t>(i == 40 ? BTN_SPECIAL | SPECIAL_PAUSE : (i % 13 == 0 ? BTN_USE : i % 3 == 0 ? BTN_FIRE : 0))};
}

// A demo of version 2.21 (5-byte commands) with a footer.
Bytes longHeaderDemo(const Bytes& footer) {
    DemoHeader fields = headerWith({0, 1, 3});
    fields.skill = 4;
    return layoutHeader(Layout::V221, fields, 0) + asLongTurns(commandsOf(3 * 50, played)) + Bytes{END_MARKER} + footer;
}

Files archive() {
    Bytes damaged = demoBytes(twoPlayerHeader(), commandsOf(20, played));
    damaged.back() = 0;  // no end marker where a classic demo must have one
    DemoHeader four = headerWith({0, 1, 2, 3});
    four.version = 110;
    return {{"one.lmp", demoBytes(onePlayerHeader(), commandsOf(400, played))},
            {"Four.LMP", demoBytes(four, commandsOf(4 * 90, played))},
            {"damaged.lmp", damaged},
            {"v221.lmp", longHeaderDemo(textBytes("Engine 2.1\n-data game.dat -skill 5\n"))},
            {"noplayer.lmp", demoBytes(headerWith({}), {})}};
}

// The archive's demos, a missing one and a directory, named in a run.
const std::vector<std::string> ARCHIVE_NAMES = {"one.lmp",     "missing.lmp", "Four.LMP",    "sub",
                                                "damaged.lmp", "v221.lmp",    "noplayer.lmp"};

void writeArchive(const ScratchDir& dir) {
    writeFiles(dir, archive());
    mkdir(dir.path("sub").c_str(), 0755);
}

// The run on each name alone, put together as a run over all of them prints it.
std::string singleRunsTogether(const ScratchDir& dir, const std::vector<std::string>& options,
                               const std::vector<std::string>& names, int& refusals) {
    std::string together = BANNER;
    refusals = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        std::vector<std::string> arguments = options;
        arguments.push_back(names[n]);
        const RunResult alone = dir.run(arguments);
        EXPECT_EQ(0u, alone.out.rfind(BANNER, 0));
        if (n > 0) together += "\n";
        together += alone.out.substr(BANNER.size());
        refusals += alone.exitStatus == 1 ? 1 : 0;
    }
    if (refusals > 0)
        together += "\nError: " + std::to_string(refusals) + " of " + std::to_string(names.size()) + " demos refused\n";
    return together;
}

std::vector<std::string> withNames(std::vector<std::string> arguments, const std::vector<std::string>& names) {
    arguments.insert(arguments.end(), names.begin(), names.end());
    return arguments;
}

std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Demos of different layouts, with a missing one, a directory, a damaged one
// and one without players among them; every thread count gives the same bytes.
TEST(ArchiveRun, OutputIsTheSingleRunsPutTogether) {
    ScratchDir dir;
    writeArchive(dir);
    const std::vector<std::string>& names = ARCHIVE_NAMES;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-scan"}, {"-stats", "-lastuse"}, {"-bogus", "-scan"}}) {
        SCOPED_TRACE(options.empty() ? "no option" : options[0]);
        int refusals = 0;
        const std::string expected = singleRunsTogether(dir, options, names, refusals);
        for (const std::vector<std::string>& threads :
             {std::vector<std::string>{}, {"-j", "1"}, {"-j", "8"}, {"-J", "256"}}) {
            std::vector<std::string> arguments = threads;
            arguments.insert(arguments.end(), options.begin(), options.end());
            const RunResult run = dir.run(withNames(arguments, names));
            EXPECT_EQ(expected, run.out);
            EXPECT_EQ(refusals > 0 ? 1 : 0, run.exitStatus);
        }
    }
    rmdir(dir.path("sub").c_str());
    expectFiles(dir, archive());
}

// Many small demos, with refused ones among them, so that each slot of the
// threads' hand-off serves several demos in turn: every thread count prints
// the bytes that one thread prints.
TEST(ArchiveRun, ManySmallDemosPrintTheSameForEveryThreadCount) {
    ScratchDir dir;
    const Files kinds = archive();
    std::vector<std::string> names;
    auto kind = kinds.begin();
    for (int n = 0; n < 1200; ++n) {
        names.push_back("d" + std::to_string(n) + ".lmp");
        if (n % 97 == 5) continue;  // missing
        dir.write(names.back(), kind->second);
        if (++kind == kinds.end()) kind = kinds.begin();
    }
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-scan", "-stats", "-lastuse"}, {"-json", "-scan", "-stats", "-lastuse"}}) {
        SCOPED_TRACE(options[0]);
        const RunResult one = dir.run(withNames(withNames({"-j", "1"}, options), names));
        EXPECT_EQ(1, one.exitStatus);
        for (const char* threads : {"2", "7", "256"}) {
            const RunResult run = dir.run(withNames(withNames({"-j", threads}, options), names));
            EXPECT_EQ(one.out, run.out) << "-j " << threads;
            EXPECT_EQ(one.exitStatus, run.exitStatus) << "-j " << threads;
        }
    }
}

// A FIFO named as a demo is refused as a directory is, at once: opening it
// does not wait for a writer, and the demos after it are read. Where the
// refusal's text belongs to another part of the tool, only that the run
// ends without waiting is checked.
TEST(ArchiveRun, FifoIsRefusedAsAnyFileThatIsNotRegular) {
    SKIP_UNDER_LAUNCHER("a FIFO: Windows has none");
    const struct {
        std::vector<std::string> arguments;
        bool sameAsDirectory;
    } cases[] = {
        {{"-scan", "f.lmp", "one.lmp"}, true},
        {{"-stats", "one.lmp", "f.lmp", "Four.LMP"}, true},
        {{"-json", "-scan", "f.lmp", "one.lmp"}, true},
        {{"f.lmp"}, true},
        {{"-append", "f.lmp", "one.lmp"}, false},
        {{"-dump", "f.lmp"}, false},
    };
    ScratchDir withFifo, withDirectory;
    writeFiles(withFifo, archive());
    writeFiles(withDirectory, archive());
    ASSERT_EQ(0, mkfifo(withFifo.path("f.lmp").c_str(), 0644));
    ASSERT_EQ(0, mkdir(withDirectory.path("f.lmp").c_str(), 0755));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const RunResult run = withFifo.run(c.arguments, [] { alarm(30); });  // a wait for a writer ends here
        EXPECT_EQ(0, run.signal);
        EXPECT_EQ(1, run.exitStatus);
        if (c.sameAsDirectory) {
            EXPECT_EQ(withDirectory.run(c.arguments).out, run.out);
        }
        Files files = archive();
        files["f.lmp"] = {};
        EXPECT_EQ(files, withFifo.contents());
    }
    rmdir(withDirectory.path("f.lmp").c_str());
}

TEST(ArchiveRun, SoundDemosEndWithoutTheLineOfRefusals) {
    ScratchDir dir;
    writeFiles(dir, archive());
    const std::vector<std::string> names = {"one.lmp", "Four.LMP", "v221.lmp", "one.lmp"};
    int refusals = 0;
    const std::string expected = singleRunsTogether(dir, {"-stats"}, names, refusals);
    const RunResult run = dir.run(withNames({"-stats", "-j", "3"}, names));
    EXPECT_EQ(expected, run.out);
    EXPECT_EQ(0, refusals);
    EXPECT_EQ(0, run.exitStatus);
}

// Every JSON line is one object whose values are those of the text run.
TEST(ArchiveRun, JsonHoldsTheTextReportsValues) {
    ScratchDir dir;
    writeArchive(dir);
    const std::vector<std::string>& names = ARCHIVE_NAMES;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-scan"}, {"-lastuse"}, {"-stats", "-lastuse"}}) {
        SCOPED_TRACE(options.empty() ? "no option" : options.back());
        const RunResult text = dir.run(withNames(options, names));
        std::vector<std::string> sections = demoSections(text.out.substr(BANNER.size()), names.size());
        ASSERT_EQ(names.size(), sections.size()) << text.out;
        const RunResult json = dir.run(withNames(withNames({"-json"}, options), names));
        EXPECT_EQ(text.exitStatus, json.exitStatus);
        const std::vector<std::string> lines = outputLines(json.out);
        ASSERT_EQ(names.size(), lines.size()) << json.out;
        for (std::size_t n = 0; n < names.size(); ++n) {
            SCOPED_TRACE(names[n]);
            const RunResult alone = dir.run(withNames(options, {names[n]}));
            nlohmann::json parsed = nlohmann::json::parse(lines[n]);
            EXPECT_TRUE(takeCommandsHash(parsed)) << lines[n];
            EXPECT_EQ(textReportValues(sections[n], names[n], alone.exitStatus == 1), parsed) << sections[n];
        }
    }
}

TEST(ArchiveRun, JsonOfOneDemoIsOneLineAndItsStatus) {
    ScratchDir dir;
    writeFiles(dir, archive());
    const RunResult sound = dir.run(std::vector<std::string>{"-json", "-scan", "Four.LMP"});
    EXPECT_EQ(0, sound.exitStatus);
    EXPECT_EQ(1u, outputLines(sound.out).size());
    EXPECT_EQ("Four.LMP", nlohmann::json::parse(sound.out)["file"]);
    EXPECT_EQ(nlohmann::json::array(), nlohmann::json::parse(sound.out)["damage"]);
    const RunResult refused = dir.run(std::vector<std::string>{"-json", "damaged.lmp"});
    EXPECT_EQ(1, refused.exitStatus);
    EXPECT_EQ(R"({"file":"damaged.lmp","error":"last byte not 128 (=0). Invalid LMP"})"
              "\n",
              refused.out);
}

// A footer's text goes into the JSON as the report shows it: quotes and
// backslashes escaped, every byte outside printable ASCII a '?'.
TEST(ArchiveRun, JsonFooterWithQuotesBackslashesAndControlBytes) {
    ScratchDir dir;
    const Bytes footer = blockFooter({{"PORTNAME", "Port \"x\" C:\\games\\\x01\x1b[2J\x7f\xc3\xa9 1.0"},
                                      {"CMDLINE", "-file \"a b.dat\" \\\\server\\share\t-skill 4"}});
    dir.write("f.lmp", longHeaderDemo(footer));
    const RunResult text = dir.run(std::vector<std::string>{"f.lmp"});
    const RunResult json = dir.run(std::vector<std::string>{"-json", "f.lmp"});
    ASSERT_EQ(0, json.exitStatus) << json.out;
    EXPECT_NE(std::string::npos, text.out.find("Recorded with   : Port \"x\" C:\\games\\??[2J??? 1.0\n"));
    nlohmann::json parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ("Port \"x\" C:\\games\\??[2J??? 1.0", parsed["footer"]["recorded_with"]);
    EXPECT_EQ("-file \"a b.dat\" \\\\server\\share?-skill 4", parsed["footer"]["command_line"]);
    EXPECT_NE(std::string::npos, json.out.find(R"("recorded_with":"Port \"x\" C:\\games\\??[2J??? 1.0")"));
    EXPECT_TRUE(takeCommandsHash(parsed));
    EXPECT_EQ(textReportValues(text.out.substr(BANNER.size()), "f.lmp", false), parsed);
}

// An edit takes one demo: with two, or with -json, it is refused before any
// file is opened, and nothing is written.
TEST(ArchiveRun, EditWithSeveralDemosOrJsonIsRefused) {
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"-cut", "0", "0", "one.lmp", "Four.LMP"},
         BANNER + "Error: -cut edits one demo, and 2 were given; nothing was opened\n"},
        {{"-unpause", "one.lmp", "one.lmp", "missing.lmp"},
         BANNER + "Error: -unpause edits one demo, and 3 were given; nothing was opened\n"},
        {{"-VIEW", "1", "one.lmp", "Four.LMP"},
         BANNER + "Error: -view edits one demo, and 2 were given; nothing was opened\n"},
        {{"-copy", "0", "1", "out.lmp", "one.lmp", "Four.LMP"},
         BANNER + "Error: -copy edits one demo, and 2 were given; nothing was opened\n"},
        {{"-append", "Four.LMP", "one.lmp", "v221.lmp"},
         BANNER + "Error: -append edits one demo, and 2 were given; nothing was opened\n"},
        {{"-json", "-view", "1", "one.lmp"},
         R"({"error":"-json reports on demos and does not go with -view; nothing was opened"})"
         "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        ScratchDir dir;
        writeFiles(dir, archive());
        const RunResult run = dir.run(c.arguments);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(1, run.exitStatus);
        expectFiles(dir, archive());
    }
}


// Threads that find no memory for their read buffers take no run down: the
// output is that of one thread, byte for byte, the text and the JSON. Where
// no thread finds any, each demo that opens is refused in its place with
// the reason, and the run goes on to the others; a run on one demo stops
// with the reason.
TEST(ArchiveRun, MemoryShortForTheReadBuffers) {
    if (const char* why = memoryShortUnavailable()) GTEST_SKIP() << why;
    if (!testLauncher().empty())
        GTEST_SKIP() << launcherSkipLine(currentTestName(), "the launcher's own allocator comes first");
    ScratchDir dir;
    writeArchive(dir);
    const auto before = dir.contents();
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-stats", "-lastuse"}, {"-json", "-scan"}}) {
        SCOPED_TRACE(options[0]);
        const RunResult one = dir.run(withNames(withNames({"-j", "1"}, options), ARCHIVE_NAMES));
        for (const char* threads : {"2", "8"}) {
            const RunResult run =
                runShortOfMemory(dir, "threads", withNames(withNames({"-j", threads}, options), ARCHIVE_NAMES));
            EXPECT_EQ(0, run.signal) << run.err;
            EXPECT_EQ(one.exitStatus, run.exitStatus) << "-j " << threads;
            EXPECT_EQ(one.out, run.out) << "-j " << threads;
        }
        // No thread has the memory: the same with any number of them.
        const RunResult none = runShortOfMemory(dir, "all", withNames(withNames({"-j", "1"}, options), ARCHIVE_NAMES));
        EXPECT_EQ(1, none.exitStatus);
        EXPECT_EQ(none.out,
                  runShortOfMemory(dir, "all", withNames(withNames({"-j", "4"}, options), ARCHIVE_NAMES)).out);
        if (options[0] == "-json") {
            EXPECT_NE(std::string::npos,
                      none.out.find(R"({"file":"Four.LMP","error":"not enough memory to read \"four.lmp\""})"))
                << none.out;
        } else {
            EXPECT_NE(std::string::npos, none.out.find("\n\nError: not enough memory to read \"four.lmp\"\n\n"))
                << none.out;
            const std::string last = "\nError: 7 of 7 demos refused\n";
            EXPECT_EQ(none.out.size() - last.size(), none.out.rfind(last)) << none.out;
        }
    }
    const RunResult alone = runShortOfMemory(dir, "all", {"-scan", "one.lmp"});
    EXPECT_EQ(1, alone.exitStatus);
    EXPECT_EQ(BANNER + "Error: not enough memory to go on; the run stopped\n", alone.out);
    EXPECT_EQ(before, dir.contents());
}
