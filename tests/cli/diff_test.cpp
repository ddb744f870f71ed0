// -diff end to end: pairs of demos built here, each compared by the real
// binary, its text, its JSON object and its exit status held against what
// the pair must give.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"
#include "support/scratch_dir.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const std::string BANNER = "TIKVOR v1.00a\n\n";
constexpr std::uint32_t GAMETICS = 90;
constexpr std::uint32_t FOUR = 4;

// Play of four players: every command of its own, fire and uses among them.
TicCommand played(std::uint32_t i) {
    return TicCommand{static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 25 + i % 30),
                      static_cast<std::uint8_t>(i % 5 == 0 ? 0xF0 : 0), static_cast<std::uint8_t>(i % 11),
                      static_cast<std::uint8_t>(i % 13 == 0 ? BTN_USE : i % 3 == 0 ? BTN_FIRE : 0)};
}

std::vector<TicCommand> play() { return commandsOf(FOUR * GAMETICS, played); }

DemoHeader four() { return headerWith({0, 1, 2, 3}); }

// The play with the command of player 3 (Red, the last of four) at `gametic`
// run backwards and firing.
Bytes changedAt(std::uint32_t gametic) {
    std::vector<TicCommand> commands = play();
    commands[gametic * FOUR + 3] = TicCommand{0x90, 0, 0, BTN_FIRE};
    return demoBytes(four(), commands);
}

struct DiffCase {
    const char* name;
    Bytes b;           // compared with a.lmp: the play of four players
    std::string text;  // after the banner
    std::string json;  // without "commands_hash"
    bool sameHash;
    int status;
};

// The JSON of a.lmp and b.lmp but "commands_hash": `firsts` and `counts`
// the four players' first_difference and differing_gametics.
std::string diffJson(bool sameInputs, const std::string& first, const std::string& gametics,
                     const std::array<const char*, FOUR>& firsts, const std::array<int, FOUR>& counts,
                     const std::string& header, const std::string& damage = "[[],[]]") {
    static const char* const COLOURS[FOUR] = {"Green", "Indigo", "Brown", "Red"};
    std::string players;
    for (std::size_t p = 0; p < FOUR; ++p)
        players += std::string(p == 0 ? "[" : ",") + R"({"player":")" + COLOURS[p] + R"(","first_difference":)" +
                   firsts[p] + R"(,"differing_gametics":)" + std::to_string(counts[p]) + "}";
    const bool same = sameInputs && header == "{}" && damage == "[[],[]]";
    return std::string(R"({"files":["a.lmp","b.lmp"],"same":)") + (same ? "true" : "false") +
           R"(,"same_inputs":)" + (sameInputs ? "true" : "false") + R"(,"first_difference":)" + first +
           R"(,"gametics":)" + gametics + R"(,"players":)" + players + R"(],"header":)" + header +
           R"(,"damage":)" + damage + "}";
}

const std::array<const char*, FOUR> NONE = {"null", "null", "null", "null"};

std::string sameInputsJson(const std::string& header) {
    return diffJson(true, "null", "[90,90]", NONE, {0, 0, 0, 0}, header);
}

// Red's command changed at one gametic: the only difference.
std::string redChangedJson(std::uint32_t gametic) {
    const std::string g = std::to_string(gametic);
    return diffJson(false, g, "[90,90]", {"null", "null", "null", g.c_str()}, {0, 0, 0, 1}, "{}");
}

