// Writes the fuzzer's seed corpus into the directory named on the command
// line: demos made by the tests' demo builder (sound ones of 1 to 4 players
// and every kind of damage; one of every layout and prefix, with every kind
// of footer), each under every argument template, once with fitting numbers
// and names (and a second demo of its own layout) and once with edge values.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;
using tikvor::fuzz::encodeTemplateInput;

namespace {

struct Seed {
    Seed(std::string name_, Bytes bytes_, std::uint32_t tics_ = 0, Bytes second_ = {})
        : name(std::move(name_)), bytes(std::move(bytes_)), tics(tics_), second(std::move(second_)) {}
    std::string name;
    Bytes bytes;
    std::uint32_t tics = 0;  // for the fitting numbers: the gametics
    int views[2] = {1, 3};   // and two view players (1 to 4)
    Bytes second;            // a demo to append that fits; none: one of seconds()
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
    for (Seed& seed : seeds) {
        seed.tics = ticsOf(seed.bytes);
        seed.views[0] = firstPlayer(seed.bytes) + 1;
        seed.views[1] = seed.views[0] + 1;
    }
    return seeds;
}

// ---- the layouts after the classic one ----

// Action bytes in turn, with every bit of data (0x02, 0x04, 0x20) alone and
// together; their data bytes are 128 now and then, which is no end marker.
const std::uint8_t ACTIONS[] = {0x00, 0x02, 0x04, 0x20, 0x26, 0x01, 0x22, 0x24, 0x80, 0x06, 0x00, 0xFF};

// What follows the end marker, of every kind.
struct FooterSeed {
    const char* name;
    Bytes bytes;
};

std::vector<FooterSeed> footers() {
    Bytes outside = blockFooter({{"PORTNAME", "Engine 1.0"}, {"CMDLINE", "-record x"}});
    outside[8] = 0xF0;  // the directory's offset, beyond the block
    Bytes lumpOutside = blockFooter({{"PORTNAME", "Engine 1.0"}});
    lumpOutside[12 + 10 + 4] = 0x40;  // the lump's size, beyond the block
    // Other lumps before, between and after, and bytes that belong to no
    // lump: the first lump is said to hold 3 of its 7 bytes.
    Bytes gaps = blockFooter({{"", "unnamed"},
                              {"PORTNAME", std::string("Engine\x01 3.0\t\0\0", 14)},
                              {"DEMOLUMP", "xx"},
                              {"CMDLINE", " -warp 1 " + std::string(220, 'w') + " \n"},
                              {"LAST", "z"}});
    gaps[gaps[8] + (std::size_t{gaps[9]} << 8) + 4] = 3;  // the directory's offset is below 65536
    return {
        {"none", {}},
        {"block", blockFooter({{"PORTNAME", "Engine 2.1.0 (x86_64)"}, {"CMDLINE", "-data game.dat -record demo"}})},
        {"text", textBytes("Engine 1.2.3\n-data game.dat -record demo -skill 4\r\n")},
        {"unrecognised", {0x00, 0x01, 0xFF, 0x80, 0x1B, '[', '2', 'J'}},
        {"block_outside", outside},
        {"block_lump_outside", lumpOutside},
        {"block_gaps", gaps},
        {"text_long", textBytes("E\n" + std::string(230, 'c') + "\t\n\n")},
        {"text_200", textBytes(std::string(200, 'e') + "\n" + std::string(201, 'c'))},
    };
}

// A base header of the table (nullopt: version 1.9's 13 bytes) with
// players 1 and 3, after `prefix`.
struct Shape {
    std::string name;
    std::optional<Layout> layout;
    Bytes prefix;
    bool actionBytes = false;
    std::uint8_t compatibility = 0;
};

// `tics` gametics of players 1 and 3 of `shape`, the end marker `markerAt`
// commands in (all of them when past the end) and `footer` after it. Player
// 1 pauses at gametic 3 and resumes at 6; gametic 8 has a save.
Bytes shapedDemo(const Shape& shape, std::uint32_t tics, const Bytes& footer, std::size_t markerAt = SIZE_MAX,
                 bool withMarker = true) {
    DemoHeader fields = headerWith({0, 2});
    fields.skill = 3;
    fields.map = 4;
    Bytes bytes =
        shape.prefix + (shape.layout ? layoutHeader(*shape.layout, fields, shape.compatibility) : headerBytes(fields));
    const bool wide = shape.layout && longTurns(*shape.layout);
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < 2 * tics && i < markerAt; ++i, ++written) {
        TicCommand c = moving(i);
        const std::uint32_t t = i / 2;
        if (i % 2 == 0 && (t == 3 || t == 6)) c.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (i % 2 == 1 && t == 8) c.buttons = BTN_SPECIAL | SPECIAL_SAVE | (1 << 2);
        if (wide) {
            const std::uint16_t turns[] = {0x1234, 0x00C0, 0xFF80, 0x8000, 0x007F, 0x0580};
            bytes = bytes + longTurnBytes({{c.forward, c.side, turns[i % 6], c.buttons}});
        } else {
            bytes = bytes + commandBytes({c});
        }
        if (!shape.actionBytes) continue;
        const std::uint8_t action = ACTIONS[i % sizeof ACTIONS];
        bytes.push_back(action);
        const std::size_t data = ((action & 2) ? 1 : 0) + ((action & 4) ? 1 : 0) + ((action & 0x20) ? 2 : 0);
        for (std::size_t k = 0; k < data; ++k) bytes.push_back(static_cast<std::uint8_t>(k == 0 ? 128 : i));
    }
    if (shape.actionBytes) {
        // The end marker's offset and the gametic count, as the demo holds them.
        const std::uint32_t values[2] = {static_cast<std::uint32_t>(bytes.size()), written / 2};
        for (std::size_t v = 0; v < 2; ++v)
            for (std::size_t k = 0; k < 4; ++k)
                bytes[8 + 4 * v + k] = static_cast<std::uint8_t>(values[v] >> (24 - 8 * k));
    }
    if (withMarker) bytes.push_back(END_MARKER);
    return bytes + footer;
}

