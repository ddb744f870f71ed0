// The edits end to end: the real program on demos built here, its output
// after the announcements, its exit status and every file it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include "demo/block_reader.h"
#include "edit_run.h"
#include "support/demo_builder.h"
#include "support/golden.h"
#include "support/launcher.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

using tikvor::test::operator+;

std::vector<TicCommand> operator+(std::vector<TicCommand> a, const std::vector<TicCommand>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One-player gametics with forward 1, 2, ... and the buttons given.
std::vector<TicCommand> withButtons(std::initializer_list<std::uint8_t> buttons) {
    std::vector<TicCommand> commands;
    std::uint8_t forward = 1;
    for (std::uint8_t b : buttons) commands.push_back({forward++, 0, 0, b});
    return commands;
}

Bytes one(std::vector<TicCommand> commands) { return demoBytes(onePlayerHeader(), commands); }

DemoHeader twoPlayers(std::uint8_t view) {
    DemoHeader header = twoPlayerHeader();
    header.viewPlayer = view;
    return header;
}

// Two players, four gametics.
std::vector<TicCommand> twoPlayerCommands() {
    std::vector<TicCommand> commands;
    for (std::uint8_t t = 0; t < 4; ++t) {
        commands.push_back({static_cast<std::uint8_t>(t + 1), 0x10, 0, 0});
        commands.push_back({0, static_cast<std::uint8_t>(0xF0 - t), 3, BTN_FIRE});
    }
    return commands;
}

std::vector<TicCommand> twoPlayerGametics(std::size_t first, std::size_t last) {
    std::vector<TicCommand> all = twoPlayerCommands();
    return std::vector<TicCommand>(all.begin() + 2 * first, all.begin() + 2 * (last + 1));
}

const Bytes ONE = one(numbered(1, 10));
const Bytes TWO = demoBytes(twoPlayers(0), twoPlayerCommands());
const Bytes X = one(numbered(21, 23));
const Bytes EMPTY = one({});
// An end marker at a command start before the end of the file.
const Bytes MARKER = demoBytesWithoutEnd(onePlayerHeader(), numbered(31, 32)) + Bytes{128, 1, 2, 3, 33, 0, 0, 0, 128};
// Two whole gametics of two players, then a gametic cut short by the marker.
const Bytes SHORT_LAST = demoBytesWithoutEnd(twoPlayerHeader(), twoPlayerGametics(0, 1)) + Bytes{9, 9, 9, 9, 128};
// Its last byte is 128, but no command start holds it: its last command is
// cut short.
const Bytes DAMAGED = demoBytesWithoutEnd(onePlayerHeader(), numbered(1, 3)) + Bytes{5, 6, 128};
// The same damage after 1.2 MB of commands: the edits have written blocks
// of the new demo before they find it.
const Bytes LONG_DAMAGED =
    demoBytesWithoutEnd(onePlayerHeader(), std::vector<TicCommand>(300000, TicCommand{1, 2, 3, 0})) +
    Bytes{5, 6, 128};
const char* const CUT_SHORT = "Error: the last command of \"bad.lmp\" is cut short before the end byte 128; ";

Bytes withView(Bytes demo, std::uint8_t view) {
    demo[VIEW_PLAYER_OFFSET] = view;
    return demo;
}

struct EditCase {
    const char* label;
    Files before;
    const char* arguments;
    int exitStatus;
    std::string output;  // after the announcements
    Files after;         // every file left in the directory
};

void runCases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ": tikvor " + c.arguments);
        ScratchDir dir;
        writeFiles(dir, c.before);
        RunResult result = dir.run(c.arguments);
        EXPECT_EQ(c.exitStatus, result.exitStatus) << result.out;
        EXPECT_EQ(c.output, editOutput(result.out));
        expectFiles(dir, c.after);
    }
}

const std::string DONE = "Done!\n";

}  // namespace

