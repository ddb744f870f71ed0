// Writes the fuzzer's seed corpus into the directory named on the command
// line: demos made by the tests' demo builder (sound ones of 1 to 4 players
// and every kind of damage), each under every argument template, once with
// fitting numbers and names and once with edge values.
#include <cstdio>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;
using tikvor::fuzz::encodeTemplateInput;

namespace {

struct Seed {
    const char* name;
    Bytes bytes;
};

TicCommand moving(std::uint32_t t) {
    return {static_cast<std::uint8_t>(t % 3 == 0 ? 50 : 0xE7), static_cast<std::uint8_t>(t % 5 == 0 ? 128 : 24),
            static_cast<std::uint8_t>(t % 4 == 0 ? 0xFB : 128), static_cast<std::uint8_t>(t % 7 == 0 ? BTN_FIRE : 0)};
}

// `tics` gametics of `players` players; the player at position `pauser`
// pauses at gametic 5 and resumes at 9, saves at 12 and uses at 14.
Bytes soundDemo(std::initializer_list<int> players, std::uint32_t tics, std::uint32_t pauser = 0) {
    const auto count = static_cast<std::uint32_t>(players.size());
    DemoHeader header = headerWith(players);
    header.viewPlayer = static_cast<std::uint8_t>(*players.begin());
    return demoBytes(header, commandsOf(tics * count, [&](std::uint32_t i) {
        TicCommand c = moving(i);
        std::uint32_t t = i / count;
        if (i % count == pauser && (t == 5 || t == 9)) c.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (i % count == pauser && t == 12) c.buttons = BTN_SPECIAL | SPECIAL_SAVE | (5 << 2);
        if (t == 14) c.buttons = BTN_USE;
        if (t == 16) c.buttons = 0xC1;  // unknown for the scan, a pause for the unpause
        return c;
    }));
}

std::vector<Seed> demos() {
    const TicCommand idle{0, 0, 0, 0}, step{1, 128, 128, 128};
    DemoHeader one = onePlayerHeader(), two = twoPlayerHeader();
    DemoHeader odd = headerWith({1, 3});
    odd.skill = 9;
    odd.rules = 7;
    odd.viewPlayer = 3;
    DemoHeader old = one;
    old.version = 103;
    DemoHeader first = one;
    first.version = 104;
    std::vector<Seed> seeds = {
        {"one", soundDemo({0}, 20)},
        {"two", soundDemo({0, 1}, 18, 1)},
        {"three", soundDemo({0, 2, 3}, 18, 2)},
        {"four", soundDemo({0, 1, 2, 3}, 17, 3)},
        {"sample", sampleDemo()},
        {"odd_players", demoBytes(odd, commandsOf(2 * 6, [](std::uint32_t) { return TicCommand{1, 128, 2, 0}; }))},
        {"pause_never_ends", demoBytes(one, {step, {0, 0, 0, 0x81}, step, step})},
        {"two_pause_together", demoBytes(two, {idle, idle, {0, 0, 0, 0x81}, {0, 0, 0, 0x85}, idle, idle,
                                              idle, {0, 0, 0, 0x81}, step, step})},
        {"no_gametic", demoBytes(one, {})},
        {"version_104", demoBytes(first, {step})},
        // Damage.
        {"marker_inside_gametic", demoBytesWithoutEnd(two, {step, step, step, step, step}) + Bytes{128}},
        {"marker_before_end", demoBytesWithoutEnd(one, {step, step, step}) + Bytes{128, 5, 5} + commandBytes({step}) + Bytes{128}},
        {"cut_short", demoBytesWithoutEnd(one, {step, step, step}) + Bytes{1, 2, 128}},
        {"gametic_cut_short", demoBytesWithoutEnd(two, {step, step, step}) + Bytes{1, 2, 3, 4, 128}},
        {"no_marker", demoBytesWithoutEnd(one, {step, step})},
        {"empty", {}},
        {"short_header", {109, 0, 0, 128}},
        {"single_end_byte", {128}},
        {"no_player", demoBytes(headerWith({}), {step, step})},
        {"version_103", demoBytes(old, {step})},
    };
    return seeds;
}

std::vector<Seed> seconds() {
    const TicCommand step{3, 3, 3, 3};
    return {
        {"one", soundDemo({0}, 4)},
        {"two", soundDemo({0, 1}, 3)},
        {"no_marker", Bytes{'n', 'o', ' ', 'd', 'e', 'm', 'o', ' ', 'a', 't', ' ', 'a', 'l', 'l', '\n'}},
        {"marker_before_end", demoBytesWithoutEnd(onePlayerHeader(), {step}) + Bytes{128, 9, 9, 9, 128}},
        {"empty", {}},
    };
}

std::uint32_t ticsOf(const Bytes& demo) {
    if (demo.size() < HEADER_SIZE + 1) return 0;
    std::uint32_t players = 0;
    for (std::size_t p = 9; p < 13; ++p) players += demo[p] != 0;
    return players == 0 ? 0 : static_cast<std::uint32_t>((demo.size() - HEADER_SIZE) / (4 * players));
}

int firstPlayer(const Bytes& demo) {
    for (int p = 0; p < 4 && demo.size() >= HEADER_SIZE; ++p)
        if (demo[9 + static_cast<std::size_t>(p)] != 0) return p;
    return 0;
}

// The placeholder bytes for a template: numbers inside the demo and the
// usual names (edge = false), or edge numbers and odd names.
Bytes placeholdersFor(std::size_t templateIndex, const Bytes& demo, bool edge, std::size_t salt) {
    std::istringstream words(fuzz::TEMPLATES[templateIndex]);
    Bytes bytes;
    std::string previous;
    int numberInOption = 0;
    const std::uint32_t tics = ticsOf(demo);
    for (std::string word; words >> word; previous = word) {
        if (word[0] != '%') {
            numberInOption = 0;
            continue;
        }
        if (word == "%D") {
            bytes.push_back(edge ? static_cast<std::uint8_t>(salt % 7) : fuzz::DEMO_AS_ON_DISK);
        } else if (word == "%f") {
            bool append = previous == "-append";
            std::size_t name = edge ? salt % fuzz::FILE_NAME_COUNT : append ? 3 : 0;
            bytes.push_back(fuzz::fileName(name));
        } else if (edge) {
            bytes.push_back(fuzz::edgeNumber((salt + 5 * static_cast<std::size_t>(numberInOption++)) % fuzz::EDGE_NUMBER_COUNT));
        } else if (previous == "-view") {
            bytes.push_back(fuzz::smallNumber(firstPlayer(demo) + 1 + static_cast<int>(salt % 2)));
        } else {
            int from = static_cast<int>(salt % 3), to = tics > 2 ? static_cast<int>(tics) - 2 : 0;
            if (to > 110) to = 110;
            bytes.push_back(fuzz::smallNumber(numberInOption++ == 0 ? from : to));
        }
    }
    return bytes;
}

bool writeSeed(const std::string& dir, const std::string& name, const Bytes& bytes) {
    std::FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
    if (out == nullptr) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

Bytes freeText(std::uint8_t setup, const std::string& text, const Bytes& demo, const Bytes& second) {
    Bytes input{static_cast<std::uint8_t>(setup | fuzz::SETUP_FREE_TEXT), static_cast<std::uint8_t>(text.size())};
    input.insert(input.end(), text.begin(), text.end());
    input.push_back(static_cast<std::uint8_t>(demo.size() & 0xFF));
    input.push_back(static_cast<std::uint8_t>(demo.size() >> 8));
    return input + demo + second;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <directory>\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::vector<Seed> demoSeeds = demos(), secondSeeds = seconds();
    std::size_t count = 0, salt = 0;
    for (const Seed& demo : demoSeeds) {
        for (std::size_t t = 0; t < fuzz::TEMPLATE_COUNT; ++t) {
            for (bool edge : {false, true}) {
                ++salt;
                const Seed& second = secondSeeds[salt % secondSeeds.size()];
                std::uint8_t setup = fuzz::SETUP_SECOND;
                std::uint8_t caseMask = 0;
                if (edge) {
                    setup = static_cast<std::uint8_t>((salt % 4) | (salt % 3 == 0 ? 0 : fuzz::SETUP_SECOND) |
                                                      ((salt % 3) << fuzz::SETUP_TEMP_SHIFT) | fuzz::SETUP_OUT |
                                                      fuzz::SETUP_SUB);
                    caseMask = static_cast<std::uint8_t>(salt * 37);
                }
                Bytes input = encodeTemplateInput(setup, t, caseMask, placeholdersFor(t, demo.bytes, edge, salt),
                                                  demo.bytes, second.bytes);
                std::string name = std::string(demo.name) + "-t" + std::to_string(t) + (edge ? "-edge" : "");
                if (!writeSeed(dir, name, input)) return 1;
                ++count;
            }
        }
    }
    // Arguments as text: what no template spells.
    const Bytes sound = demoSeeds[1].bytes;
    const struct { const char* name; std::uint8_t setup; const char* text; } texts[] = {
        {"text-caps", fuzz::SETUP_SECOND | 1, "-SCAN -Stats -LASTUSE DEMO.LMP"},
        {"text-temp-demo", 3, "-cut 1 2 tikvor.tmp"},
        {"text-temp-unpause", 3, "-unpause -view 2 tikvor.tmp"},
        {"text-self-append", 0, "-append demo.lmp demo.lmp"},
        {"text-self-copy", 0, "-copy 0 3 demo.lmp demo.lmp"},
        {"text-copy-temp", 2u << fuzz::SETUP_TEMP_SHIFT, "-copy 1 2 tikvor.tmp demo.lmp"},
        {"text-empty-name", 0, "-view 1 "},
        {"text-none", 0, ""},
        {"text-name-last", 0, "demo.lmp -cut 1 1"},
    };
    for (const auto& text : texts) {
        if (!writeSeed(dir, text.name, freeText(text.setup, text.text, sound, secondSeeds[0].bytes))) return 1;
        ++count;
    }
    std::printf("%lu seeds in %s\n", static_cast<unsigned long>(count), dir.c_str());
    return 0;
}
