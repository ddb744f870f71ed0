#include "cli/options.h"

#include <cstdio>

namespace tikvor {

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::int32_t parseNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

namespace {

// How many values each option word takes, and what they are, for the
// message when they are missing.
struct OptionWord {
    const char* word;
    int values;
    const char* needs;
};

constexpr OptionWord OPTION_WORDS[] = {
    {"-scan", 0, ""},
    {"-stats", 0, ""},
    {"-lastuse", 0, ""},
    {"-view", 1, "a player number X"},
    {"-copy", 3, "two gametic numbers X Y and an output file <Z.lmp>"},
    {"-append", 1, "the file <x.lmp> to append"},
    {"-cut", 2, "two gametic numbers X Y"},
    {"-unpause", 0, ""},
};

void apply(int word, std::size_t i, const std::vector<std::string>& typed,
           const std::vector<std::string>& lowered, RunOptions& options) {
    switch (word) {
    case 0:
        options.scanRequested = true;
        appendFormatted(options.announcements, "--- LMP scan for errors\n");
        break;
    case 1:
        options.statsRequested = options.scanRequested = true;
        appendFormatted(options.announcements, "--- Finding extra stats and scanning LMP\n");
        break;
    case 2:
        options.lastUseRequested = options.scanRequested = true;
        appendFormatted(options.announcements, "--- Finding last 'USE' action and scanning LMP\n");
        break;
    case 3: {
        auto view = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(parseNumber(lowered[i + 1].c_str())));
        options.newView = static_cast<std::int16_t>(view - 1);
        appendFormatted(options.announcements, "--- Changing viewpoint to player %d\n", view);
        break;
    }
    case 4:
        options.copyRequested = true;
        options.copyFrom = parseNumber(lowered[i + 1].c_str());
        options.copyTo = parseNumber(lowered[i + 2].c_str());
        options.copyOutPath = typed[i + 3];
        options.copyOutName = lowered[i + 3];
        appendFormatted(options.announcements, "--- Copying gametics %ld - %ld to \"%s\"\n",
                        static_cast<long>(options.copyFrom), static_cast<long>(options.copyTo),
                        options.copyOutName.c_str());
        break;
    case 5:
        options.appendRequested = true;
        options.appendPath = typed[i + 1];
        options.appendName = lowered[i + 1];
        appendFormatted(options.announcements, "--- Appending with \"%s\"\n", options.appendName.c_str());
        break;
    case 6:
        options.cutRequested = true;
        options.cutFrom = parseNumber(lowered[i + 1].c_str());
        options.cutTo = parseNumber(lowered[i + 2].c_str());
        appendFormatted(options.announcements, "--- Cutting out gametics %ld - %ld\n",
                        static_cast<long>(options.cutFrom), static_cast<long>(options.cutTo));
        break;
    default:
        options.unpauseRequested = true;
        appendFormatted(options.announcements, "--- Removing all pauses completely\n");
        break;
    }
}

}  // namespace

Outcome parseOptions(const std::vector<std::string>& typed,
                     const std::vector<std::string>& lowered, RunOptions& options) {
    const std::size_t demoIndex = lowered.size() - 1;
    for (std::size_t i = 1; i < demoIndex; ++i) {
        for (int word = 0; word < static_cast<int>(std::size(OPTION_WORDS)); ++word) {
            const OptionWord& option = OPTION_WORDS[word];
            if (lowered[i] != option.word) continue;
            if (i + static_cast<std::size_t>(option.values) >= demoIndex)
                return refuse("Error: %s needs %s before the demo name\n", option.word, option.needs);
            apply(word, i, typed, lowered, options);
        }
    }
    return proceed();
}

Outcome checkExclusions(const RunOptions& options) {
    int edits = int{options.copyRequested} + int{options.appendRequested} +
                int{options.cutRequested} + int{options.unpauseRequested};
    if (edits > 1)
        return refuse("Error: only one of COPY,APPEND,CUT,UNPAUSE can be used at the same time!\n");
    if (options.scanRequested && edits > 0)
        return refuse("Error: Cannot use SCAN,STATS,LASTUSE with COPY,APPEND,CUT,UNPAUSE!\n");
    return proceed();
}

}  // namespace tikvor
