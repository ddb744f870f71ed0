// What the option loop accepts and refuses, end to end: each row runs the
// real program and compares what it prints after the header report, its exit
// status and every file it leaves. A refused value or option refuses the run
// in place of its announcement, and leaves every file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

Bytes one(const std::vector<TicCommand>& commands) { return demoBytes(onePlayerHeader(), commands); }

// Gametics 0 to 9 but `cut`.
Bytes oneWithout(std::uint8_t cut) {
    std::vector<TicCommand> commands = numbered(1, 10);
    commands.erase(commands.begin() + cut);
    return one(commands);
}

const Bytes ONE = one(numbered(1, 10));  // gametic i moves forward i + 1
const Bytes TWO = demoBytes(twoPlayerHeader(), commandsOf(8, [](std::uint32_t i) {
                                return TicCommand{static_cast<std::uint8_t>(i), 0, 0, 0};
                            }));

Bytes withView(Bytes demo, std::uint8_t view) {
    demo[VIEW_PLAYER_OFFSET] = view;
    return demo;
}

const Files BEFORE = {{"one.lmp", ONE}, {"two.lmp", TWO}};

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;  // one by one, so that a value may hold spaces or be empty
    int exitStatus;
    std::string output;  // after the header report
    Files after = {};    // every file left; none given: all as before
    Files extra = {};    // files written beside BEFORE for the row
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name << ": tikvor";
    for (const std::string& argument : c.arguments) *out << " \"" << argument << '"';
}

std::string notWhole(const char* option, const char* text) {
    const char* what = std::string(option) == "-view" ? "a whole player number" : "whole gametic numbers";
    return std::string("Error: ") + option + " needs " + what + "; \"" + text + "\" is not one\n";
}

std::string unknown(const char* text) {
    return std::string("Error: unknown option \"") + text + "\" (run tikvor alone for the list)\n";
}

std::string twice(const char* option) {
    return std::string("Error: ") + option + " is given twice; give each edit once\n";
}

// The one line that refuses a number of threads outside 1 to 256.
std::string threads(const char* number) {
    return std::string("Error: -j needs a number of threads from 1 to 256; \"") + number + "\" is not one\n";
}

const std::string DONE = "Done!\n";

