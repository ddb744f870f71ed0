// The bash completion as bash runs it: for each command line, the words it
// offers for the last word, in a directory of demos, other files and folders.
// The zsh completion in zsh: what its completion builtins are given, and
// what a Tab makes of a line.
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

const Words OPTIONS = {"-scan", "-stats", "-lastuse", "-svg", "-view", "-copy", "-append", "-cut", "-unpause", "-json", "-j", "-diff"};
const Words FIRST_WORDS = OPTIONS + Words{"-dump", "-compile", "--help", "--version"};
// The demos and folders of the directory below, in any case.
const Words DEMOS = {"one.lmp", "Two.Lmp", "THREE.LMP", "with space.lmp", "day:1.lmp", "day:2.lmp",
                     "maps", "old.lmp", "old:maps"};
const Words ALL_FILES = DEMOS + Words{"notes.txt", "other.bin", "day:notes.txt"};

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
    {"after_cut", {"-cut", "1", "2", "o"}, {"old.lmp", "one.lmp", "old:maps"}},
    {"diff_first_demo", {"-diff", ""}, DEMOS},
    {"diff_second_demo", {"-json", "-diff", "one.lmp", "T"}, {"THREE.LMP", "Two.Lmp"}},
    {"dump_demo", {"-dump", ""}, DEMOS},
    {"nothing_after_dump", {"-dump", "one.lmp", ""}, {}},
    {"compile_text", {"-compile", ""}, {"notes.txt", "day:notes.txt", "maps", "old.lmp", "old:maps"}},
    {"compile_text_in_folder", {"-COMPILE", "maps/"}, {"maps/e1m1.txt", "maps/sub"}},
    {"compile_new_demo", {"-compile", "notes.txt", ""}, DEMOS},
    {"nothing_after_compile", {"-compile", "notes.txt", "new.lmp", ""}, {}},
    {"nothing_after_help", {"--help", ""}, {}},
    {"nothing_after_alias", {"-h", ""}, {}},
    {"nothing_after_version", {"--VERSION", ""}, {}},
    // Bash splits a word at a colon and puts a word offered in place of
    // what follows the last one: what is offered is that part.
    {"demo_after_colon", {"-scan", "day:"}, {"1.lmp", "2.lmp"}},
    {"demo_after_colon_part", {"-STATS", "day:1"}, {"1.lmp"}},
    {"folder_after_colon", {"old:"}, {"maps/"}},
    {"demo_in_folder_after_colon", {"-scan", "old:maps/"}, {"maps/e1m1.lmp"}},
    {"file_after_colon", {"-copy", "0", "9", "day:n"}, {"notes.txt"}},
    {"demo_after_text_with_colon", {"-compile", "day:notes.txt", ""}, DEMOS},
    {"colon_after_blank", {"-scan", "day", ":"}, {}},
};

