// The command line's option words, the values they take, and what the option
// loop makes of them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "demo/outcome.h"
#include "edit/view_change.h"

namespace tikvor {

// The most threads a run makes, and so the most that -j takes: more would
// only add memory.
constexpr std::int32_t MAX_THREADS = 256;

struct RunOptions {
    bool scanRequested = false;
    bool statsRequested = false;
    bool lastUseRequested = false;
    bool svgRequested = false;
    std::string svgPath, svgName;          // as typed, lower-cased
    std::int16_t newView = NO_VIEW_CHANGE;
    bool copyRequested = false;
    std::int32_t copyFrom = 0, copyTo = 0;
    std::string copyOutPath, copyOutName;  // as typed, lower-cased
    bool appendRequested = false;
    std::string appendPath, appendName;    // as typed, lower-cased
    bool cutRequested = false;
    std::int32_t cutFrom = 0, cutTo = 0;
    bool unpauseRequested = false;
    // -j: the threads that read several demos; none given: as many as the
    // processors the tool may use.
    std::optional<std::int32_t> threads;
    std::string announcements;  // a line for each option word met, in order
    // The option loop's refusal is of the run itself: a value forgotten
    // where an option's values are never words (-j -json). A run over
    // several demos, or with -json, gives it once, before any demo is opened.
    bool refusesRun = false;
};

// An argument as the option loop matches it and messages show it: the
// letters A to Z lowered, every other byte as typed.
std::string lowerCase(std::string text);

// A whole decimal number as an option value: optional leading white space
// (space, tab, line feed, vertical tab, form feed, carriage return), one
// optional sign, then only digits, within the signed 32-bit range. Nothing
// for any other text: letters or a space after the digits, a fraction, no
// digits at all, a number out of range.
std::optional<std::int32_t> parseWholeNumber(const std::string& text);

// Whether a lower-cased argument is one of the option words (cli/option_table.h).
bool isOptionWord(const std::string& lowered);

// Whether a lower-cased argument is any word of the command line: an option
// word, or a word that makes the whole command line (-dump, -compile,
// --help and its other spellings, --version).
bool isCommandWord(const std::string& lowered);

// Where the demo names begin among the lower-cased arguments: after the last
// option word and the values it takes, and after any other argument that
// begins with "-" and is no value (an unknown option, refused as such); never
// after the last argument. The values of an option whose values are never
// words (-svg, -j) are values, whatever they say; every other value that is
// an option word counts as that word too.
std::size_t firstDemoName(const std::vector<std::string>& lowered);

// The refusal of a command line whose demo name was typed before an option
// that then takes the last argument as its value ("d.lmp -svg old.svg",
// where old.svg is taken as the demo and opens no LMP): the demo name comes
// last. `firstName` is where the demo names begin; `name` the one that
// opened no LMP, which the refusal names (each of several demos is refused
// as it would be alone).
Outcome checkDemoNameLast(const std::vector<std::string>& lowered, std::size_t firstName, const std::string& name);

// Whether -json stands before `firstName`, as an option word (firstDemoName).
bool asksForJson(const std::vector<std::string>& lowered, std::size_t firstName);

// The first option word before `firstName` that edits a demo, or nullptr.
const char* editOptionWord(const std::vector<std::string>& lowered, std::size_t firstName);
// The same for one that writes a file of its own for the demo.
const char* fileOptionWord(const std::vector<std::string>& lowered, std::size_t firstName);

// Whether the only argument, lower-cased, asks for the usage text (--help,
// -h, -?, /?) or for the version (--version).
bool asksForHelp(const std::string& lowered);
bool asksForVersion(const std::string& lowered);

// The option loop over the arguments between the tool's name and the first
// demo name, at `demoIndex`. `typed` holds every argument as typed and `lowered` the same in lower
// case. Adds one announcement per option word met to options.announcements.
// Refuses, when it meets the argument, in place of its announcement: an
// option whose values would be the demo name or lie beyond it, a word of
// the command line as a value of -svg or -j (options.refusesRun), a number
// value that is not a whole number, an argument that is neither an option
// word nor a value of one, and a second -view, -copy, -append, -cut or -j.
Outcome parseOptions(const std::vector<std::string>& typed, const std::vector<std::string>& lowered,
                     std::size_t demoIndex, RunOptions& options);

// The rules on options that cannot go together, and a number of threads
// from 1 to MAX_THREADS.
Outcome checkExclusions(const RunOptions& options);

}  // namespace tikvor