std::vector<DiffCase> cases() {
    DemoHeader skill = four();
    skill.skill = 4;
    Bytes cut = demoBytes(four(), commandsOf(FOUR * 60, played));
    // The same moves as 5-byte commands (version 1.11): each turn byte is the high byte of the turn.
    const Bytes longTurns = layoutHeader(Layout::V111, four()) + asLongTurns(play()) + Bytes{END_MARKER};
    // One command of Red more than 89 whole gametics: the end marker stands within gametic 89.
    Bytes damaged = demoBytes(four(), commandsOf(FOUR * (GAMETICS - 1) + 1, played));
    return {
        {"same_file", demoBytes(four(), play()),
         "File name       : a.lmp / b.lmp\n\nThe demos are the same\n",
         sameInputsJson("{}"), true, 0},
        {"another_footer", demoBytes(four(), play()) + textBytes("Engine 2.1\n-skill 4\n"),
         "File name       : a.lmp / b.lmp\n"
         "Footer          : none / 20 bytes\n"
         "Recorded with   : none / Engine 2.1\n"
         "Command line    : none / -skill 4\n"
         "\nTheir inputs are the same\nThe demos differ\n",
         sameInputsJson(R"({"footer":[null,{"bytes":20,"recognised":true,"recorded_with":"Engine 2.1","command_line":"-skill 4"}]})"),
         true, 1},
        {"another_skill", demoBytes(skill, play()),
         "File name       : a.lmp / b.lmp\n"
         "Skill           : 3 = Hurt me plenty. / 5 = NIGHTMARE!\n"
         "\nTheir inputs are the same\nThe demos differ\n",
         sameInputsJson(R"({"skill":[3,5],"skill_name":["Hurt me plenty.","NIGHTMARE!"]})"), true, 1},
        {"changed_first", changedAt(0),
         "File name       : a.lmp / b.lmp\n"
         "First difference: gametic 0 = 0 minutes 0.00 seconds\n"
         "  Red           : Forward 28, TurnRght 3, Fire / Backward 112, Fire\n"
         "Gametics differ : Green 0, Indigo 0, Brown 0, Red 1\n"
         "\nThe demos differ\n",
         redChangedJson(0), false, 1},
        {"changed_middle", changedAt(45),
         "File name       : a.lmp / b.lmp\n"
         "First difference: gametic 45 = 0 minutes 1.28 seconds\n"
         "  Red           : Forward 28, TurnRght 7, Fire / Backward 112, Fire\n"
         "Gametics differ : Green 0, Indigo 0, Brown 0, Red 1\n"
         "\nThe demos differ\n",
         redChangedJson(45), false, 1},
        {"changed_last", changedAt(GAMETICS - 1),
         "File name       : a.lmp / b.lmp\n"
         "First difference: gametic 89 = 0 minutes 2.54 seconds\n"
         "  Red           : Forward 54, TurnRght 7 / Backward 112, Fire\n"
         "Gametics differ : Green 0, Indigo 0, Brown 0, Red 1\n"
         "\nThe demos differ\n",
         redChangedJson(GAMETICS - 1), false, 1},
        {"cut_of_the_other", cut,
         "File name       : a.lmp / b.lmp\n"
         "Length          : 90 gametics = 0 minutes 2.57 seconds / 60 gametics = 0 minutes 1.71 seconds\n"
         "First difference: gametic 60 = 0 minutes 1.71 seconds\n"
         "Gametics differ : Green 0, Indigo 0, Brown 0, Red 0\n"
         "Shorter demo    : b.lmp ends at gametic 60 = 0 minutes 1.71 seconds\n"
         "\nThe demos differ\n",
         diffJson(false, "60", "[90,60]", {"60", "60", "60", "60"}, {0, 0, 0, 0},
                  R"({"gametics":[90,60],"seconds":[2.57,1.71]})"),
         false, 1},
        {"long_turns_of_the_same_moves", longTurns,
         "File name       : a.lmp / b.lmp\n"
         "Version         : 1.9 / 1.11\n"
         "Format          : 13-byte header, 4-byte commands / 13-byte header, 5-byte commands\n"
         "\nTheir inputs are the same\nThe demos differ\n",
         sameInputsJson(R"({"version":["1.9","1.11"],"version_byte":[109,111],"command_bytes":[4,5]})"), true, 1},
        {"damaged", damaged,
         "File name       : a.lmp / b.lmp\n"
         "Length          : 90 gametics = 0 minutes 2.57 seconds / 89 gametics = 0 minutes 2.54 seconds\n"
         "Damage          : none / End LMP (=128) in middle of a gametic!\n"
         "First difference: gametic 89 = 0 minutes 2.54 seconds\n"
         "  Indigo        : TurnRght 5, Fire / ended\n"
         "  Brown         : Forward 53, TurnRght 6 / ended\n"
         "  Red           : Forward 54, TurnRght 7 / ended\n"
         "Gametics differ : Green 0, Indigo 1, Brown 1, Red 1\n"
         "\nThe demos differ\n",
         diffJson(false, "89", "[90,90]", {"null", "89", "89", "89"}, {0, 1, 1, 1},
                  R"({"gametics":[90,89],"seconds":[2.57,2.54]})", R"([[],["End LMP (=128) in middle of a gametic!"]])"),
         false, 1},
    };
}