const CommandLineCase CASES[] = {
    // Values that are not whole signed 32-bit decimal numbers.
    {"cut_letters", {"-cut", "a", "b", "one.lmp"}, 1, notWhole("-cut", "a")},
    {"cut_letter_after_digits", {"-cut", "1x", "5", "one.lmp"}, 1, notWhole("-cut", "1x")},
    {"cut_second_value", {"-cut", "1", "5x", "one.lmp"}, 1, notWhole("-cut", "5x")},
    {"cut_fraction", {"-cut", "1.5", "3", "one.lmp"}, 1, notWhole("-cut", "1.5")},
    {"cut_empty", {"-cut", "", "3", "one.lmp"}, 1, notWhole("-cut", "")},
    {"cut_space_after", {"-cut", "3 ", "5", "one.lmp"}, 1, notWhole("-cut", "3 ")},
    {"cut_two_signs", {"-cut", "+-3", "5", "one.lmp"}, 1, notWhole("-cut", "+-3")},
    {"cut_hexadecimal", {"-cut", "0x1", "5", "one.lmp"}, 1, notWhole("-cut", "0x1")},
    {"cut_beyond_32_bits", {"-cut", "99999999999", "5", "one.lmp"}, 1, notWhole("-cut", "99999999999")},
    {"cut_just_above_range", {"-cut", "1", "2147483648", "one.lmp"}, 1, notWhole("-cut", "2147483648")},
    {"cut_just_below_range", {"-cut", "-2147483649", "5", "one.lmp"}, 1, notWhole("-cut", "-2147483649")},
    {"cut_in_capitals", {"-CUT", "1X", "5", "one.lmp"}, 1, notWhole("-cut", "1x")},
    {"copy_letters", {"-copy", "a", "b", "out.lmp", "one.lmp"}, 1, notWhole("-copy", "a")},
    {"copy_second_value", {"-copy", "0", "9 ", "out.lmp", "one.lmp"}, 1, notWhole("-copy", "9 ")},
    {"view_letter", {"-view", "a", "two.lmp"}, 1, notWhole("-view", "a")},
    {"view_empty", {"-view", "", "two.lmp"}, 1, notWhole("-view", "")},
    {"view_beyond_32_bits", {"-view", "4294967298", "two.lmp"}, 1, notWhole("-view", "4294967298")},
    {"view_value_an_option", {"-view", "-scan", "two.lmp"}, 1, notWhole("-view", "-scan")},
    // The announcements of the options before the refused one stay.
    {"after_announcements", {"-scan", "-view", "2x", "two.lmp"}, 1,
     "--- LMP scan for errors\n" + notWhole("-view", "2x")},
    {"copy_after_view", {"-view", "2", "-copy", "1", "two", "out.lmp", "two.lmp"}, 1,
     "--- Changing viewpoint to player 2\n" + notWhole("-copy", "two")},

    // Arguments that are neither an option word nor a value of one.
    {"unknown_option", {"-unpuase", "one.lmp"}, 1, unknown("-unpuase")},
    {"unknown_in_capitals", {"-UNPUASE", "one.lmp"}, 1, unknown("-unpuase")},
    {"unknown_after_options", {"-view", "1", "-unpuase", "-scan", "one.lmp"}, 1,
     "--- Changing viewpoint to player 1\n" + unknown("-unpuase")},
    {"unknown_double_dash", {"--scan", "one.lmp"}, 1, unknown("--scan")},
    {"unknown_help_before_demo", {"--help", "one.lmp"}, 1, unknown("--help")},
    {"unknown_version_before_demo", {"--version", "one.lmp"}, 1, unknown("--version")},
    // The demo name typed before an option whose values then take the last
    // argument, a file that is no LMP or none, as the demo: the refusal
    // says the rule. (One that is an LMP gets its header report, then the
    // refusal of the first argument.)
    {"demo_name_before_a_picture", {"one.lmp", "-svg", "picture.svg"}, 1,
     "TIKVOR v1.00a\n\nError: the demo name must come last; \"one.lmp\" stands before -svg, and \"picture.svg\" is "
     "taken as the demo\n",
     {{"one.lmp", ONE}, {"picture.svg", textBytes("<svg/>\n")}, {"two.lmp", TWO}},
     {{"picture.svg", textBytes("<svg/>\n")}}},
    {"demo_name_before_a_picture_of_a_demo", {"one.lmp", "-svg", "two.lmp"}, 1, unknown("one.lmp")},
    {"demo_name_before_a_copy", {"ONE.lmp", "-scan", "-copy", "0", "1", "out.lmp"}, 1,
     "TIKVOR v1.00a\n\nError: the demo name must come last; \"one.lmp\" stands before -copy, and \"out.lmp\" is "
     "taken as the demo\n"},
    // An argument after an option's values is a demo name: an edit is
    // refused two demos before it opens any, an empty name is refused.
    {"value_too_many", {"-cut", "1", "2", "3", "one.lmp"}, 1,
     "TIKVOR v1.00a\n\nError: -cut edits one demo, and 2 were given; nothing was opened\n"},
    {"empty_name", {"", "one.lmp"}, 1, "\nError: 1 of 2 demos refused\n"},

    // An edit given a second time, which would stand in for the first, is
    // refused where it stands; -scan, -stats and -lastuse may come again.
    {"cut_twice", {"-cut", "0", "0", "-cut", "1", "3", "one.lmp"}, 1,
     "--- Cutting out gametics 0 - 0\n" + twice("-cut")},
    {"copy_twice", {"-copy", "0", "1", "a.lmp", "-COPY", "2", "3", "b.lmp", "one.lmp"}, 1,
     "--- Copying gametics 0 - 1 to \"a.lmp\"\n" + twice("-copy")},
    {"append_twice", {"-append", "two.lmp", "-append", "one.lmp", "one.lmp"}, 1,
     "--- Appending with \"two.lmp\"\n" + twice("-append")},
    {"view_twice_same_player", {"-view", "1", "-view", "1", "two.lmp"}, 1,
     "--- Changing viewpoint to player 1\n" + twice("-view")},
    {"view_twice_around_a_copy", {"-view", "1", "-copy", "0", "1", "out.lmp", "-view", "2", "two.lmp"}, 1,
     "--- Changing viewpoint to player 1\n--- Copying gametics 0 - 1 to \"out.lmp\"\n" + twice("-view")},
    {"twice_before_a_bad_value", {"-cut", "0", "0", "-cut", "x", "3", "one.lmp"}, 1,
     "--- Cutting out gametics 0 - 0\n" + twice("-cut")},
    {"scan_again", {"-scan", "-SCAN", "one.lmp"}, 0, "--- LMP scan for errors\n--- LMP scan for errors\n\n\n"},
    // -j takes 1 to 256 threads, once, as an edit is taken.
    {"threads_none", {"-j", "0", "one.lmp"}, 1, threads("0")},
    {"threads_negative", {"-scan", "-j", "-1", "one.lmp"}, 1, "--- LMP scan for errors\n" + threads("-1")},
    {"threads_above_range", {"-j", "257", "one.lmp"}, 1, threads("257")},
    {"threads_largest_number", {"-J", "2147483647", "one.lmp"}, 1, threads("2147483647")},
    {"threads_not_whole", {"-j", "2x", "one.lmp"}, 1, "Error: -j needs a whole number of threads; \"2x\" is not one\n"},
    {"threads_one", {"-j", "1", "-scan", "one.lmp"}, 0, "--- LMP scan for errors\n\n\n"},
    {"threads_most", {"-j", "256", "one.lmp"}, 0, ""},
    {"threads_twice", {"-j", "2", "-J", "2", "one.lmp"}, 1, "Error: -j is given twice; give it once\n"},
    {"threads_twice_around_a_scan", {"-j", "4", "-scan", "-j", "0", "one.lmp"}, 1,
     "--- LMP scan for errors\nError: -j is given twice; give it once\n"},
    // Its value is never an option word: the number was forgotten.
    {"threads_value_an_option", {"-j", "-json", "one.lmp"}, 1, threads("-json")},
    {"threads_value_an_option_after_a_scan", {"-scan", "-j", "-STATS", "one.lmp"}, 1,
     "--- LMP scan for errors\n" + threads("-stats")},
    // A picture's name that is a word of the command line is a value
    // forgotten: no file of that name is written.
    {"picture_named_as_an_option", {"-svg", "-scan", "one.lmp"}, 1,
     "Error: -svg needs an output file <out.svg> before the demo name; \"-scan\" is an option\n"},
    {"picture_named_as_help", {"-svg", "--help", "one.lmp"}, 1,
     "Error: -svg needs an output file <out.svg> before the demo name; \"--help\" is an option\n"},

    // Edge values that are whole numbers keep their meaning.
    {"plus_sign", {"-cut", "+5", "5", "one.lmp"}, 0, "--- Cutting out gametics 5 - 5\n" + DONE,
     {{"one.lmp", oneWithout(5)}, {"two.lmp", TWO}}},
    {"leading_white_space", {"-copy", " 7", " \t\n\v\f\r8", "out.lmp", "one.lmp"}, 0,
     "--- Copying gametics 7 - 8 to \"out.lmp\"\n" + DONE,
     {{"one.lmp", ONE}, {"out.lmp", one(numbered(8, 9))}, {"two.lmp", TWO}}},
    {"leading_zeros", {"-cut", "0009", "009", "one.lmp"}, 0, "--- Cutting out gametics 9 - 9\n" + DONE,
     {{"one.lmp", oneWithout(9)}, {"two.lmp", TWO}}},
    {"minus_zero", {"-view", "-0", "two.lmp"}, 0, "--- Changing viewpoint to player 0\n"},
    {"view_low_16_bits", {"-view", "65538", "two.lmp"}, 0,
     "--- Changing viewpoint to player 2\nChanged view to Player 2's\n",
     {{"one.lmp", ONE}, {"two.lmp", withView(TWO, 1)}}},
    {"largest", {"-copy", "0", "2147483647", "out.lmp", "one.lmp"}, 1,
     "--- Copying gametics 0 - 2147483647 to \"out.lmp\"\n"
     "Error: cannot copy gametics 0 - 2147483647, the LMP's gametics are 0 - 9\n"},
    // A copy of a range that runs backwards, or from beyond the demo, is
    // refused as such a cut is, before the output is opened.
    {"copy_reversed", {"-copy", "9", "5", "out.lmp", "one.lmp"}, 1,
     "--- Copying gametics 9 - 5 to \"out.lmp\"\n"
     "Error: cannot copy gametics 9 - 5, X must not be greater than Y\n"},
    {"copy_negative_from", {"-copy", "-1", "5", "out.lmp", "one.lmp"}, 1,
     "--- Copying gametics -1 - 5 to \"out.lmp\"\n"
     "Error: cannot copy gametics -1 - 5, the LMP's gametics are 0 - 9\n"},
    {"smallest", {"-cut", "-2147483648", "0", "one.lmp"}, 1,
     "--- Cutting out gametics -2147483648 - 0\n"
     "Error: cannot cut out gametics -2147483648 - 0, the LMP's gametics are 0 - 9\n"},
};

