// Writes one of tikvor's shell completion scripts from its template, with
// what the table of options (cli/option_table.h) says in place of the
// template's @OPTION_WORDS@, @SOLE_WORDS@, @VALUE_KINDS@ and @SOLE_KINDS@.
//   make_completion <template> <script>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/option_table.h"

using namespace tikvor;

namespace {

// The word the scripts use for a kind of value.
const char* kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Number: return "number";
    case ValueKind::Player: return "player";
    case ValueKind::File: return "file";
    case ValueKind::Demo: return "demo";
    case ValueKind::Text: return "text";
    }
    return "number";
}

// The option words, space-separated.
std::string optionWords() {
    std::string words;
    for (const OptionWord& option : OPTION_WORDS) words += std::string(words.empty() ? "" : " ") + option.word;
    return words;
}

// The sole words, space-separated.
std::string soleWords() {
    std::string words;
    for (const SoleWord* sole : SOLE_WORDS) words += std::string(words.empty() ? "" : " ") + sole->word;
    return words;
}

// A case line: the pattern, then the kind of each value.
template <typename Word>
std::string caseLine(const std::string& pattern, const Word& word) {
    std::string line = "    " + pattern + ") echo";
    for (int v = 0; v < word.valueCount(); ++v) line += std::string(" ") + kindName(word.values[v].kind);
    return line + " ;;\n";
}

// A case line for each option word that takes values.
std::string valueKinds() {
    std::string lines;
    for (const OptionWord& option : OPTION_WORDS)
        if (option.valueCount() > 0) lines += caseLine(option.word, option);
    if (!lines.empty()) lines.pop_back();
    return lines;
}

// A case line for each sole word, with its aliases, quoted.
std::string soleKinds() {
    std::string lines;
    for (const SoleWord* sole : SOLE_WORDS) {
        std::string pattern = std::string("'") + sole->word + "'";
        for (const char* alias : sole->aliases)
            if (alias != nullptr) pattern += std::string(" | '") + alias + "'";
        lines += caseLine(pattern, *sole);
    }
    if (!lines.empty()) lines.pop_back();
    return lines;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_completion <template> <script>\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "make_completion: can't read %s\n", argv[1]);
        return 1;
    }
    replaceAll(text, "@OPTION_WORDS@", optionWords());
    replaceAll(text, "@SOLE_WORDS@", soleWords());
    replaceAll(text, "@VALUE_KINDS@", valueKinds());
    replaceAll(text, "@SOLE_KINDS@", soleKinds());
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_completion: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