class Diff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Diff, TextJsonAndStatus) {
    const DiffCase& c = GetParam();
    ScratchDir dir;
    dir.write("a.lmp", demoBytes(four(), play()));
    dir.write("b.lmp", c.b);
    const RunResult text = dir.run("-diff a.lmp b.lmp");
    EXPECT_EQ(BANNER + c.text, text.out);
    EXPECT_EQ(c.status, text.exitStatus);
    const RunResult json = dir.run("-json -diff a.lmp b.lmp");
    EXPECT_EQ(c.status, json.exitStatus);
    nlohmann::json parsed = nlohmann::json::parse(json.out);
    const nlohmann::json hashes = parsed["commands_hash"];
    ASSERT_EQ(2u, hashes.size()) << json.out;
    EXPECT_EQ(c.sameHash, hashes[0] == hashes[1]) << json.out;
    // Each demo's own JSON object carries the same hash.
    const RunResult own = dir.run("-json -scan a.lmp b.lmp");
    std::vector<nlohmann::json> objects;
    for (std::size_t at = 0, end; (end = own.out.find('\n', at)) != std::string::npos; at = end + 1)
        objects.push_back(nlohmann::json::parse(own.out.substr(at, end - at)));
    ASSERT_EQ(2u, objects.size()) << own.out;
    EXPECT_EQ(hashes[0], objects[0]["commands_hash"]);
    EXPECT_EQ(hashes[1], objects[1]["commands_hash"]);
    parsed.erase("commands_hash");
    EXPECT_EQ(nlohmann::json::parse(c.json), parsed) << json.out;
    EXPECT_EQ(c.status == 0, parsed["same"]);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Diff, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// A demo that cannot be read, or a command line that -diff does not take:
// the refusal as a single run gives it, status 2, the other demo not read.
TEST(Diff, RefusalsHaveStatusTwo) {
    ScratchDir dir;
    dir.write("a.lmp", demoBytes(four(), play()));
    Bytes unended = demoBytes(four(), play());
    unended.back() = 0;
    dir.write("unended.lmp", unended);
    // Read to its end marker by the comparison itself, which finds none.
    dir.write("unmarked.lmp", layoutHeader(Layout::V111, four()) + asLongTurns(play()));
    const struct {
        const char* arguments;
        std::string out;
    } cases[] = {
        {"-diff a.lmp missing.lmp", BANNER + "Error: cannot open file \"missing.lmp\"\n"},
        {"-diff missing.lmp unended.lmp", BANNER + "Error: cannot open file \"missing.lmp\"\n"},
        {"-diff unended.lmp a.lmp", BANNER + "Error: last byte not 128 (=0). Invalid LMP\n"},
        {"-diff a.lmp unmarked.lmp", BANNER + "Error: no command in \"unmarked.lmp\" starts with the end marker 128 "
                                              "before the end of the file; the LMP has no end\n"},
        {"-json -diff a.lmp missing.lmp", R"({"file":"missing.lmp","error":"cannot open file \"missing.lmp\""})" "\n"},
        {"-diff a.lmp", BANNER + "Error: -diff needs two demos <a.lmp> <b.lmp>\n"},
        {"-diff -json a.lmp", R"({"error":"-diff needs two demos <a.lmp> <b.lmp>; \"-json\" is an option"})" "\n"},
        {"-diff a.lmp a.lmp a.lmp", BANNER + "Error: -diff compares two demos; \"a.lmp\" is one more, nothing was opened\n"},
        {"-scan -diff a.lmp a.lmp",
         BANNER + "Error: -diff goes with -json and -svg alone; \"-scan\" does not go with it, nothing was opened\n"},
        {"-diff a.lmp a.lmp -svg", BANNER + "Error: -svg needs an output file <out.svg>\n"},
        {"-diff a.lmp a.lmp -svg -json",
         R"({"error":"-svg needs an output file <out.svg>; \"-json\" is an option"})" "\n"},
        {"-diff a.lmp a.lmp -svg out.svg -svg other.svg", BANNER + "Error: -svg is given twice; give it once\n"},
        {"-diff a.lmp missing.lmp -svg out.svg", BANNER + "Error: cannot open file \"missing.lmp\"\n"},
        {"-diff a.lmp a.lmp -diff a.lmp a.lmp", BANNER + "Error: -diff is given twice; give it once\n"},
        {"-x -diff a.lmp a.lmp", BANNER + "Error: unknown option \"-x\" (run tikvor alone for the list)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = dir.run(c.arguments);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(2, run.exitStatus);
    }
    EXPECT_FALSE(dir.exists("out.svg"));
}