// What a run printed after the header report, whose last line is the length.
std::string afterHeaderReport(const std::string& out) {
    std::string::size_type length = out.find("\nLength          : ");
    if (length == std::string::npos) return out;
    std::string::size_type end = out.find('\n', length + 1);
    return end == std::string::npos ? std::string() : out.substr(end + 1);
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, Run) {
    const CommandLineCase& c = GetParam();
    ScratchDir dir;
    writeFiles(dir, BEFORE);
    writeFiles(dir, c.extra);
    RunResult result = dir.run(c.arguments);
    EXPECT_EQ(c.exitStatus, result.exitStatus) << result.out;
    EXPECT_EQ(c.output, afterHeaderReport(result.out));
    expectFiles(dir, c.after.empty() ? BEFORE : c.after);
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLine, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

}  // namespace

// A run over several demos, as text or JSON, refuses each of them for a
// number of threads outside 1 to 256, as a run on one does.
TEST(Threads, OutsideTheRangeRefuseEveryDemo) {
    ScratchDir dir;
    writeFiles(dir, BEFORE);
    for (const char* number : {"0", "257", "1000"}) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(number) + (json ? " with -json" : ""));
            std::vector<std::string> arguments = {"-j", number, "one.lmp", "two.lmp"};
            if (json) arguments.insert(arguments.begin(), "-json");
            const RunResult result = dir.run(arguments);
            EXPECT_EQ(1, result.exitStatus);
            const std::string refusal =
                json ? std::string("\"error\":\"-j needs a number of threads from 1 to 256; \\\"") + number +
                           "\\\" is not one\""
                     : threads(number);
            std::size_t refusals = 0;
            for (std::size_t at = result.out.find(refusal); at != std::string::npos;
                 at = result.out.find(refusal, at + 1))
                ++refusals;
            EXPECT_EQ(2u, refusals) << result.out;
        }
    }
    expectFiles(dir, BEFORE);
}

