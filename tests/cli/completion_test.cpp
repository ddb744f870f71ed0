// The bash completion as bash runs it: for each command line, the words it
// offers for the last word, in a directory of demos, other files and folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

using namespace tikvor::test;

namespace {

// The words offered, in any order; each as often as it is offered.
using Words = std::multiset<std::string>;

Words operator+(Words words, const Words& more) {
    words.insert(more.begin(), more.end());
    return words;
}

struct CompletionCase {
    const char* name;
    std::vector<std::string> words;  // after "tikvor"; the last is the one completed
    Words offered;
};

void PrintTo(const CompletionCase& c, std::ostream* out) {
    *out << c.name << ": tikvor";
    for (const std::string& word : c.words) *out << " \"" << word << '"';
}

const Words OPTIONS = {"-scan", "-stats", "-lastuse", "-svg", "-view", "-copy", "-append", "-cut", "-unpause", "-json", "-j"};
const Words FIRST_WORDS = OPTIONS + Words{"-dump", "-compile", "--help", "--version"};
// The demos and folders of the directory below, in any case.
const Words DEMOS = {"one.lmp", "Two.Lmp", "THREE.LMP", "with space.lmp", "maps", "old.lmp"};
const Words ALL_FILES = DEMOS + Words{"notes.txt", "other.bin"};

const CompletionCase CASES[] = {
    {"first_word", {""}, FIRST_WORDS + DEMOS},
    {"first_word_dash", {"-"}, FIRST_WORDS},
    {"option_in_capitals", {"-S"}, {"-scan", "-stats", "-svg"}},
    {"later_word_dash", {"-scan", "-"}, OPTIONS},
    {"later_word", {"-scan", ""}, OPTIONS + DEMOS},
    {"demo_prefix", {"-stats", "t"}, {}},
    {"demo_prefix_any_case", {"-stats", "T"}, {"THREE.LMP", "Two.Lmp"}},
    {"demo_with_space", {"w"}, {"with space.lmp"}},
    {"demo_in_folder", {"maps/"}, {"maps/e1m1.lmp", "maps/sub"}},
    {"view_players", {"-view", ""}, {"1", "2", "3", "4"}},
    {"view_in_capitals", {"-VIEW", ""}, {"1", "2", "3", "4"}},
    {"after_view", {"-view", "2", "-l"}, {"-lastuse"}},
    {"copy_first_number", {"-copy", ""}, {}},
    {"copy_second_number", {"-copy", "0", ""}, {}},
    {"copy_output", {"-copy", "0", "9", ""}, ALL_FILES},
    {"after_copy", {"-copy", "0", "9", "out.lmp", "-"}, OPTIONS},
    {"append_file", {"-append", ""}, ALL_FILES},
    {"svg_output", {"-svg", ""}, ALL_FILES},
    {"after_svg", {"-svg", "out.svg", "-st"}, {"-stats"}},
    {"cut_numbers", {"-cut", "1", ""}, {}},
    {"after_cut", {"-cut", "1", "2", "o"}, {"old.lmp", "one.lmp"}},
    {"dump_demo", {"-dump", ""}, DEMOS},
    {"nothing_after_dump", {"-dump", "one.lmp", ""}, {}},
    {"compile_text", {"-compile", ""}, {"notes.txt", "maps", "old.lmp"}},
    {"compile_text_in_folder", {"-COMPILE", "maps/"}, {"maps/e1m1.txt", "maps/sub"}},
    {"compile_new_demo", {"-compile", "notes.txt", ""}, DEMOS},
    {"nothing_after_compile", {"-compile", "notes.txt", "new.lmp", ""}, {}},
    {"nothing_after_help", {"--help", ""}, {}},
    {"nothing_after_alias", {"-h", ""}, {}},
    {"nothing_after_version", {"--VERSION", ""}, {}},
};

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, Offers) {
    const CompletionCase& c = GetParam();
    ScratchDir dir;
    for (const char* name : {"one.lmp", "Two.Lmp", "THREE.LMP", "with space.lmp", "notes.txt", "other.bin"})
        dir.write(name, {});
    for (const char* name : {"maps", "maps/sub", "old.lmp"}) mkdir(dir.path(name).c_str(), 0755);
    dir.write("maps/e1m1.lmp", {});
    dir.write("maps/e1m1.txt", {});

    std::vector<std::string> command = {
        "bash", "--norc", "-c",
        "source \"$1\"; shift; COMP_WORDS=(tikvor \"$@\"); COMP_CWORD=$#; _tikvor; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", TIKVOR_BASH_COMPLETION};
    command.insert(command.end(), c.words.begin(), c.words.end());
    RunResult result = dir.runCommand(command);
    ASSERT_EQ(0, result.exitStatus) << result.err;
    EXPECT_EQ("", result.err);

    Words offered;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.insert(line);
    EXPECT_EQ(c.offered, offered);
}

INSTANTIATE_TEST_SUITE_P(Bash, Completion, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<CompletionCase>& info) { return info.param.name; });

}  // namespace

// The zsh completion, run with zsh's completion builtins replaced by
// functions that print what they are asked to offer.
TEST(ZshCompletion, OffersByKindOfWord) {
    const struct {
        const char* line;  // the words, the last one completed
        const char* offered;
    } cases[] = {
        {"tikvor ''",
         "compadd -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j -dump -compile --help --version\n"
         "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -scan ''", "compadd -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j\n"
                            "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -View ''", "compadd -- 1 2 3 4\n"},
        {"tikvor -copy 0 ''", "_message a whole number\n"},
        {"tikvor -copy 0 9 ''", "_files \n"},
        {"tikvor -append x.lmp -cut 1 2 ''", "compadd -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j\n"
                                             "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -compile ''", "_files -g *.(#i)txt(-.)\n"},
        {"tikvor -compile - ''", "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -dump x.lmp ''", ""},
        {"tikvor --help ''", ""},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        RunResult result = dir.runCommand(
            {"zsh", "-f", "-c",
             "compadd() { print -r -- \"compadd $*\"; }; _files() { print -r -- \"_files $*\"; }; "
             "_message() { print -r -- \"_message $*\"; }; eval \"words=($1)\"; CURRENT=${#words}; source \"$2\"",
             "zsh", c.line, TIKVOR_ZSH_COMPLETION});
        ASSERT_NE(127, result.exitStatus) << "zsh is not installed (apt-get install zsh)";
        EXPECT_EQ("", result.err) << c.line;
        EXPECT_EQ(c.offered, result.out) << c.line;
    }
}