TEST(CopyRange, WritesTheHeaderAndTheGameticsAsked) {
    const Bytes part = one(numbered(3, 5));
    runCases({
        {"middle", {{"one.lmp", ONE}}, "-copy 2 4 out.lmp one.lmp", 0, DONE,
         {{"one.lmp", ONE}, {"out.lmp", part}}},
        {"whole demo", {{"one.lmp", ONE}}, "-copy 0 9 out.lmp one.lmp", 0, DONE,
         {{"one.lmp", ONE}, {"out.lmp", ONE}}},
        {"one gametic", {{"one.lmp", ONE}}, "-copy 4 4 out.lmp one.lmp", 0, DONE,
         {{"one.lmp", ONE}, {"out.lmp", one(numbered(5, 5))}}},
        {"reversed range refused, an existing output kept", {{"one.lmp", ONE}, {"out.lmp", TWO}},
         "-copy 7 3 out.lmp one.lmp", 1, "Error: cannot copy gametics 7 - 3, X must not be greater than Y\n",
         {{"one.lmp", ONE}, {"out.lmp", TWO}}},
        {"existing output replaced", {{"one.lmp", ONE}, {"out.lmp", ONE + ONE}}, "-copy 2 4 out.lmp one.lmp", 0,
         DONE, {{"one.lmp", ONE}, {"out.lmp", part}}},
        {"damaged demo, whole gametics", {{"bad.lmp", DAMAGED}}, "-copy 0 2 out.lmp bad.lmp", 0, DONE,
         {{"bad.lmp", DAMAGED}, {"out.lmp", one(numbered(1, 3))}}},
        {"view patches the source after the copy", {{"two.lmp", TWO}}, "-view 2 -copy 1 2 part.lmp two.lmp", 0,
         DONE + "Changed view to Player 2's\n",
         {{"two.lmp", withView(TWO, 1)}, {"part.lmp", demoBytes(twoPlayers(0), twoPlayerGametics(1, 2))}}},
    });
}

TEST(CopyRange, RefusesToWriteOverTheDemoItself) {
    runCases({
        {"same name", {{"one.lmp", ONE}}, "-copy 0 1 one.lmp one.lmp", 1,
         "Error: \"one.lmp\" is the LMP itself; copy into another file\n", {{"one.lmp", ONE}}},
        {"same file by another path", {{"one.lmp", ONE}}, "-copy 0 1 ./one.lmp one.lmp", 1,
         "Error: \"./one.lmp\" is the LMP itself; copy into another file\n", {{"one.lmp", ONE}}},
    });
    // A hard link is the same file under another name.
    ScratchDir dir;
    dir.write("one.lmp", ONE);
    ASSERT_EQ(0, link(dir.path("one.lmp").c_str(), dir.path("twin.lmp").c_str()));
    RunResult result = dir.run("-copy 0 1 twin.lmp one.lmp");
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("Error: \"twin.lmp\" is the LMP itself; copy into another file\n", editOutput(result.out));
    expectFiles(dir, {{"one.lmp", ONE}, {"twin.lmp", ONE}});
}

// An output that cannot be opened or created is refused with the reason.
TEST(CopyRange, RefusesAnOutputItCannotWriteWithTheReason) {
    runCases({
        {"in a directory that is not there", {{"one.lmp", ONE}}, "-copy 0 1 nodir/out.lmp one.lmp", 1,
         "Error: can't open \"nodir/out.lmp\" for writing (No such file or directory); no copy was made\n",
         {{"one.lmp", ONE}}},
    });
    if (skipRowUnderLauncher("a directory", "Windows opens no directory for writing and says \"Permission denied\""))
        return;
    runCases({
        {"a directory", {{"one.lmp", ONE}}, "-copy 0 1 . one.lmp", 1,
         "Error: can't open \".\" for writing (Is a directory); no copy was made\n", {{"one.lmp", ONE}}},
    });
}