std::vector<Shape> shapes() {
    return {
        {"v111", Layout::V111, {}},
        {"v200", Layout::V200, {}},
        {"v201", Layout::V201, {}},
        {"v201_compat", Layout::V201, {}, false, 1},
        {"v202", Layout::V202, {}},
        {"v203b", Layout::V203B, {}},
        {"v203a", Layout::V203A, {}},
        {"v210", Layout::V210, {}},
        {"v213", Layout::V213, {}},
        {"v214", Layout::V214, {}},
        {"v221", Layout::V221, {}},
        {"v221_old", Layout::V221_OLD, {}},
        {"names_map_v221", Layout::V221, mapNamesPrefix({"UMAPINFO"})},
        {"names_v202", Layout::V202, mapNamesPrefix({"GAMEPLAY", "MBF21"})},
        {"names_none_v109", std::nullopt, mapNamesPrefix({})},
        {"names_map_v109", std::nullopt, mapNamesPrefix({"X", "UMAPINFO"}, "E1M1\0\0\0\0")},
        {"actions1_v221", Layout::V221, actionBytesPrefix(1, 0, 0), true},
        {"actions2_v214", Layout::V214, actionBytesPrefix(2, 0, 0), true},
        {"actions3_v109", std::nullopt, actionBytesPrefix(3, 0, 0), true},
        {"actions2_v203a", Layout::V203A, actionBytesPrefix(2, 0, 0), true},
    };
}

std::vector<Seed> layoutDemos() {
    const std::vector<FooterSeed> endings = footers();
    const std::vector<Shape> all = shapes();
    std::vector<Seed> seeds;
    auto add = [&](std::string name, Bytes bytes, std::uint32_t tics, Bytes second) {
        seeds.emplace_back(std::move(name), std::move(bytes), tics, std::move(second));
    };
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Shape& shape = all[k];
        const FooterSeed& footer = endings[k % endings.size()];
        // Its second demo has a footer of its own, which the append drops.
        add(shape.name + "-" + footer.name, shapedDemo(shape, 12, footer.bytes), 12,
            shapedDemo(shape, 3, endings[(k + 1) % endings.size()].bytes));
    }
    // Every footer after one layout, and damage.
    const Shape& v221 = all[10];
    for (const FooterSeed& footer : endings)
        add("v221-" + std::string(footer.name), shapedDemo(v221, 5, footer.bytes), 5, shapedDemo(v221, 2, {}));
    const Shape& actions = all[16];
    const Bytes text = endings[2].bytes;
    add("v221-marker_inside_gametic", shapedDemo(v221, 6, text, 9), 4, {});
    add("actions-marker_inside_gametic", shapedDemo(actions, 6, text, 7), 3, {});
    add("v221-no_marker", shapedDemo(v221, 4, {}, SIZE_MAX, false), 0, {});
    add("actions-no_marker", shapedDemo(actions, 4, text, SIZE_MAX, false), 0, {});
    add("v221-128_inside_command", shapedDemo(v221, 2, {}, SIZE_MAX, false) + Bytes{1, 128, 2}, 0, {});
    Bytes wrongFigures = shapedDemo(actions, 5, {});
    wrongFigures[11] ^= 3;
    wrongFigures[15] = 9;
    add("actions-wrong_figures", wrongFigures, 5, shapedDemo(actions, 2, {}));
    const Bytes v200 = shapedDemo(all[1], 2, {});
    add("v200-header_cut_short", Bytes(v200.begin(), v200.begin() + 200) + Bytes{128}, 0, {});
    // The second name runs past the end of the file.
    const Bytes names = mapNamesPrefix({"UMAPINFO", "LONGNAME12"});
    add("names-cut_short", Bytes(names.begin(), names.begin() + 25) + Bytes{128}, 0, {});
    const Bytes short221 = shapedDemo(v221, 1, {});
    add("v221-count_cut_short", Bytes(short221.begin(), short221.begin() + 30) + Bytes{128}, 0, {});
    Bytes noSignature = shapedDemo(all[4], 3, {});
    noSignature[3] = 0;
    add("v202-no_signature", noSignature, 0, {});
    Bytes v112 = shapedDemo(all[0], 3, text);
    v112[0] = 112;
    add("v112-footer", v112, 0, {});
    // Versions 1.4 to 1.10 whose last byte is not 128: read to the marker,
    // the footer kept; with a second demo that has a footer or ends in 128.
    const Shape v109{"v109", std::nullopt, {}};
    for (std::size_t k : {1, 2, 4, 7})
        add("v109-" + std::string(endings[k].name), shapedDemo(v109, 10, endings[k].bytes), 10,
            shapedDemo(v109, 3, k % 2 == 0 ? Bytes{} : endings[k + 1].bytes));
    add("v109-unrecognised", shapedDemo(v109, 6, {0x00, 0x01, 0xFF, 0x1B}), 6, shapedDemo(v109, 2, {}));
    add("v109-marker_inside_gametic", shapedDemo(v109, 6, text, 9), 4, {});
    add("v109-no_marker", shapedDemo(v109, 4, {}, SIZE_MAX, false) + Bytes{1, 128, 2}, 0, {});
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

