// The text form end to end: every layout dumped and compiled back byte for
// byte, edits made in the text, texts that do not compile, and compile's
// target kept safe as every edit's is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <regex>
#include <thread>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/launcher.h"
#include "support/layout_fixtures.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {


// What -compile makes of `text`: the new demo, and the run's output.
struct Compiled {
    RunResult result;
    Bytes demo;
    std::vector<std::string> files;
};
Compiled compileOf(const std::string& text) {
    ScratchDir dir;
    dir.write("d.txt", textBytes(text));
    Compiled compiled;
    compiled.result = dir.run("-compile d.txt new.lmp");
    compiled.demo = dir.read("new.lmp");
    compiled.files = dir.files();
    return compiled;
}

// The lines of `text` that are gametic lines.
std::vector<std::string> gameticLines(const std::string& text) {
    std::vector<std::string> lines;
    static const std::regex gametic("^[0-9]+: .*");
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (std::regex_match(line, gametic)) lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A demo, and what compiling its dump must give back.
struct RoundTrip {
    std::string label;
    Bytes demo, compiled;
};

// Demos beyond the layout fixtures that the text must carry as they are,
// but for wrong stored figures, which it sets right.
std::vector<RoundTrip> otherDemos() {
    const Fixture v202 = layoutFixture("v202.lmp", Layout::V202, TEXT_FOOTER);
    // The end marker after player 1's command of gametic 2.
    const Bytes markerInside = v202.header + v202.gametics[0] + v202.gametics[1] +
                               Bytes(v202.gametics[2].begin(), v202.gametics[2].begin() + 4) + Bytes{END_MARKER} +
                               v202.footer;
    const Bytes classic = demoBytes(headerWith({0, 1}), {{1, 2, 3, 0}, {4, 5, 6, 1}, {7, 8, 9, 2}, {1, 1, 1, 0}});
    // Classic: three bytes left over before the last byte; and a command
    // that starts with 128 inside the stream, which the file size reads past.
    const Bytes leftOver = Bytes(classic.begin(), classic.end() - 1) + Bytes{9, 8, 7, END_MARKER};
    const Bytes inner128 = demoBytes(headerWith({0}), {{5, 0, 0, 0}, {128, 0, 0, 0}, {6, 0, 0, 0}});
    // A whole gametic's worth and one byte: the last byte ends a gametic.
    const Bytes lastInGametic = demoBytes(headerWith({0}), {{5, 0, 0, 0}}) + Bytes{1, 2, END_MARKER};
    DemoHeader none = headerWith({});
    const Bytes noPlayer = demoBytes(none, {{5, 0, 0, 0}, {6, 0, 0, 0}});
    // The action-bytes prefix with figures that are not what the demo holds.
    const Fixture actions = prefixedFixture("actions.lmp", actionBytesPrefix(2, 0, 0), Layout::V221, true, BLOCK_FOOTER);
    Bytes wrongFigures = wholeDemo(actions);
    wrongFigures[11] ^= 1;
    wrongFigures[15] = 9;
    return {{"marker inside a gametic", markerInside, markerInside},
            {"classic with bytes left over", leftOver, leftOver},
            {"classic with 128 at a command start", inner128, inner128},
            {"classic whose last byte ends a gametic", lastInGametic, lastInGametic},
            {"no player in game", noPlayer, noPlayer},
            {"the sample", sampleDemo(), sampleDemo()},
            {"prefix figures set right", wrongFigures, wholeDemo(actions)}};
}

}  // namespace