// The words that bash hands to a completion for a line typed as `typed`:
// COMP_WORDS splits each word typed into its runs of colons and the runs
// between them (":" is in COMP_WORDBREAKS: "day:1" is "day" ":" "1", "a::b"
// is "a" "::" "b"); COMP_LINE is the line.
std::vector<std::string> bashWords(const std::vector<std::string>& typed) {
    std::vector<std::string> words;
    for (const std::string& word : typed) {
        std::size_t start = 0;
        do {
            const bool colons = start < word.size() && word[start] == ':';
            std::size_t end = start;
            while (end < word.size() && (word[end] == ':') == colons) ++end;
            words.push_back(word.substr(start, end - start));
            start = end;
        } while (start < word.size());
    }
    return words;
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, Offers) {
    const CompletionCase& c = GetParam();
    ScratchDir dir;
    for (const char* name : {"one.lmp", "Two.Lmp", "THREE.LMP", "with space.lmp", "notes.txt", "other.bin"})
        dir.write(name, {});
    for (const char* name : {"maps", "maps/sub", "old.lmp"}) mkdir(dir.path(name).c_str(), 0755);
    dir.write("maps/e1m1.lmp", {});
    dir.write("maps/e1m1.txt", {});
    for (const char* name : {"day:1.lmp", "day:2.lmp", "day:notes.txt"}) dir.write(name, {});
    mkdir(dir.path("old:maps").c_str(), 0755);
    dir.write("old:maps/e1m1.lmp", {});

    std::string line = "tikvor";
    for (const std::string& word : c.words) line += " " + word;
    std::vector<std::string> command = {
        "bash", "--norc", "-c",
        "source \"$1\"; COMP_LINE=$2; COMP_POINT=${#COMP_LINE}; shift 2; COMP_WORDS=(tikvor \"$@\"); "
        "COMP_CWORD=$#; _tikvor; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash", TIKVOR_BASH_COMPLETION, line};
    const std::vector<std::string> words = bashWords(c.words);
    command.insert(command.end(), words.begin(), words.end());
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
         "compadd -M m:{a-zA-Z}={A-Za-z} -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j -diff -dump -compile --help --version\n"
         "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -scan ''", "compadd -M m:{a-zA-Z}={A-Za-z} -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j -diff\n"
                            "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -View ''", "compadd -- 1 2 3 4\n"},
        {"tikvor -copy 0 ''", "_message a whole number\n"},
        {"tikvor -copy 0 9 ''", "_files \n"},
        {"tikvor -append x.lmp -cut 1 2 ''", "compadd -M m:{a-zA-Z}={A-Za-z} -- -scan -stats -lastuse -svg -view -copy -append -cut -unpause -json -j -diff\n"
                                             "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -compile ''", "_files -g *.(#i)txt(-.)\n"},
        {"tikvor -compile - ''", "_files -g *.(#i)lmp(-.)\n"},
        {"tikvor -dump x.lmp ''", ""},
        {"tikvor --help ''", ""},
    };
    ScratchDir dir;
    if (dir.runCommand({"zsh", "-f", "-c", ":"}).exitStatus == 127)
        GTEST_SKIP() << "zsh is not installed, so its completion is not tested (apt-get install zsh)";
    for (const auto& c : cases) {
        RunResult result = dir.runCommand(
            {"zsh", "-f", "-c",
             "compadd() { print -r -- \"compadd $*\"; }; _files() { print -r -- \"_files $*\"; }; "
             "_message() { print -r -- \"_message $*\"; }; eval \"words=($1)\"; CURRENT=${#words}; source \"$2\"",
             "zsh", c.line, TIKVOR_ZSH_COMPLETION});
        EXPECT_EQ("", result.err) << c.line;
        EXPECT_EQ(c.offered, result.out) << c.line;
    }
}

// Each line typed into an interactive zsh (in a terminal of its own, with
// the completion system loaded), then Tab: the line that Tab makes of it.
// Option words match in any case, as in bash.
TEST(ZshCompletion, TabCompletesTheLine) {
    const struct {
        const char* typed;
        const char* completed;
    } cases[] = {
        {"tikvor -SC", "tikvor -scan "},
        {"tikvor -scan -VI", "tikvor -scan -view "},
        {"tikvor -view 2 -La", "tikvor -view 2 -lastuse "},
        {"tikvor --VER", "tikvor --version "},
        {"tikvor -COMPILE no", "tikvor -COMPILE notes.txt "},
        {"tikvor -scan day:1", "tikvor -scan day:1.lmp "},
        {"tikvor -scan -SX", "tikvor -scan -SX"},
    };
    ScratchDir dir;
    for (const char* name : {"one.lmp", "notes.txt", "day:1.lmp", "day:2.lmp"}) dir.write(name, {});
    // Each line is ended by a key bound to a widget that prints the line
    // between two control bytes, which the echo of what is typed never holds.
    const char* const script = R"(
        zmodload zsh/zpty || exit 2
        zpty -b shell zsh -f -i
        zpty -w shell "PS1=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D
            show() { print -r -- \$'\\1'\"\$BUFFER\"\$'\\2'; zle send-break; }; zle -N show; bindkey '^Xp' show"
        shift
        for line in "$@"; do
            zpty -w -n shell "$line"$'\t\C-xp'
            zpty -r shell out $'*\1*\2*'
            print -r -- "${${out##*$'\1'}%%$'\2'*}"
        done
        zpty -d shell)";
    std::string dirOfScript = TIKVOR_ZSH_COMPLETION;
    dirOfScript.erase(dirOfScript.rfind('/'));
    std::vector<std::string> command = {"timeout", "60", "zsh", "-f", "-c", script, "zsh", dirOfScript};
    std::string expected;
    for (const auto& c : cases) {
        command.push_back(c.typed);
        expected += std::string(c.completed) + "\n";
    }
    RunResult result = dir.runCommand(command);
    if (result.exitStatus == 127)
        GTEST_SKIP() << "zsh is not installed, so its completion is not tested (apt-get install zsh)";
    EXPECT_EQ(0, result.exitStatus) << result.err;
    EXPECT_EQ(expected, result.out);
}
