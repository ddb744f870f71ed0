// Writes the demos the page's tests drop on the page into one folder: every
// layout fixture, the sample, a damaged demo, and two files that are no
// demo (a picture and an empty file).
#include <cstdio>
#include <string>

#include "support/demo_builder.h"
#include "support/layout_fixtures.h"
#include "support/scratch_dir.h"

int main(int argc, char** argv) {
    using namespace tikvor;
    using namespace tikvor::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_web_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool written = true;
    for (const Fixture& f : fixtures()) written = writeFile(folder + "/" + f.file, wholeDemo(f)) && written;
    written = writeFile(folder + "/sample.lmp", sampleDemo()) && written;
    // Two players, three gametics and half of a fourth: the scan reports the
    // end marker in the middle of a gametic.
    Bytes cut = demoBytes(twoPlayerHeader(), commandsOf(7, [](std::uint32_t i) {
                                        return TicCommand{static_cast<std::uint8_t>(i + 1), 0, 0, 0};
                                    }));
    written = writeFile(folder + "/cut.lmp", cut) && written;
    // Commands of four players, 4-byte and 5-byte, in many blocks: the
    // counting and the decoding in vectors, against the native build's; in
    // demos of several MiB, which the page reads a part at a time.
    // Each byte in a range of its own (forward 0 to 49, side -1 to -60, the
    // buttons' low bits), so that a byte taken from the wrong place shows;
    // the 16-bit turns' high bytes 0, 127 or 255, so that a low byte of 128
    // or more carrying 1 into them shows as well.
    std::uint32_t seed = 26;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const std::uint8_t highTurns[] = {0x00, 0x7F, 0xFF};
    std::vector<TicCommand> commands;
    std::vector<LongTurnCommand> longCommands;
    for (int i = 0; i < 4 * 400000; ++i) {
        const auto forward = static_cast<std::uint8_t>(next() % 50);
        const auto side = static_cast<std::uint8_t>(0x100 - 1 - next() % 60);
        const auto turn = static_cast<std::uint16_t>(next() | highTurns[next() % 3] << 8);
        const auto buttons = static_cast<std::uint8_t>(next() & 0x3F);
        commands.push_back({forward, side, static_cast<std::uint8_t>(turn >> 8), buttons});
        longCommands.push_back({forward, side, turn, buttons});
    }
    const DemoHeader four = headerWith({0, 1, 2, 3});
    written = writeFile(folder + "/random.lmp", demoBytes(four, commands)) && written;  // 6.4 MB
    Bytes turns = layoutHeader(Layout::V111, four) + longTurnBytes(longCommands);
    turns.push_back(END_MARKER);
    written = writeFile(folder + "/turns.lmp", turns) && written;  // 8 MB
    const Bytes picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    written = writeFile(folder + "/picture.png", picture) && written;
    written = writeFile(folder + "/empty.lmp", {}) && written;
    if (!written) {
        std::fprintf(stderr, "write_web_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
