#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cli/option_table.h"

namespace tikvor {

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<std::int32_t> parseWholeNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return std::nullopt;
    // The largest size a value may have: 2^31 below zero, 2^31 - 1 above.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX};
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) return std::nullopt;
    }
    if (*p != '\0') return std::nullopt;
    return static_cast<std::int32_t>(negative ? -value : value);
}

namespace {

// The most numbers an option takes.
constexpr int MAX_NUMBERS = MAX_VALUES;

// The index of the option word `lowered` is, or -1.
int optionWordIndex(const std::string& lowered) {
    for (int word = 0; word < static_cast<int>(std::size(OPTION_WORDS)); ++word)
        if (lowered == OPTION_WORDS[word].word) return word;
    return -1;
}

// The index of an option word in the table, for a case label: a word that
// is not there fails the build.
consteval int wordIndex(std::string_view word) {
    for (int index = 0; index < static_cast<int>(std::size(OPTION_WORDS)); ++index)
        if (word == OPTION_WORDS[index].word) return index;
    throw "not an option word";
}

// Sets the fields of option `word`, met at argument i, and prints its
// announcement. `numbers` holds its number values, already read.
void apply(int word, std::size_t i, const std::vector<std::string>& typed,
           const std::vector<std::string>& lowered, const std::int32_t (&numbers)[MAX_NUMBERS],
           RunOptions& options) {
    switch (word) {
    case wordIndex("-scan"):
        options.scanRequested = true;
        appendFormatted(options.announcements, "--- LMP scan for errors\n");
        break;
    case wordIndex("-stats"):
        options.statsRequested = options.scanRequested = true;
        appendFormatted(options.announcements, "--- Finding extra stats and scanning LMP\n");
        break;
    case wordIndex("-lastuse"):
        options.lastUseRequested = options.scanRequested = true;
        appendFormatted(options.announcements, "--- Finding last 'USE' action and scanning LMP\n");
        break;
    case wordIndex("-svg"):
        options.svgRequested = options.scanRequested = true;
        options.svgPath = typed[i + 1];
        options.svgName = lowered[i + 1];
        appendFormatted(options.announcements, "--- Drawing the timeline into \"%s\" and scanning LMP\n",
                        options.svgName.c_str());
        break;
    case wordIndex("-view"): {
        auto view = static_cast<std::int16_t>(static_cast<std::uint16_t>(numbers[0]));
        options.newView = static_cast<std::int16_t>(view - 1);
        appendFormatted(options.announcements, "--- Changing viewpoint to player %d\n", view);
        break;
    }
    case wordIndex("-copy"):
        options.copyRequested = true;
        options.copyFrom = numbers[0];
        options.copyTo = numbers[1];
        options.copyOutPath = typed[i + 3];
        options.copyOutName = lowered[i + 3];
        appendFormatted(options.announcements, "--- Copying gametics %ld - %ld to \"%s\"\n",
                        static_cast<long>(options.copyFrom), static_cast<long>(options.copyTo),
                        options.copyOutName.c_str());
        break;
    case wordIndex("-append"):
        options.appendRequested = true;
        options.appendPath = typed[i + 1];
        options.appendName = lowered[i + 1];
        appendFormatted(options.announcements, "--- Appending with \"%s\"\n", options.appendName.c_str());
        break;
    case wordIndex("-cut"):
        options.cutRequested = true;
        options.cutFrom = numbers[0];
        options.cutTo = numbers[1];
        appendFormatted(options.announcements, "--- Cutting out gametics %ld - %ld\n",
                        static_cast<long>(options.cutFrom), static_cast<long>(options.cutTo));
        break;
    case wordIndex("-unpause"):
        options.unpauseRequested = true;
        appendFormatted(options.announcements, "--- Removing all pauses completely\n");
        break;
    // The JSON report and the threads change no report text: no announcement.
    case wordIndex("-json"): break;  // read before the options: asksForJson
    case wordIndex("-j"): options.threads = numbers[0]; break;
    default:
        break;
    }
}

}  // namespace