// Every layout, prefix and footer kind, and the odd cases, dumped and
// compiled back: the same file byte for byte. The dump's gametic lines are
// those of the demo compiled from it.
TEST(TextForm, RoundTripOfEveryLayout) {
    std::vector<RoundTrip> demos = otherDemos();
    for (const Fixture& f : fixtures()) demos.push_back({f.file, wholeDemo(f), wholeDemo(f)});
    for (const auto& [label, demo, expected] : demos) {
        SCOPED_TRACE(label);
        const std::string text = dumpOf(demo);
        Compiled compiled = compileOf(text);
        EXPECT_EQ(0, compiled.result.exitStatus) << compiled.result.out;
        EXPECT_EQ((std::vector<std::string>{"d.txt", "new.lmp"}), compiled.files);
        EXPECT_EQ(expected, compiled.demo);
        EXPECT_EQ(gameticLines(text), gameticLines(dumpOf(compiled.demo)));
        // Compile prints the banner, the new demo's report and "Done!".
        ScratchDir dir;
        dir.write("new.lmp", compiled.demo);
        EXPECT_EQ(dir.run("new.lmp").out + "Done!\n", compiled.result.out);
    }
}

// The dump of one fixture, line by line.
TEST(TextForm, DumpLines) {
    const Fixture f = prefixedFixture("actions.lmp", actionBytesPrefix(1, 0, 0), Layout::V221, true, ODD_FOOTER);
    const std::string text = dumpOf(wholeDemo(f));
    ScratchDir dir;
    dir.write("d.lmp", wholeDemo(f));
    std::string comments;
    const std::string report = dir.run("d.lmp").out.substr(std::string("TIKVOR v" TIKVOR_VERSION "\n\n").size());
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find('\n', at);
        comments += "# " + report.substr(at, end + 1 - at);
        at = end + 1;
    }
    std::string header;
    const Bytes bytes = wholeDemo(f);
    for (std::size_t i = 0; i < f.header.size(); ++i) {
        if (i % 32 == 0) header += i == 0 ? "header " : "\nheader ";
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        header += hex;
    }
    EXPECT_EQ("tikvor-demo 1\n" + comments + header +
                  "\nskill 3\nepisode 2\nmap 7\nrules 1\nrespawn 0\nfast 1\nnomonsters 0\nview 0\nplayers 1 0 1 0\n"
                  "# gametic: forward side turn buttons + action byte and its data, of each player in game\n"
                  "0: 10 0 1280 0x00 + 00 | 10 1 1280 0x01 + 02 80\n"
                  "1: 11 0 1280 0x81 + 04 80 | 11 1 1280 0x00 + 20 80 80\n"
                  "2: 12 0 1280 0x81 + 26 80 80 80 80 | 12 1 1280 0x00 + 80\n"
                  "3: 13 0 1280 0x00 + 00 | 13 -128 1280 0x00 + 02 80\n"
                  "end\n# Footer          : 4 bytes, not recognised\nfooter 0001ff80\n",
              text);
}