// Windows file names ignore case, so ONE.LMP is the demo one.lmp itself
// there. On Linux a hard link gives ONE.LMP that meaning, and both builds are
// held to the same refusal.
TEST(CopyRange, RefusesTheDemoUnderItsNameInOtherCase) {
    ScratchDir dir;
    dir.write("one.lmp", ONE);
    Files after{{"one.lmp", ONE}};
    if (!runsWindowsBuild()) {
        ASSERT_EQ(0, link(dir.path("one.lmp").c_str(), dir.path("ONE.LMP").c_str()));
        after["ONE.LMP"] = ONE;
    }
    RunResult result = dir.run("-copy 0 1 ONE.LMP one.lmp");
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_EQ("Error: \"one.lmp\" is the LMP itself; copy into another file\n", editOutput(result.out));
    expectFiles(dir, after);
}

TEST(AppendDemo, ExtendsTheDemoWithTheCommandsOfTheSecond) {
    const Bytes tiny{1, 2, 3};
    runCases({
        {"one player each", {{"one.lmp", ONE}, {"x.lmp", X}}, "-append x.lmp one.lmp", 0, DONE,
         {{"one.lmp", one(numbered(1, 10) + numbered(21, 23))}, {"x.lmp", X}}},
        {"second demo without gametics", {{"one.lmp", ONE}, {"e.lmp", EMPTY}}, "-append e.lmp one.lmp", 0, DONE,
         {{"one.lmp", ONE}, {"e.lmp", EMPTY}}},
        {"marker before the end of the second: data", {{"one.lmp", ONE}, {"m.lmp", MARKER}}, "-append m.lmp one.lmp",
         0, DONE,
         {{"one.lmp", one(numbered(1, 10) + numbered(31, 32) + std::vector<TicCommand>{{128, 1, 2, 3}, {33, 0, 0, 0}})},
          {"m.lmp", MARKER}}},
        {"short last gametic of the second", {{"one.lmp", ONE}, {"s.lmp", SHORT_LAST}}, "-append s.lmp one.lmp",
         0, DONE,
         {{"one.lmp", one(numbered(1, 10) + twoPlayerGametics(0, 1) + std::vector<TicCommand>{{9, 9, 9, 9}})},
          {"s.lmp", SHORT_LAST}}},
        {"other players, 4 bytes at a time", {{"one.lmp", ONE}, {"two.lmp", TWO}}, "-append two.lmp one.lmp", 0,
         DONE, {{"one.lmp", one(numbered(1, 10) + twoPlayerCommands())}, {"two.lmp", TWO}}},
        {"the demo to itself doubles it", {{"one.lmp", ONE}}, "-append one.lmp one.lmp", 0, DONE,
         {{"one.lmp", one(numbered(1, 10) + numbered(1, 10))}}},
        {"with a view", {{"two.lmp", TWO}, {"x.lmp", X}}, "-view 2 -append x.lmp two.lmp", 0,
         DONE + "Changed view to Player 2's\n",
         {{"two.lmp", demoBytes(twoPlayers(1), twoPlayerCommands() + numbered(21, 23))}, {"x.lmp", X}}},
        {"damaged second demo", {{"one.lmp", ONE}, {"bad.lmp", DAMAGED}}, "-view 1 -append bad.lmp one.lmp", 1,
         "Error: the last command of \"bad.lmp\" is cut short before the end byte 128; "
         "nothing was appended\n",
         {{"one.lmp", ONE}, {"bad.lmp", DAMAGED}}},
        {"long damaged second demo", {{"one.lmp", ONE}, {"bad.lmp", LONG_DAMAGED}}, "-append bad.lmp one.lmp", 1,
         CUT_SHORT + std::string("nothing was appended\n"), {{"one.lmp", ONE}, {"bad.lmp", LONG_DAMAGED}}},
        // The second demo's commands would follow out of step.
        {"damaged demo appended to", {{"one.lmp", ONE}, {"bad.lmp", DAMAGED}}, "-append one.lmp bad.lmp", 1,
         CUT_SHORT + std::string("the LMP is unchanged\n"), {{"one.lmp", ONE}, {"bad.lmp", DAMAGED}}},
        {"second file shorter than a header", {{"one.lmp", ONE}, {"tiny.lmp", tiny}}, "-append tiny.lmp one.lmp",
         1,
         "Error: no command in \"tiny.lmp\" starts with the end marker 128 before the end of the file; "
         "nothing was appended\n",
         {{"one.lmp", ONE}, {"tiny.lmp", tiny}}},
        {"second demo missing", {{"one.lmp", ONE}}, "-append Nothere.lmp one.lmp", 1,
         "Error: can't open \"nothere.lmp\" (No such file or directory); nothing was appended\n", {{"one.lmp", ONE}}},
        {"second file a device that never ends", {{"one.lmp", ONE}}, "-append /dev/zero one.lmp", 1,
         "Error: can't open \"/dev/zero\" (not a regular file); nothing was appended\n", {{"one.lmp", ONE}}},
    });
}