bool isOptionWord(const std::string& lowered) { return optionWordIndex(lowered) >= 0; }

namespace {

// Calls each(i, word) for every argument from 1 to before `end` that stands
// as an option word: the values of an option whose values are never words
// are passed over.
template <typename Each>
void forEachOptionWord(const std::vector<std::string>& lowered, std::size_t end, Each each) {
    for (std::size_t i = 1; i < end; ++i) {
        const int word = optionWordIndex(lowered[i]);
        if (word < 0) continue;
        each(i, word);
        if (OPTION_WORDS[word].valuesNeverWords) i += static_cast<std::size_t>(OPTION_WORDS[word].valueCount());
    }
}

// The refusal of a number of threads that -j does not take, as typed.
Outcome refuseThreads(const std::string& number) {
    return refuse("Error: -j needs a number of threads from 1 to %ld; \"%s\" is not one\n",
                  static_cast<long>(MAX_THREADS), number.c_str());
}

}  // namespace

namespace {

// Whether `lowered` is the sole word's word or one of its aliases.
bool namesSoleWord(const SoleWord& sole, const std::string& lowered) {
    if (lowered == sole.word) return true;
    for (const char* alias : sole.aliases)
        if (alias != nullptr && lowered == alias) return true;
    return false;
}

}  // namespace

bool isCommandWord(const std::string& lowered) {
    if (isOptionWord(lowered)) return true;
    for (const SoleWord* sole : SOLE_WORDS)
        if (namesSoleWord(*sole, lowered)) return true;
    return false;
}

std::size_t firstDemoName(const std::vector<std::string>& lowered) {
    std::size_t first = 1;
    std::size_t lastValue = 0;  // the last argument that an option met so far takes
    for (std::size_t i = 1; i < lowered.size(); ++i) {
        if (const int word = optionWordIndex(lowered[i]); word >= 0) {
            const auto values = static_cast<std::size_t>(OPTION_WORDS[word].valueCount());
            lastValue = std::max(lastValue, i + values);
            first = std::max(first, lastValue + 1);
            if (OPTION_WORDS[word].valuesNeverWords) i += values;
        } else if (i > lastValue && !lowered[i].empty() && lowered[i][0] == '-') {
            first = i + 1;  // an unknown option, which the option loop refuses
        }
    }
    return std::min(first, lowered.size() - 1);
}

// The values are compared with the option words in their turn, as the
// option loop compares them.
Outcome checkDemoNameLast(const std::vector<std::string>& lowered, std::size_t firstName, const std::string& name) {
    std::size_t lastValue = 0;  // the last argument that an option met so far takes
    std::size_t stray = 0;      // the first argument that is neither an option word nor a value
    for (std::size_t i = 1; i < firstName; ++i) {
        const int word = optionWordIndex(lowered[i]);
        if (word < 0) {
            if (i > lastValue && stray == 0) stray = i;
            continue;
        }
        const auto values = static_cast<std::size_t>(OPTION_WORDS[word].valueCount());
        if (stray != 0 && i + values >= firstName)
            return refuse("Error: the demo name must come last; \"%s\" stands before %s, and \"%s\" is taken as "
                          "the demo\n",
                          lowered[stray].c_str(), OPTION_WORDS[word].word, name.c_str());
        lastValue = std::max(lastValue, i + values);
    }
    return proceed();
}

bool asksForJson(const std::vector<std::string>& lowered, std::size_t firstName) {
    bool json = false;
    forEachOptionWord(lowered, firstName, [&](std::size_t, int word) {
        json = json || word == wordIndex("-json");
    });
    return json;
}

namespace {

// The first option word before `firstName` whose row has `flag` set.
const char* optionWordWith(bool OptionWord::*flag, const std::vector<std::string>& lowered, std::size_t firstName) {
    const char* found = nullptr;
    forEachOptionWord(lowered, firstName, [&](std::size_t, int word) {
        if (found == nullptr && OPTION_WORDS[word].*flag) found = OPTION_WORDS[word].word;
    });
    return found;
}

}  // namespace