// One edit of each kind, made in the text as a user would: the demo that
// compiles from it holds exactly the bytes asked for.
TEST(TextForm, EditsInTheText) {
    const Fixture f = layoutFixture("v214.lmp", Layout::V214, BLOCK_FOOTER);
    const std::string text = dumpOf(wholeDemo(f));
    const std::string line1 = gameticLines(text)[1] + "\n";
    Fixture changed = f;
    changed.gametics[2][1] = 0xF6;  // side of player 1 in gametic 2: -10
    Bytes viewed = wholeDemo(f);
    viewed[f.viewOffset] = 2;
    const struct {
        const char* label;
        std::string text;
        Bytes demo;
    } cases[] = {
        {"a command changed", replaced(text, "2: 12 0 1280 0x81", "2: 12 -10 1280 0x81"), wholeDemo(changed)},
        {"a gametic line deleted", replaced(text, line1, ""), demoOf(f, {0, 2, 3})},
        {"a gametic line inserted, its number as it comes", replaced(text, "3: ", line1 + "3: "),
         demoOf(f, {0, 1, 2, 1, 3})},
        {"a field line changed", replaced(text, "view 0\n", "view 2\n"), viewed},
        {"values in hex, CR LF line ends, more blanks",
         std::regex_replace(replaced(text, "2: 12 0 1280 0x81", "2:\t0x0c  +0  0x0500  129 "), std::regex("\n"),
                            "\r\n"),
         wholeDemo(f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Compiled compiled = compileOf(c.text);
        EXPECT_EQ(0, compiled.result.exitStatus) << compiled.result.out;
        EXPECT_EQ(c.demo, compiled.demo);
    }
}

// Texts that do not compile: each refused with its line and what is wrong
// there, and nothing written.
TEST(TextForm, BadTextsRefused) {
    const Fixture actions = prefixedFixture("a.lmp", actionBytesPrefix(1, 0, 0), Layout::V202, true, {});
    const std::string classic = dumpOf(demoBytes(headerWith({0, 1}), {{1, 2, 3, 0}, {4, 5, 6, 1}}));
    const std::string footed = dumpOf(wholeDemo(layoutFixture("v202.lmp", Layout::V202, ODD_FOOTER)));
    const std::string withActions = dumpOf(wholeDemo(actions));
    // The classic dump: the form's line and 10 comment lines, the header on
    // line 12, the field lines 13 to 21, a comment, the gametic on line 23,
    // end on 24. The other two end on lines 35 and 32, their gametics from
    // line 29 and 28.
    const std::string gametic0 = "0: 1 2 3 0x00 | 4 5 6 0x01\n";
    // One player in game, its gametic on line 23; the V202 dump with player
    // 1 alone and no gametic lines.
    const std::string onePlayer = dumpOf(demoBytes(headerWith({0}), {{1, 2, 3, 0}}));
    const std::string footedAlone = std::regex_replace(replaced(footed, "players 1 0 1 0", "players 1 0 0 0"),
                                                       std::regex("\n[0-9]+: [^\n]*"), "");
    const struct {
        const char* label;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"not the form", replaced(classic, "tikvor-demo 1", "lmp-text 1"),
         "line 1: the text must begin with \"tikvor-demo 1\""},
        {"another version", replaced(classic, "tikvor-demo 1", "tikvor-demo 2"),
         "line 1: version \"2\" of the text form is not known; this tool reads version 1"},
        {"an unknown word", replaced(classic, "skill 2", "skil 2"), "line 13: unknown word \"skil\""},
        {"a missing value", replaced(classic, "skill 2", "skill"), "line 13: skill needs a value, 0 to 255"},
        {"a missing presence byte", replaced(classic, "players 1 1 0 0", "players 1 1 0"),
         "line 21: players needs 4 values, 0 to 255"},
        {"an extra value", replaced(classic, "skill 2", "skill 2 4"), "line 13: extra field \"4\" after skill"},
        {"a value out of range", replaced(classic, "map 1", "map 256"), "line 15: map 256 is out of its range, 0 to 255"},
        {"a field given twice", replaced(classic, "map 1", "map 1\nskill 2"),
         "line 16: skill is given twice (first on line 13)"},
        {"odd hex digits", replaced(classic, "header 6d", "header 6d0"), "line 12: odd hex digits in \"6d0020101000000000001010000\""},
        {"not hex", replaced(classic, "header 6d", "header 6g"), "line 12: \"6g020101000000000001010000\" is not hex digits"},
        {"a header too short", replaced(classic, "0001010000\n", "00010100\n"),
         "line 12: the header holds 12 bytes; the layout its first bytes give takes 13"},
        {"a version below 1.4", replaced(classic, "header 6d", "header 67"),
         "line 12: the header's version byte is 103; versions below 1.4 are not supported"},
        {"a command too few", replaced(classic, gametic0, "0: 1 2 3 0x00\n"),
         "line 23: the gametic holds 1 command; 2 players are in game"},
        {"a command too many", replaced(classic, gametic0, "0: 1 2 3 0x00 | 4 5 6 0x01 | 1 1 1 0x00\n"),
         "line 23: the gametic holds 3 commands; 2 players are in game"},
        {"a missing field", replaced(classic, gametic0, "0: 1 2 0x00 | 4 5 6 0x01\n"),
         "line 23: command 1: buttons is missing"},
        {"an extra field", replaced(classic, gametic0, "0: 1 2 3 0x00 7 | 4 5 6 0x01\n"),
         "line 23: command 1: extra field \"7\""},
        {"forward out of range", replaced(classic, gametic0, "0: 1 2 3 0x00 | 128 5 6 0x01\n"),
         "line 23: command 2: forward 128 is out of its range, -128 to 127"},
        {"not a number", replaced(classic, gametic0, "0: 1 2 x 0x00 | 4 5 6 0x01\n"),
         "line 23: command 1: turn \"x\" is not a number"},
        {"an action byte where there is none", replaced(classic, gametic0, "0: 1 2 3 0x00 + 00 | 4 5 6 0x01\n"),
         "line 23: command 1: the commands of this demo carry no action byte"},
        {"no action byte", replaced(withActions, "0: 10 0 5 0x00 + 00", "0: 10 0 5 0x00"),
         "line 28: command 1: each command of this demo carries an action byte, after \" + \""},
        {"an action byte's data missing", replaced(withActions, "+ 20 80 80", "+ 20 80"),
         "line 29: command 2: action byte 32 takes 2 data bytes, 1 given"},
        {"a command starting with the end marker", replaced(footed, "1: 11 0 5", "1: -128 0 5"),
         "line 30: command 1: forward -128 starts the command with 128, which ends this layout's commands: only the "
         "end line writes it"},
        {"partial bytes of a whole gametic", replaced(classic, "end\n", "partial 0102030405060708\nend\n"),
         "line 24: the partial bytes run to 8, a whole gametic of 8 bytes or more; write it as a gametic line"},
        {"partial bytes that are no whole command", replaced(footed, "end\n", "partial 0102\nend\n"),
         "line 33: the partial bytes end inside a command"},
        {"a gametic after the partial bytes", replaced(classic, "end\n", "partial 01\n" + gametic0 + "end\n"),
         "line 25: a gametic line after a partial line; the order is header, field lines, gametics, partial, end, "
         "footer"},
        {"no end", replaced(classic, "end\n", ""), "line 23: the text ends with no end line"},
        {"a line after the end", classic + "skill 1\n", "line 25: a field line after the end line; only footer lines may follow it"},
        {"anything after the footer", footed + "end\n", "line 36: a second end line"},
        {"a line after the footer", footed + gametic0, "line 36: a gametic line after the footer"},
        {"a footer in a classic demo of a version of no row", replaced(classic, "header 6d", "header 70") + "footer 00\n",
         "line 25: a demo of the classic layout with this version has no footer: its last byte is the end marker"},
        {"a field line before the header", replaced(classic, "header", "skill 1\nheader"),
         "line 12: a field line before the header; the header lines come first"},
        // Control bytes in a line are shown as escapes, the reason after them.
        {"a NUL after a value", replaced(classic, "skill 2", std::string("skill 2\0", 8)),
         "line 13: skill \"2\\x00\" is not a number"},
        {"a NUL before a word", replaced(classic, "skill 2", std::string("\0skill 2", 8)),
         "line 13: unknown word \"\\x00skill\""},
        {"control bytes in a command", replaced(classic, gametic0, "0: 1 2 3 0x00\x1b[2J\r | 4 5 6 0x01\n"),
         "line 23: command 1: buttons \"0x00\\x1b[2J\\x0d\" is not a number"},
        // One of a thing is singular.
        {"a command too many, one player", replaced(onePlayer, "0: 1 2 3 0x00\n", "0: 1 2 3 0x00 | 4 5 6 0x01\n"),
         "line 23: the gametic holds 2 commands; 1 player is in game"},
        {"a header of one byte", replaced(classic, "header 6d020101000000000001010000", "header 6d"),
         "line 12: the header holds 1 byte; the layout its first bytes give takes 13"},
        {"an action byte's one data byte missing", replaced(withActions, "+ 02 80", "+ 02"),
         "line 28: command 2: action byte 2 takes 1 data byte, 0 given"},
        {"partial bytes of a whole command, one player", replaced(footedAlone, "end\n", "partial 01020304\nend\n"),
         "line 29: the partial bytes hold 1 whole command, a gametic of the players in game; write it as a gametic "
         "line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Compiled compiled = compileOf(c.text);
        EXPECT_EQ(1, compiled.result.exitStatus);
        EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: " + c.refusal + "\n", compiled.result.out);
        EXPECT_EQ((std::vector<std::string>{"d.txt"}), compiled.files);
    }
}

// A text saved with a UTF-8 byte order mark before its first line, as some
// editors save one, compiles as the text without it; only that one is
// skipped.
TEST(TextForm, ByteOrderMarkSkipped) {
    const Bytes demo = sampleDemo();
    const std::string text = dumpOf(demo);
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* label;
        std::string text;
        int exitStatus;
        std::string output;
    } cases[] = {
        {"before the form's line", mark + text, 0, ""},
        {"before a comment line", mark + "# saved on Windows\r\n" + text, 0, ""},
        {"twice", mark + mark + text, 1, "Error: line 1: the text must begin with \"tikvor-demo 1\"\n"},
        {"before a later line", replaced(text, "skill ", mark + "skill "),
         1, "Error: line 13: unknown word \"" + mark + "skill\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Compiled compiled = compileOf(c.text);
        EXPECT_EQ(c.exitStatus, compiled.result.exitStatus) << compiled.result.out;
        if (c.exitStatus == 0) {
            EXPECT_EQ(demo, compiled.demo);
        } else {
            EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\n" + c.output, compiled.result.out);
            EXPECT_EQ((std::vector<std::string>{"d.txt"}), compiled.files);
        }
    }
}

// A 1.9 demo with a footer is read up to its first command that starts with
// 128: a text that would make it read otherwise is refused.
TEST(TextForm, FooterOfAClassicHeader) {
    const Fixture f = footerClassicFixture("d.lmp", TEXT_FOOTER);
    const std::string text = dumpOf(wholeDemo(f));
    const struct {
        const char* label;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"a command that starts with 128", replaced(text, "1: 11 0 5", "1: -128 0 5"),
         "line 34: a footer, but line 27 holds a command that starts with 128 or partial bytes that are no whole "
         "commands: with a footer, a demo of versions 1.4 to 1.10 is read up to its first command that starts with "
         "128"},
        {"a footer that ends in 128", text + "footer 80\n",
         "line 36: the footer's last byte is 128: a demo of versions 1.4 to 1.10 whose last byte is 128 has no "
         "footer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Compiled compiled = compileOf(c.text);
        EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: " + c.refusal + "\n", compiled.result.out);
        EXPECT_EQ((std::vector<std::string>{"d.txt"}), compiled.files);
    }
    // Without its footer, the same command is a command of a demo read by
    // its file size.
    std::string unfooted = replaced(text, "1: 11 0 5", "1: -128 0 5");
    unfooted = unfooted.substr(0, unfooted.find("end\n") + 4);
    Compiled compiled = compileOf(unfooted);
    EXPECT_EQ(0, compiled.result.exitStatus) << compiled.result.out;
    Fixture marked = f;
    marked.gametics[1][0] = END_MARKER;
    marked.footer.clear();
    EXPECT_EQ(wholeDemo(marked), compiled.demo);
}

TEST(TextForm, DumpRefusals) {
    ScratchDir dir;
    dir.write("bad.lmp", Bytes{109, 1, 2});
    dir.write("d.lmp", sampleDemo());
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"-dump bad.lmp", "Error: last byte not 128 (=2). Invalid LMP\n"},
        {"-dump missing.lmp", "Error: cannot open file \"missing.lmp\"\n"},
        {"-dump -scan d.lmp", "Error: -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n"},
        {"-scan -dump d.lmp", "Error: -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n"},
        {"-dump", "Error: -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        RunResult result = dir.run(c.arguments);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.error, result.err);
    }
    RunResult result = dir.run("-compile d.lmp");
    EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: -compile goes with no other option: tikvor -compile <text> <new.lmp>\n",
              result.out);
    result = dir.run("-compile d.lmp d.lmp");
    EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: \"d.lmp\" is the text itself; compile into another file\n", result.out);
    EXPECT_EQ((std::vector<std::string>{"bad.lmp", "d.lmp"}), dir.files());
}