// The placeholder bytes for a template: numbers inside the demo and the
// usual names (edge = false), or edge numbers and odd names.
Bytes placeholdersFor(std::size_t templateIndex, const Seed& demo, bool edge, std::size_t salt) {
    std::istringstream words(fuzz::TEMPLATES[templateIndex]);
    Bytes bytes;
    std::string previous;
    int numberInOption = 0;
    const std::uint32_t tics = demo.tics;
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
            bytes.push_back(fuzz::smallNumber(demo.views[salt % 2]));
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
    // The later layouts: with the edge values, a second demo of another
    // layout now and then.
    std::vector<Seed> layoutSeeds = layoutDemos(), layoutSeconds = secondSeeds;
    const std::vector<Shape> all = shapes();
    layoutSeconds.emplace_back("v221", shapedDemo(all[10], 2, textBytes("E\n-x\n")));
    layoutSeconds.emplace_back("actions", shapedDemo(all[16], 2, {}));
    std::vector<std::pair<const Seed*, const std::vector<Seed>*>> inputs;
    for (const Seed& demo : demoSeeds) inputs.emplace_back(&demo, &secondSeeds);
    for (const Seed& demo : layoutSeeds) inputs.emplace_back(&demo, &layoutSeconds);
    std::size_t count = 0, salt = 0;
    for (const auto& [demo, demoSeconds] : inputs) {
        for (std::size_t t = 0; t < fuzz::TEMPLATE_COUNT; ++t) {
            for (bool edge : {false, true}) {
                ++salt;
                const Bytes& second = !edge && !demo->second.empty()
                                          ? demo->second
                                          : (*demoSeconds)[salt % demoSeconds->size()].bytes;
                std::uint8_t setup = fuzz::SETUP_SECOND;
                std::uint8_t caseMask = 0;
                if (edge) {
                    setup = static_cast<std::uint8_t>((salt % 4) | (salt % 3 == 0 ? 0 : fuzz::SETUP_SECOND) |
                                                      ((salt % 3) << fuzz::SETUP_TEMP_SHIFT) | fuzz::SETUP_OUT |
                                                      fuzz::SETUP_SUB);
                    caseMask = static_cast<std::uint8_t>(salt * 37);
                }
                Bytes input = encodeTemplateInput(setup, t, caseMask, placeholdersFor(t, *demo, edge, salt),
                                                  demo->bytes, second);
                std::string name = demo->name + "-t" + std::to_string(t) + (edge ? "-edge" : "");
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
    // An append of a demo of the next layout (most of them refused), and
    // the 13-byte headers with 4-byte and 5-byte commands, both ways.
    const Bytes classic = shapedDemo({"v109", std::nullopt, {}}, 3, {}), longTurn = shapedDemo(all[0], 3, {});
    std::vector<std::pair<std::string, std::pair<Bytes, Bytes>>> appends = {
        {"v109-append-v111", {classic, longTurn}}, {"v111-append-v109", {longTurn, classic}}};
    for (std::size_t k = 0; k + 1 < all.size(); ++k)
        appends.push_back({layoutSeeds[k].name + "-append-next", {layoutSeeds[k].bytes, layoutSeeds[k + 1].second}});
    for (const auto& [name, files] : appends) {
        const Bytes input = encodeTemplateInput(fuzz::SETUP_SECOND, 7, 0, {fuzz::fileName(3), fuzz::DEMO_AS_ON_DISK},
                                                files.first, files.second);
        if (!writeSeed(dir, name, input)) return 1;
        ++count;
    }
    for (const auto& text : texts) {
        if (!writeSeed(dir, text.name, freeText(text.setup, text.text, sound, secondSeeds[0].bytes))) return 1;
        ++count;
    }
    std::printf("%lu seeds in %s\n", static_cast<unsigned long>(count), dir.c_str());
    return 0;
}