TEST(CutRange, RemovesTheGameticsAsked) {
    runCases({
        {"middle", {{"one.lmp", ONE}}, "-cut 3 5 one.lmp", 0, DONE,
         {{"one.lmp", one(numbered(1, 3) + numbered(7, 10))}}},
        {"from the start", {{"one.lmp", ONE}}, "-cut 0 2 one.lmp", 0, DONE, {{"one.lmp", one(numbered(4, 10))}}},
        {"to the end", {{"one.lmp", ONE}}, "-cut 7 9 one.lmp", 0, DONE, {{"one.lmp", one(numbered(1, 7))}}},
        {"everything", {{"one.lmp", ONE}}, "-cut 0 9 one.lmp", 0, DONE, {{"one.lmp", EMPTY}}},
        {"one gametic", {{"one.lmp", ONE}}, "-cut 4 4 one.lmp", 0, DONE,
         {{"one.lmp", one(numbered(1, 4) + numbered(6, 10))}}},
        {"short last gametic copied as it stands", {{"s.lmp", SHORT_LAST}}, "-cut 0 0 s.lmp", 0, DONE,
         {{"s.lmp", demoBytesWithoutEnd(twoPlayerHeader(), twoPlayerGametics(1, 1)) + Bytes{9, 9, 9, 9, 128}}}},
        {"a user's tikvor.tmp is left alone", {{"one.lmp", ONE}, {"tikvor.tmp", X}}, "-cut 0 0 one.lmp", 0,
         DONE, {{"one.lmp", one(numbered(2, 10))}, {"tikvor.tmp", X}}},
        {"with a view", {{"two.lmp", TWO}}, "-view 2 -cut 0 0 two.lmp", 0, DONE + "Changed view to Player 2's\n",
         {{"two.lmp", demoBytes(twoPlayers(1), twoPlayerGametics(1, 3))}}},
        {"with view 0: no change", {{"two.lmp", TWO}}, "-view 65536 -cut 0 0 two.lmp", 0, DONE,
         {{"two.lmp", demoBytes(twoPlayers(0), twoPlayerGametics(1, 3))}}},
        {"damaged demo", {{"bad.lmp", DAMAGED}}, "-cut 0 0 bad.lmp", 1,
         "Error: the last command of \"bad.lmp\" is cut short before the end byte 128; "
         "the LMP is unchanged\n",
         {{"bad.lmp", DAMAGED}}},
        {"long damaged demo", {{"bad.lmp", LONG_DAMAGED}}, "-cut 0 0 bad.lmp", 1,
         CUT_SHORT + std::string("the LMP is unchanged\n"), {{"bad.lmp", LONG_DAMAGED}}},
        {"a demo named tikvor.tmp", {{"tikvor.tmp", ONE}}, "-cut 0 0 tikvor.tmp", 0, DONE,
         {{"tikvor.tmp", one(numbered(2, 10))}}},
    });
}