// Compile writes its demo as every edit does: over an existing demo (its
// permission bits kept), never over a read-only or locked one, and nothing
// left when interrupted.
TEST(TextForm, CompileTargets) {
    const Bytes demo = sampleDemo();
    const std::string text = dumpOf(demo);
    const Bytes old = demoBytes(headerWith({0}), {{1, 0, 0, 0}});
    {
        ScratchDir dir;
        dir.write("d.txt", textBytes(text));
        dir.write("new.lmp", old);
        chmod(dir.path("new.lmp").c_str(), 0640);
        EXPECT_EQ(0, dir.run("-compile d.txt new.lmp").exitStatus);
        EXPECT_EQ(demo, dir.read("new.lmp"));
        struct stat info {};
        stat(dir.path("new.lmp").c_str(), &info);
        if (!runsWindowsBuild()) {
            EXPECT_EQ(0640u, info.st_mode & 07777);
        }
    }
    if (!skipRowUnderLauncher("read-only target", "wine has no unprivileged user and no permission bits")) {
        ScratchDir dir;
        dir.write("d.txt", textBytes(text));
        dir.write("new.lmp", old);
        chmod(dir.path("new.lmp").c_str(), 0444);
        RunResult result = runUnprivileged(dir, "-compile d.txt new.lmp");
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: can't open \"new.lmp\" for writing (Permission denied); no demo was written\n",
                  result.out);
        expectFiles(dir, {{"d.txt", textBytes(text)}, {"new.lmp", old}});
    }
    if (!skipRowUnderLauncher("locked target", "a lock of the test process is no named mutex of Windows")) {
        ScratchDir dir;
        dir.write("d.txt", textBytes(text));
        dir.write("new.lmp", old);
        const int held = open(dir.path("new.lmp").c_str(), O_RDONLY);
        ASSERT_EQ(0, flock(held, LOCK_EX));
        RunResult result = dir.run("-compile d.txt new.lmp");
        close(held);
        EXPECT_EQ(1, result.exitStatus);
        EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: \"new.lmp\" is being edited by another run; no demo was written\n",
                  result.out);
        expectFiles(dir, {{"d.txt", textBytes(text)}, {"new.lmp", old}});
    }
}

