// Every word the command line takes, with its values and its entry in the
// usage text: the one table that the option loop, the usage text and the
// shell completions (completion/make_completion) are made from. An option
// is added with one row here, in the order of the table in
// docs/reference.md, and its case in the option loop (cli/options.cpp).
#pragma once
#include <string>

namespace tikvor {

// What a value is, for the option loop and for the shell's completion.
enum class ValueKind {
    Number,  // a whole number; nothing to complete
    Player,  // a whole number; completed as the players 1 to 4
    File,    // any file name
    Demo,    // a demo: a name that ends in .lmp in any case
    Text,    // a text file: a name that ends in .txt in any case
};

// Whether the option loop reads a value of this kind as a whole number.
constexpr bool isNumberKind(ValueKind kind) { return kind == ValueKind::Number || kind == ValueKind::Player; }

struct OptionValue {
    const char* name = nullptr;  // as the usage text shows it; none past the last value
    ValueKind kind = ValueKind::Number;
};

constexpr int MAX_VALUES = 3;  // the most values an option takes

// How many of the values are given: those before the first without a name.
constexpr int countValues(const OptionValue (&values)[MAX_VALUES]) {
    int count = 0;
    while (count < MAX_VALUES && values[count].name != nullptr) ++count;
    return count;
}

struct OptionWord {
    const char* word;
    OptionValue values[MAX_VALUES];  // the number values come first
    const char* usage;               // its description, lines apart by "\n"
    const char* needs;               // the values, for the message when they are missing
    const char* numbersAre;          // the number values, for the message when one is not whole
    // An edit or -j, which a run may give only once (a second would stand
    // in for the first's values).
    bool once = false;
    // Changes or writes a demo: a run with it takes one demo only.
    bool edit = false;
    // Writes a file of its own for the demo, not a demo: a run with it takes
    // one demo only, and no -json.
    bool writesFile = false;
    // Its values are never words of the command line: a word where one
    // stands is a value forgotten, refused as such, and no option.
    bool valuesNeverWords = false;

    constexpr int valueCount() const { return countValues(values); }
    constexpr int numberCount() const {
        int count = 0;
        while (count < valueCount() && isNumberKind(values[count].kind)) ++count;
        return count;
    }
};

constexpr ValueKind NUMBER = ValueKind::Number, PLAYER = ValueKind::Player, FILE_NAME = ValueKind::File;

inline constexpr OptionWord OPTION_WORDS[] = {
    {"-scan", {}, "Sees whether the LMP is OK", "", ""},
    {"-stats", {},
     "Shows the following extra information:\n"
     "- Usage of keyboard or mouse (keyboard flicker = mouse)\n"
     "- Shows player movement activity!\n"
     "- Use of specials ... -turbo, pausing, saving",
     "", ""},
    {"-lastuse", {},
     "Checks for last 'USE' action in the LMP (useful for finding the\n"
     "gametic or second the level exit was pressed).",
     "", ""},
    {"-svg", {{"<out.svg>", FILE_NAME}},
     "Draws the LMP's inputs over time into <out.svg>, a picture (SVG),\n"
     "and scans the LMP; not with the edits",
     "an output file <out.svg>", "", true, false, true, true},
    {"-view", {{"X", PLAYER}}, "Changes the player status view to 'X' (range 1-4)", "a player number X",
     "a whole player number", true, true},
    {"-copy", {{"X", NUMBER}, {"Y", NUMBER}, {"<Z.lmp>", FILE_NAME}},
     "Copies a section of LMP from gametic X to gametic Y into <Z.lmp>",
     "two gametic numbers X Y and an output file <Z.lmp>", "whole gametic numbers", true, true},
    {"-append", {{"<x.lmp>", FILE_NAME}}, "Appends <lmpfile.lmp> with <x.lmp>", "the file <x.lmp> to append", "", true, true},
    {"-cut", {{"X", NUMBER}, {"Y", NUMBER}}, "Cuts out a section from gametic X to gametic Y",
     "two gametic numbers X Y", "whole gametic numbers", true, true},
    {"-unpause", {}, "Removes pauses COMPLETELY. Note - unreliable when LMP uses save", "", "", false, true},
    {"-json", {},
     "Prints one JSON object a demo instead of the text, alone or with\n"
     "-scan, -stats, -lastuse",
     "", ""},
    {"-j", {{"N", NUMBER}}, "Reads several demos with N threads (default: one a processor)", "a number of threads N",
     "a whole number of threads", true, false, false, true},
    {"-diff", {{"<a.lmp>", ValueKind::Demo}, {"<b.lmp>", ValueKind::Demo}},
     "Compares two demos: their headers, and where their inputs part\n"
     "and for which player; alone, with -json or with -svg <out.svg>\n"
     "(a picture of both). Exit status 0: the same, 1: they differ,\n"
     "2: a demo could not be read or the picture not written",
     "two demos <a.lmp> <b.lmp>", "", true},
};

// A word that makes the whole command line with its values, if any; the
// other words for it.
struct SoleWord {
    const char* word;
    const char* aliases[3];
    OptionValue values[MAX_VALUES];
    const char* usage;

    constexpr int valueCount() const { return countValues(values); }
};

inline constexpr SoleWord DUMP_WORD{"-dump", {}, {{"<lmpfile.lmp>", ValueKind::Demo}},
                                   "Writes the LMP as text to standard output, with no other option"};
inline constexpr SoleWord COMPILE_WORD{"-compile", {}, {{"<text|->", ValueKind::Text}, {"<new.lmp>", ValueKind::Demo}},
                                      "Makes <new.lmp> from the text (- reads standard input),\n"
                                      "with no other option"};
inline constexpr SoleWord HELP_WORD{"--help", {"-h", "-?", "/?"}, {}, "Shows this text, as the only argument"};
inline constexpr SoleWord VERSION_WORD{"--version", {}, {}, "Shows the name and version, as the only argument"};
// In the order of the table in docs/reference.md, after the option words.
inline constexpr const SoleWord* SOLE_WORDS[] = {&DUMP_WORD, &COMPILE_WORD, &HELP_WORD, &VERSION_WORD};

// The usage text: the command line, then every option word with its values
// and description, then the sole words with theirs.
std::string usageText();

}  // namespace tikvor