TEST(RemovePauses, DropsEveryPausedStretch) {
    const Bytes plain = one(withButtons({0, BTN_FIRE, BTN_SPECIAL | 3, BTN_SPECIAL | SPECIAL_SAVE | 0x08, 0}));
    const std::vector<TicCommand> resumed{{6, 0, 0, 0x7C}, {7, 0, 0, 0}, {8, 0, 0, 0}};
    // Two players: both pause in gametic 1; in gametic 3 only the second
    // player's command ends the pause.
    const std::vector<TicCommand> twoPause{
        {1, 1, 1, 0}, {2, 2, 2, 0},  {3, 3, 3, 0x81}, {4, 4, 4, 0x81}, {5, 5, 5, 0},
        {6, 6, 6, 0}, {7, 8, 9, 0x43}, {7, 8, 9, 0xC1}, {9, 9, 9, 0}, {9, 9, 9, 0},
    };
    const std::vector<TicCommand> twoResumed{
        {1, 1, 1, 0}, {2, 2, 2, 0}, {7, 8, 9, 0x43}, {7, 8, 9, 0x40}, {9, 9, 9, 0}, {9, 9, 9, 0},
    };
    runCases({
        {"no pause: unchanged", {{"p.lmp", plain}}, "-unpause p.lmp", 0, DONE, {{"p.lmp", plain}}},
        {"paused in 2, resumed in 5", {{"p.lmp", one(withButtons({0, 0, 0x81, 0, 0, 0xFD, 0, 0}))}},
         "-unpause p.lmp", 0, DONE, {{"p.lmp", one(numbered(1, 2) + resumed)}}},
        {"resume event 0x81 becomes 0", {{"p.lmp", one(withButtons({0x81, 0x81, 0}))}}, "-unpause p.lmp", 0, DONE,
         {{"p.lmp", one({{2, 0, 0, 0}, {3, 0, 0, 0}})}}},
        {"never resumed", {{"p.lmp", one(withButtons({0, 0x81, 0, 0}))}}, "-unpause p.lmp", 0, DONE,
         {{"p.lmp", one(numbered(1, 1))}}},
        {"a new pause right after the resume", {{"p.lmp", one(withButtons({0x81, 0, 0x81, 0x81, 0, 0}))}},
         "-unpause p.lmp", 0, DONE, {{"p.lmp", one({{3, 0, 0, 0}})}}},
        {"two players", {{"p.lmp", demoBytes(twoPlayerHeader(), twoPause)}}, "-unpause p.lmp", 0, DONE,
         {{"p.lmp", demoBytes(twoPlayerHeader(), twoResumed)}}},
        {"short last gametic not written", {{"s.lmp", SHORT_LAST}}, "-unpause s.lmp", 0, DONE,
         {{"s.lmp", demoBytes(twoPlayerHeader(), twoPlayerGametics(0, 1))}}},
        {"with a view", {{"two.lmp", TWO}}, "-unpause -view 2 two.lmp", 0, DONE + "Changed view to Player 2's\n",
         {{"two.lmp", withView(TWO, 1)}}},
        {"damaged demo", {{"bad.lmp", DAMAGED}}, "-unpause bad.lmp", 1,
         "Error: the last command of \"bad.lmp\" is cut short before the end byte 128; "
         "the LMP is unchanged\n",
         {{"bad.lmp", DAMAGED}}},
        {"long damaged demo", {{"bad.lmp", LONG_DAMAGED}}, "-unpause bad.lmp", 1,
         CUT_SHORT + std::string("the LMP is unchanged\n"), {{"bad.lmp", LONG_DAMAGED}}},
    });
}