// Ctrl-C while compile waits for more text: the temporary demo is removed
// and the target is as it was.
TEST(TextForm, CompileInterrupted) {
    SKIP_UNDER_LAUNCHER("wine passes no Ctrl-C to a read that waits on a pipe");
    const std::string text = dumpOf(sampleDemo());
    const Bytes old = demoBytes(headerWith({0}), {{1, 0, 0, 0}});
    ScratchDir dir;
    dir.write("new.lmp", old);
    ASSERT_EQ(0, mkfifo(dir.path("text").c_str(), 0600));
    StartedRun run = dir.start("-compile text new.lmp");
    const int pipe = open(dir.path("text").c_str(), O_WRONLY);  // waits for the run to open it
    ASSERT_GE(pipe, 0);
    const std::string part = text.substr(0, text.size() / 2);
    ASSERT_EQ(static_cast<ssize_t>(part.size()), write(pipe, part.data(), part.size()));
    // The temporary demo stands once the run reads the text.
    for (int wait = 0; wait < 500 && dir.files().size() < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(3u, dir.files().size());
    kill(run.pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close(pipe);
    RunResult result = finish(run);
    EXPECT_EQ(128 + SIGINT, result.exitStatus) << result.out;
    EXPECT_EQ("TIKVOR v" TIKVOR_VERSION "\n\nError: interrupted by SIGINT; no demo was written\n", result.out);
    EXPECT_EQ((std::vector<std::string>{"new.lmp", "text"}), dir.files());
    EXPECT_EQ(old, dir.read("new.lmp"));
}
