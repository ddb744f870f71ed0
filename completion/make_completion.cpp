// Writes one of tikvor's shell completion scripts from its template, with
// what the table of options (cli/option_table.h) says in place of the
// template's @OPTION_WORDS@, @SOLE_WORDS@, @SOLE_CASE@ and @VALUE_KINDS@.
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

// The sole words, space-separated; with every alias, as a case pattern.
std::string soleWords() {
    std::string words;
    for (const SoleWord* sole : SOLE_WORDS) words += std::string(words.empty() ? "" : " ") + sole->word;
    return words;
}

std::string soleCase() {
    std::string pattern;
    auto add = [&](const char* word) { pattern += std::string(pattern.empty() ? "'" : " | '") + word + "'"; };
    for (const SoleWord* sole : SOLE_WORDS) {
        add(sole->word);
        for (const char* alias : sole->aliases)
            if (alias != nullptr) add(alias);
    }
    return pattern;
}

// A case line for each option that takes values: the word, then the kind of
// each value.
std::string valueKinds() {
    std::string lines;
    for (const OptionWord& option : OPTION_WORDS) {
        if (option.valueCount() == 0) continue;
        lines += std::string("    ") + option.word + ") echo";
        for (int v = 0; v < option.valueCount(); ++v) lines += std::string(" ") + kindName(option.values[v].kind);
        lines += " ;;\n";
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
    replaceAll(text, "@SOLE_CASE@", soleCase());
    replaceAll(text, "@VALUE_KINDS@", valueKinds());
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_completion: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