// A classic demo whose last byte is 128 is as long as its file size says,
// a command that starts with 128 before that byte included (the scan reports
// it as an early end): every edit takes all of its gametics, that command as
// data where it stands.
TEST(EarlyEndMarker, EveryEditTakesTheGameticsTheFileSizeCounts) {
    auto withMarkerAt = [](std::vector<TicCommand> commands, std::size_t at) {
        commands[at].forward = END_MARKER;
        return commands;
    };
    const std::vector<TicCommand> twenty = withMarkerAt(numbered(1, 20), 10);
    auto without = [&](std::size_t from, std::size_t to) {
        std::vector<TicCommand> kept(twenty.begin(), twenty.begin() + static_cast<long>(from));
        kept.insert(kept.end(), twenty.begin() + static_cast<long>(to) + 1, twenty.end());
        return one(kept);
    };
    const Bytes EARLY = one(twenty);
    const Bytes FOOTER{'E', 'n', 'g', 'i', 'n', 'e', '\n', '-', 'x', '\n'};
    const Bytes WITH_FOOTER = ONE + FOOTER;
    // Paused in gametic 12, after the early marker, and resumed in 14.
    std::vector<TicCommand> paused = twenty;
    paused[12].buttons = 0x81;
    paused[14].buttons = 0x81;
    std::vector<TicCommand> resumed(twenty.begin(), twenty.begin() + 12);
    resumed.push_back({15, 0, 0, 0});
    resumed.insert(resumed.end(), twenty.begin() + 15, twenty.end());
    // Two players, the marker in the second player's command of gametic 2.
    const std::vector<TicCommand> twoCommands = withMarkerAt(numbered(1, 8), 5);
    const Bytes TWO_EARLY = demoBytes(twoPlayerHeader(), twoCommands);
    // Not whole commands before the last byte: no command starts with it.
    const Bytes UNEVEN = demoBytesWithoutEnd(onePlayerHeader(), twenty) + Bytes{5, 6, 128};
    runCases({
        {"cut before the marker", {{"e.lmp", EARLY}}, "-cut 5 5 e.lmp", 0, DONE, {{"e.lmp", without(5, 5)}}},
        {"cut after the marker", {{"e.lmp", EARLY}}, "-cut 15 15 e.lmp", 0, DONE, {{"e.lmp", without(15, 15)}}},
        {"cut of the marker's gametic", {{"e.lmp", EARLY}}, "-cut 9 10 e.lmp", 0, DONE, {{"e.lmp", without(9, 10)}}},
        {"unpause without a pause", {{"e.lmp", EARLY}}, "-unpause e.lmp", 0, DONE, {{"e.lmp", EARLY}}},
        {"unpause after the marker", {{"p.lmp", one(paused)}}, "-unpause p.lmp", 0, DONE, {{"p.lmp", one(resumed)}}},
        {"unpause, two players", {{"t.lmp", TWO_EARLY}}, "-unpause t.lmp", 0, DONE, {{"t.lmp", TWO_EARLY}}},
        {"cut, two players", {{"t.lmp", TWO_EARLY}}, "-cut 0 0 t.lmp", 0, DONE,
         {{"t.lmp",
           demoBytes(twoPlayerHeader(), std::vector<TicCommand>(twoCommands.begin() + 2, twoCommands.end()))}}},
        {"copy of it all", {{"e.lmp", EARLY}}, "-copy 0 19 out.lmp e.lmp", 0, DONE,
         {{"e.lmp", EARLY}, {"out.lmp", EARLY}}},
        {"append of it", {{"one.lmp", ONE}, {"e.lmp", EARLY}}, "-append e.lmp one.lmp", 0, DONE,
         {{"one.lmp", one(numbered(1, 10) + twenty)}, {"e.lmp", EARLY}}},
        {"append to it", {{"one.lmp", ONE}, {"e.lmp", EARLY}}, "-append one.lmp e.lmp", 0, DONE,
         {{"one.lmp", ONE}, {"e.lmp", one(twenty + numbered(1, 10))}}},
        // A demo with a footer is read to its first marker: one before the
        // second demo's last byte would end it, so the second's first ends it.
        {"append of it to a demo with a footer", {{"f.lmp", WITH_FOOTER}, {"e.lmp", EARLY}}, "-append e.lmp f.lmp", 0,
         DONE,
         {{"f.lmp", one(numbered(1, 10) + std::vector<TicCommand>(twenty.begin(), twenty.begin() + 10)) + FOOTER},
          {"e.lmp", EARLY}}},
        {"uneven commands: cut refused", {{"u.lmp", UNEVEN}}, "-cut 0 0 u.lmp", 1,
         "Error: the last command of \"u.lmp\" is cut short before the end byte 128; "
         "the LMP is unchanged\n",
         {{"u.lmp", UNEVEN}}},
        {"uneven commands: unpause refused", {{"u.lmp", UNEVEN}}, "-unpause u.lmp", 1,
         "Error: the last command of \"u.lmp\" is cut short before the end byte 128; "
         "the LMP is unchanged\n",
         {{"u.lmp", UNEVEN}}},
    });
}