// Demos of several read blocks: the scan's hash (counted a block at a time,
// partly while the demo is opened) is the one a run without a scan and the
// comparison work out, for 4-byte and 5-byte commands of the same moves; a
// command changed near the end is found in either layout.
TEST(Diff, LongDemosOfTwoLayouts) {
    constexpr std::uint32_t LONG = 300000;  // gametics of two players
    const std::vector<TicCommand> moves = commandsOf(2 * LONG, played);
    std::vector<TicCommand> changed = moves;
    changed[2 * (LONG - 7) + 1].buttons = BTN_CHANGE;
    ScratchDir dir;
    dir.write("short.lmp", demoBytes(twoPlayerHeader(), moves));
    dir.write("long.lmp", layoutHeader(Layout::V111, twoPlayerHeader()) + asLongTurns(moves) + Bytes{END_MARKER});
    dir.write("changed.lmp",
              layoutHeader(Layout::V214, twoPlayerHeader()) + asLongTurns(changed) + Bytes{END_MARKER});
    std::vector<std::string> hashes;
    for (const char* options : {"-json -scan -stats short.lmp long.lmp", "-json short.lmp long.lmp"}) {
        const RunResult run = dir.run(options);
        for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
            hashes.push_back(nlohmann::json::parse(run.out.substr(at, end - at))["commands_hash"]);
    }
    ASSERT_EQ(4u, hashes.size());
    for (const std::string& hash : hashes) EXPECT_EQ(hashes[0], hash);
    const RunResult same = dir.run("-json -diff short.lmp long.lmp");
    EXPECT_EQ(1, same.exitStatus);
    EXPECT_EQ(true, nlohmann::json::parse(same.out)["same_inputs"]);
    EXPECT_EQ(hashes[0], nlohmann::json::parse(same.out)["commands_hash"][1]);
    const RunResult differ = dir.run("-diff long.lmp changed.lmp");
    EXPECT_EQ(1, differ.exitStatus);
    EXPECT_NE(std::string::npos, differ.out.find("First difference: gametic 299993 = 142 minutes 51.22 seconds\n"
                                                 "  Indigo        : ")) << differ.out;
    EXPECT_NE(std::string::npos, differ.out.find(", Change\nGametics differ : Green 0, Indigo 1\n")) << differ.out;
}

// A player in one demo only differs at every gametic that both hold.
TEST(Diff, PlayerInOneDemoOnly) {
    ScratchDir dir;
    dir.write("a.lmp", demoBytes(four(), play()));
    std::vector<TicCommand> three;
    for (std::uint32_t i = 0; i < FOUR * GAMETICS; ++i)
        if (i % FOUR != 3) three.push_back(played(i));
    dir.write("b.lmp", demoBytes(headerWith({0, 1, 2}), three));
    const RunResult run = dir.run("-diff a.lmp b.lmp");
    EXPECT_EQ(BANNER +
                  "File name       : a.lmp / b.lmp\n"
                  "Players in game : Green  Indigo Brown  Red / Green  Indigo Brown\n"
                  "First difference: gametic 0 = 0 minutes 0.00 seconds\n"
                  "  Red           : Forward 28, TurnRght 3, Fire / not in game\n"
                  "Gametics differ : Green 0, Indigo 0, Brown 0, Red 90\n"
                  "\nThe demos differ\n",
              run.out);
    EXPECT_EQ(1, run.exitStatus);
}

}  // namespace