// -j's value that is a word of the command line refuses a run over several
// demos once, before any demo is opened: the word is no option (-json there
// asks for no JSON, -copy for no copy).
TEST(Threads, ValueThatIsAWordRefusesTheRunOnce) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    };
    const std::string banner = "TIKVOR v1.00a\n\n";
    const Case cases[] = {
        {{"-j", "-json", "one.lmp", "two.lmp"}, banner + threads("-json")},
        {{"-stats", "-J", "-Scan", "one.lmp", "two.lmp"}, banner + threads("-scan")},
        {{"-j", "--help", "one.lmp", "two.lmp"}, banner + threads("--help")},
        {{"-j", "-copy", "0", "1", "out.lmp", "one.lmp", "two.lmp"}, banner + threads("-copy")},
        {{"-j", "-cut", "one.lmp", "two.lmp"}, banner + threads("-cut")},
        {{"-json", "-j", "-scan", "one.lmp", "two.lmp"},
         "{\"error\":\"-j needs a number of threads from 1 to 256; \\\"-scan\\\" is not one\"}\n"},
        {{"-json", "-j", "-json", "one.lmp"},
         "{\"error\":\"-j needs a number of threads from 1 to 256; \\\"-json\\\" is not one\"}\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        writeFiles(dir, BEFORE);
        const RunResult result = dir.run(c.arguments);
        EXPECT_EQ(1, result.exitStatus) << c.arguments[1];
        EXPECT_EQ(c.output, result.out) << c.arguments[1];
        expectFiles(dir, BEFORE);
    }
}

// Every form of the help request prints what --help prints; --version in any
// case prints its one line.
TEST(HelpAndVersion, EveryFormPrintsTheSame) {
    ScratchDir dir;
    const RunResult help = dir.run("--help");
    EXPECT_EQ(0, help.exitStatus);
    for (const char* form : {"-h", "-?", "/?", "--HELP", "-H", "--Help"}) {
        RunResult result = dir.run(std::vector<std::string>{form});
        EXPECT_EQ(0, result.exitStatus) << form;
        EXPECT_EQ(help.out, result.out) << form;
    }
    const RunResult version = dir.run("--version");
    EXPECT_EQ(0, version.exitStatus);
    for (const char* form : {"--VERSION", "--Version"}) {
        RunResult result = dir.run(std::vector<std::string>{form});
        EXPECT_EQ(0, result.exitStatus) << form;
        EXPECT_EQ(version.out, result.out) << form;
    }
    EXPECT_EQ(std::vector<std::string>{}, dir.files());
}

// Several demos after a word typed before an option whose value then
// reaches the first name (-j's value forgotten, the next -j standing in):
// each one that opens no LMP is refused as it would be alone, the rule
// named with its own name, whatever its place among the names.
TEST(DemoNameLast, EachOfSeveralDemosAsAlone) {
    ScratchDir dir;
    writeFiles(dir, BEFORE);
    const auto refusal = [](const std::string& name) {
        return "Error: the demo name must come last; \"one\" stands before -j, and \"" + name +
               "\" is taken as the demo\n";
    };
    const RunResult run = dir.run(std::vector<std::string>{"one", "-j", "-j", "x.lmp", "y.lmp"});
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("TIKVOR v1.00a\n\n" + refusal("x.lmp") + "\n" + refusal("y.lmp") + "\nError: 2 of 2 demos refused\n",
              run.out);
    for (const char* name : {"x.lmp", "y.lmp"})
        EXPECT_EQ("TIKVOR v1.00a\n\n" + refusal(name), dir.run(std::vector<std::string>{"one", "-j", "-j", name}).out);
    expectFiles(dir, BEFORE);
}