// A temporary name adds 14 bytes to the target's; a name that would then
// be too long for the file system is cut in the temporary name only, and
// there never inside a character: 81 Japanese characters of 3 bytes each
// are cut to 80.
TEST(LongNames, EditsOfADemoWhoseNameIsNearTheLimit) {
    std::string japanese;
    for (int i = 0; i < 81; ++i) japanese += "語";
    for (const std::string& name : {std::string(237, 'd') + ".lmp", std::string(238, 'd') + ".lmp",
                                    std::string(251, 'd') + ".lmp", japanese + ".lmp"}) {
        SCOPED_TRACE(name.size());
        runCases({
            {"cut", {{name, ONE}}, ("-cut 0 0 " + name).c_str(), 0, DONE, {{name, one(numbered(2, 10))}}},
            {"unpause", {{name, ONE}}, ("-unpause " + name).c_str(), 0, DONE, {{name, ONE}}},
            {"append", {{name, ONE}, {"x.lmp", X}}, ("-append x.lmp " + name).c_str(), 0, DONE,
             {{name, one(numbered(1, 10) + numbered(21, 23))}, {"x.lmp", X}}},
            {"copy over it", {{name, X}, {"one.lmp", ONE}}, ("-copy 0 1 " + name + " one.lmp").c_str(), 0, DONE,
             {{name, one(numbered(1, 2))}, {"one.lmp", ONE}}},
        });
    }
}

TEST(ChangeView, PatchesTheViewByteOnly) {
    runCases({
        {"player 2", {{"two.lmp", TWO}}, "-view 2 two.lmp", 0, "Changed view to Player 2's\n",
         {{"two.lmp", withView(TWO, 1)}}},
        {"low 16 bits", {{"two.lmp", TWO}}, "-view 65538 two.lmp", 0, "Changed view to Player 2's\n",
         {{"two.lmp", withView(TWO, 1)}}},
        {"view 0 changes nothing", {{"two.lmp", withView(TWO, 1)}}, "-view 0 two.lmp", 0, "",
         {{"two.lmp", withView(TWO, 1)}}},
    });
}

namespace {

// The whole output of an edit with a view, in the order the run prints it.
const GoldenCase EDIT_CASES[] = {
    {"edit_view_copy", "-view 2 -copy 1 2 part.lmp two.lmp", 0},
    {"edit_view_cut", "-cut 1 1 -view 2 cut.lmp", 0},
    {"edit_view_unpause", "-view 1 -unpause pause.lmp", 0},
    {"edit_append", "-append x.lmp one.lmp", 0},
};

void writeEditFixtures(const ScratchDir& dir) {
    writeFiles(dir, {{"two.lmp", TWO}, {"cut.lmp", TWO}, {"one.lmp", ONE}, {"x.lmp", X},
                     {"pause.lmp", demoBytes(twoPlayers(1), twoPlayerCommands())}});
}

}  // namespace

GOLDEN_TABLE(EditOutput, EDIT_CASES, writeEditFixtures);

