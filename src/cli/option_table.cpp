#include "cli/option_table.h"

#include <string_view>

namespace tikvor {

namespace {

// An entry of the usage text: its head (the word and its values) and the
// first line of the description on one line when the head fits the column,
// else the description below it; every further line of the description
// indented under the first.
constexpr std::size_t HEAD_WIDTH = 8;

void addEntry(std::string& text, const std::string& head, std::string_view description) {
    text += "  " + head;
    if (head.size() <= HEAD_WIDTH)
        text += std::string(HEAD_WIDTH - head.size(), ' ') + " - ";
    else
        text += "\n" + std::string(2 + HEAD_WIDTH + 1, ' ') + "- ";
    for (std::size_t start = 0;;) {
        std::size_t end = description.find('\n', start);
        text += description.substr(start, end - start);
        text += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
        text += std::string(2 + HEAD_WIDTH + 3, ' ');
    }
}

// A word and the names of its values, as the usage text shows them.
template <typename Word>
std::string head(const Word& word) {
    std::string text = word.word;
    for (int v = 0; v < word.valueCount(); ++v) text += std::string(" ") + word.values[v].name;
    return text;
}

}  // namespace

std::string usageText() {
    std::string text =
        "Usage:  TIKVOR <options> <lmpfile.lmp>\n"
        "On its own, shows:\n"
        "  Players,view,version,level,skill,rules,-respawn,-fast,-nomonsters\n"
        "Options:\n";
    for (const OptionWord& option : OPTION_WORDS) addEntry(text, head(option), option.usage);
    for (const SoleWord* sole : SOLE_WORDS) {
        std::string description = sole->usage;
        for (const char* alias : sole->aliases)
            if (alias != nullptr) description += std::string(alias == sole->aliases[0] ? " (also " : ", ") + alias;
        if (sole->aliases[0] != nullptr) description += ")";
        addEntry(text, head(*sole), description);
    }
    return text;
}

}  // namespace tikvor