const char* editOptionWord(const std::vector<std::string>& lowered, std::size_t firstName) {
    return optionWordWith(&OptionWord::edit, lowered, firstName);
}

const char* fileOptionWord(const std::vector<std::string>& lowered, std::size_t firstName) {
    return optionWordWith(&OptionWord::writesFile, lowered, firstName);
}

bool asksForHelp(const std::string& lowered) { return namesSoleWord(HELP_WORD, lowered); }

bool asksForVersion(const std::string& lowered) { return lowered == VERSION_WORD.word; }

// The values an option takes are not skipped: each is compared with the
// option words in its turn, and one that equals an option word sets that
// option as well; but for the values of -svg and -j, which are never words.
Outcome parseOptions(const std::vector<std::string>& typed, const std::vector<std::string>& lowered,
                     std::size_t demoIndex, RunOptions& options) {
    std::size_t lastValue = 0;  // the last argument that an option met so far takes
    bool met[std::size(OPTION_WORDS)] = {};
    for (std::size_t i = 1; i < demoIndex; ++i) {
        const int word = optionWordIndex(lowered[i]);
        if (word < 0) {
            if (i <= lastValue) continue;
            return refuse("Error: unknown option \"%s\" (run tikvor alone for the list)\n", lowered[i].c_str());
        }
        const OptionWord& option = OPTION_WORDS[word];
        if (option.once && met[word])
            return refuse("Error: %s is given twice; give %s once\n", option.word,
                          option.edit ? "each edit" : "it");
        met[word] = true;
        const auto values = static_cast<std::size_t>(option.valueCount());
        if (i + values >= demoIndex)
            return refuse("Error: %s needs %s before the demo name\n", option.word, option.needs);
        // A value that is a word of the command line (-j -json, -svg -scan)
        // is a value forgotten: no file of that name is written, and the
        // word is no option.
        for (int n = 0; option.valuesNeverWords && n < option.valueCount(); ++n) {
            const std::string& text = lowered[i + 1 + static_cast<std::size_t>(n)];
            if (!isCommandWord(text)) continue;
            options.refusesRun = true;
            if (word == wordIndex("-j")) return refuseThreads(text);
            return refuse("Error: %s needs %s before the demo name; \"%s\" is an option\n", option.word,
                          option.needs, text.c_str());
        }
        std::int32_t numbers[MAX_NUMBERS] = {};
        for (int n = 0; n < option.numberCount(); ++n) {
            const std::string& text = lowered[i + 1 + static_cast<std::size_t>(n)];
            std::optional<std::int32_t> number = parseWholeNumber(text);
            if (!number)
                return refuse("Error: %s needs %s; \"%s\" is not one\n", option.word, option.numbersAre,
                              text.c_str());
            numbers[n] = *number;
        }
        apply(word, i, typed, lowered, numbers, options);
        lastValue = std::max(lastValue, i + values);
    }
    return proceed();
}

Outcome checkExclusions(const RunOptions& options) {
    int edits = int{options.copyRequested} + int{options.appendRequested} +
                int{options.cutRequested} + int{options.unpauseRequested};
    if (edits > 1)
        return refuse("Error: only one of COPY,APPEND,CUT,UNPAUSE can be used at the same time!\n");
    if (options.svgRequested && (edits > 0 || options.newView != NO_VIEW_CHANGE))
        return refuse("Error: -svg does not go with -view, -copy, -append, -cut or -unpause; nothing was written\n");
    if (options.scanRequested && edits > 0)
        return refuse("Error: Cannot use SCAN,STATS,LASTUSE with COPY,APPEND,CUT,UNPAUSE!\n");
    if (options.threads && (*options.threads < 1 || *options.threads > MAX_THREADS))
        return refuseThreads(std::to_string(*options.threads));
    return proceed();
}

}  // namespace tikvor