namespace {

// The pause removal read one byte at a time, as the game reads a demo: the
// model the streaming edit is held to on demos larger than its blocks.
Bytes removePausesByteByByte(const Bytes& demo, std::uint32_t players) {
    Bytes out(demo.begin(), demo.begin() + HEADER_SIZE);
    std::size_t at = HEADER_SIZE;
    bool paused = false;
    for (;;) {
        Bytes gametic;
        bool pause = false;
        for (std::uint32_t p = 0; p < players; ++p) {
            if (demo[at] == END_MARKER) {
                out.push_back(END_MARKER);
                return out;
            }
            gametic.insert(gametic.end(), demo.begin() + at, demo.begin() + at + 4);
            pause = pause || (demo[at + 3] & 0x83) == 0x81;
            at += 4;
        }
        if (pause && paused)
            for (std::size_t b = 3; b < gametic.size(); b += 4)
                if ((gametic[b] & 0x83) == 0x81) gametic[b] &= 0x7C;
        if (!paused && !pause) out.insert(out.end(), gametic.begin(), gametic.end());
        if (paused && pause) out.insert(out.end(), gametic.begin(), gametic.end());
        if (pause) paused = !paused;
    }
}

// The gametic of three players (12 bytes) that the first block boundary
// falls in.
constexpr std::uint32_t BOUNDARY_TIC = static_cast<std::uint32_t>((READ_BUFFER_SIZE - HEADER_SIZE) / 12);

// Three players (12-byte gametics, which straddle every block boundary),
// pauses begun and ended all over, some right at a boundary.
Bytes largeThreePlayerDemo(std::uint32_t gametics) {
    return demoBytes(headerWith({0, 1, 3}), commandsOf(gametics * 3, [](std::uint32_t i) {
        std::uint32_t tic = i / 3;
        std::uint8_t buttons = static_cast<std::uint8_t>(i % 5 == 0 ? BTN_FIRE : 0);
        if ((tic % 997 == 0 || tic % 1361 == 7 || tic == BOUNDARY_TIC || tic == BOUNDARY_TIC + 1) && i % 3 == tic % 3)
            buttons = static_cast<std::uint8_t>(BTN_SPECIAL | SPECIAL_PAUSE | ((tic & 7) << 2));
        if (tic % 2003 == 1 && i % 3 == 1) buttons = BTN_SPECIAL | SPECIAL_SAVE;
        return TicCommand{static_cast<std::uint8_t>(i % 127), 128, static_cast<std::uint8_t>(i), buttons};
    }));
}

}  // namespace

TEST(LargeDemos, EditsAcrossBlockBoundaries) {
    const std::uint32_t tics = 70000;  // 840 000 bytes of gametics: three boundaries
    const Bytes demo = largeThreePlayerDemo(tics);
    const std::size_t gametic = 12;
    auto slice = [&](std::size_t from, std::size_t to) {  // gametics from to to - 1
        return Bytes(demo.begin() + HEADER_SIZE + from * gametic, demo.begin() + HEADER_SIZE + to * gametic);
    };
    const Bytes header(demo.begin(), demo.begin() + HEADER_SIZE);
    const Bytes end{END_MARKER};
    const std::string cut = "-cut 5000 " + std::to_string(BOUNDARY_TIC) + " big.lmp";
    const std::string copy = "-copy " + std::to_string(BOUNDARY_TIC) + " 65000 out.lmp big.lmp";
    runCases({
        {"unpause", {{"big.lmp", demo}}, "-unpause big.lmp", 0, DONE,
         {{"big.lmp", removePausesByteByByte(demo, 3)}}},
        {"cut", {{"big.lmp", demo}}, cut.c_str(), 0, DONE,
         {{"big.lmp", header + slice(0, 5000) + slice(BOUNDARY_TIC + 1, tics) + end}}},
        {"copy", {{"big.lmp", demo}}, copy.c_str(), 0, DONE,
         {{"big.lmp", demo}, {"out.lmp", header + slice(BOUNDARY_TIC, 65001) + end}}},
        {"append to itself", {{"big.lmp", demo}}, "-append big.lmp big.lmp", 0, DONE,
         {{"big.lmp", header + slice(0, tics) + slice(0, tics) + end}}},
    });
    EXPECT_NE(removePausesByteByByte(demo, 3).size(), demo.size()) << "the demo should pause";
}
