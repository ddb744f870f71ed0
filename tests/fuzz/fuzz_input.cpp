#include "fuzz/fuzz_input.h"

#include <sstream>

namespace tikvor::fuzz {

namespace {

struct Cursor {
    const std::uint8_t* data;
    std::size_t size, next = 0;
    std::uint8_t take() { return next < size ? data[next++] : 0; }
};

std::string swapCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string fileNameFor(std::size_t index, const std::string& demoFile) {
    std::string name = FILE_NAMES[index % FILE_NAME_COUNT];
    if (name == "@@") return swapCase(demoFile);
    if (std::size_t at = name.find('@'); at != std::string::npos) name.replace(at, 1, demoFile);
    return name;
}

std::string demoNameFor(std::uint8_t b, const std::string& demoFile) {
    switch (b & 7) {
    case 4: return "./" + demoFile;
    case 5: return "sub/../" + demoFile;
    case 6: return swapCase(demoFile);
    case 7: return fileNameFor(b >> 3, demoFile);
    default: return demoFile;
    }
}

std::string numberFor(Cursor& in) {
    std::uint8_t b = in.take();
    if (b < NUMBER_EDGE) return std::to_string(int{b} - 8);
    if (b < NUMBER_WIDE) return EDGE_NUMBERS[(b - NUMBER_EDGE) % EDGE_NUMBER_COUNT];
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in.take()) << (8 * i);
    return std::to_string(static_cast<std::int32_t>(value));
}

// The k-th option word of a template: all capitals when bit k of the mask
// is set, else a capital after the dash when bit k + 4 is.
std::string optionWord(std::string word, std::uint8_t caseMask, int k) {
    if (k < 4 && (caseMask >> k & 1) != 0) return swapCase(word);
    if (k < 4 && (caseMask >> (k + 4) & 1) != 0 && word.size() > 1 && word[1] >= 'a' && word[1] <= 'z') word[1] = static_cast<char>(word[1] - 'a' + 'A');
    return word;
}

}  // namespace

FuzzCase decodeFuzzInput(const std::uint8_t* data, std::size_t size) {
    Cursor in{data, size};
    FuzzCase fuzzCase;
    const std::uint8_t setup = in.take();
    fuzzCase.demoFile = DEMO_FILE_NAMES[setup & SETUP_DEMO_NAME_MASK];
    fuzzCase.secondPresent = (setup & SETUP_SECOND) != 0;
    fuzzCase.temp = static_cast<TempFile>((setup >> SETUP_TEMP_SHIFT) & 3);
    fuzzCase.outPresent = (setup & SETUP_OUT) != 0;
    fuzzCase.subPresent = (setup & SETUP_SUB) != 0;

    if ((setup & SETUP_FREE_TEXT) != 0) {
        std::size_t length = in.take();
        std::string text;
        for (std::size_t i = 0; i < length && in.next < in.size; ++i) {
            char c = static_cast<char>(in.take());
            // No '/': every name stays inside the run's directory. No line end:
            // a name cannot fake the tool's own lines.
            text += c == '/' || c == '\n' ? '_' : c;
        }
        if (!text.empty()) {
            std::string word;
            for (char c : text) {
                if (c == ' ' || c == '\0') {
                    fuzzCase.arguments.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            fuzzCase.arguments.push_back(word);
        }
    } else {
        const char* pattern = TEMPLATES[in.take() % TEMPLATE_COUNT];
        const std::uint8_t caseMask = in.take();
        std::istringstream words(pattern);
        int optionIndex = 0;
        for (std::string word; words >> word;) {
            if (word == "%D") fuzzCase.arguments.push_back(demoNameFor(in.take(), fuzzCase.demoFile));
            else if (word == "%f") fuzzCase.arguments.push_back(fileNameFor(in.take(), fuzzCase.demoFile));
            else if (word == "%n") fuzzCase.arguments.push_back(numberFor(in));
            else fuzzCase.arguments.push_back(optionWord(word, caseMask, optionIndex++));
        }
    }

    std::size_t demoLength = in.take();
    demoLength |= static_cast<std::size_t>(in.take()) << 8;
    if (demoLength > in.size - in.next) demoLength = in.size - in.next;
    fuzzCase.demo.assign(data + in.next, data + in.next + demoLength);
    fuzzCase.second.assign(data + in.next + demoLength, data + in.size);
    return fuzzCase;
}

Bytes encodeTemplateInput(std::uint8_t setup, std::size_t templateIndex, std::uint8_t caseMask,
                          const Bytes& placeholders, const Bytes& demo, const Bytes& second) {
    Bytes input{static_cast<std::uint8_t>(setup & ~SETUP_FREE_TEXT), static_cast<std::uint8_t>(templateIndex),
                caseMask};
    input.insert(input.end(), placeholders.begin(), placeholders.end());
    input.push_back(static_cast<std::uint8_t>(demo.size() & 0xFF));
    input.push_back(static_cast<std::uint8_t>(demo.size() >> 8 & 0xFF));
    input.insert(input.end(), demo.begin(), demo.end());
    input.insert(input.end(), second.begin(), second.end());
    return input;
}

}  // namespace tikvor::fuzz
