// -scan, -stats and -lastuse end to end: sound demos of one to four players,
// damaged ones, and the reports, compared with tests/golden/<name>.stdout.
#include <gtest/gtest.h>

#include "support/demo_builder.h"
#include "support/golden.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

const TicCommand IDLE{0, 0, 0, 0};
const TicCommand MOVE{1, 0, 0, 0};

// Position 0 of the two-player example of a thousand gametics: forward 700
// at 50, backward 90 at 25, strafes 100 and 99 at 40, turns 300 at 5 and
// 250 at 6, fire 333, use 12, change 3, idle 9.
TicCommand exampleCommand(std::uint32_t i) {
    TicCommand c{};
    c.forward = i < 700 ? 50 : i < 790 ? 231 : 0;
    c.side = i < 100 ? 216 : i < 199 ? 40 : 0;
    c.turn = i < 300 ? 251 : i < 550 ? 6 : 0;
    c.buttons = static_cast<std::uint8_t>((i < 333 ? BTN_FIRE : 0) | (i < 12 ? BTN_USE : 0) |
                                          (i < 3 ? BTN_CHANGE : 0) | (i >= 799 ? 0x08 : 0));
    return c;
}

void writeFixtures(const ScratchDir& dir) {
    dir.write("three.lmp", demoBytes(onePlayerHeader(), {{25, 0, 0, 0}, {231, 24, 255, 1}, {0, 0, 0, 0}}));
    dir.write("none.lmp", demoBytes(onePlayerHeader(), {}));
    dir.write("idle.lmp", demoBytes(onePlayerHeader(), commandsOf(1000, [](std::uint32_t) { return IDLE; })));
    // The example's position 0, and a second player who idles throughout.
    dir.write("example.lmp", demoBytes(twoPlayerHeader(), commandsOf(2000, [](std::uint32_t i) {
                  return i % 2 == 0 ? exampleCommand(i / 2) : IDLE;
              })));

    // Players 2 and 4 (Indigo and Red); Red uses last, at gametic 70.
    dir.write("indigo_red.lmp", demoBytes(headerWith({1, 3}), commandsOf(2 * 100, [](std::uint32_t i) {
                  TicCommand c{static_cast<std::uint8_t>(i % 2 == 0 ? 50 : 0xCE), 0, 0, 0};
                  if (i == 2 * 70 + 1 || i == 2 * 20) c.buttons = BTN_USE;
                  return c;
              })));
    // All four players; Red uses at gametic 2136, Green at 2136 before him.
    dir.write("four.lmp", demoBytes(headerWith({0, 1, 2, 3}), commandsOf(4 * 2200, [](std::uint32_t i) {
                  TicCommand c{static_cast<std::uint8_t>(i % 4 * 10), static_cast<std::uint8_t>(i % 3), 0, 0};
                  if (i == 4 * 2136 + 3 || i == 4 * 2136) c.buttons = BTN_USE;
                  if (i % 4 == 2 && i % 9 == 0) c.buttons = BTN_FIRE;
                  return c;
              })));
    // Player 3 alone; one use action, at gametic 70, then a held save key
    // (a save is never a use action) and a use with bit 0x40 at 90.
    dir.write("brown.lmp", demoBytes(headerWith({2}), commandsOf(100, [](std::uint32_t i) {
                  TicCommand c = IDLE;
                  if (i == 70) c.buttons = BTN_USE;
                  if (i == 80) c.buttons = 0x82;
                  if (i == 90) c.buttons = 0x42;
                  return c;
              })));
    // Pauses, saves to slots 5 and then 2, and an unknown special.
    dir.write("specials.lmp", demoBytes(headerWith({0, 2}), commandsOf(2 * 50, [](std::uint32_t i) {
                  TicCommand c = MOVE;
                  if (i == 10) c.buttons = 0x81;
                  if (i == 21) c.buttons = 0x92;
                  if (i == 40) c.buttons = 0x86;
                  if (i == 61) c.buttons = 0x80;
                  return c;
              })));

    // Damage. Two players, marker at position 1 of gametic 252, 2034 bytes.
    dir.write("boundary.lmp", demoBytes(twoPlayerHeader(), commandsOf(2 * 252 + 1, [](std::uint32_t) { return MOVE; })));
    // The same at gametic 5, 58 bytes.
    dir.write("faulty.lmp", demoBytes(twoPlayerHeader(), commandsOf(2 * 5 + 1, [](std::uint32_t) { return MOVE; })));
    // One player, marker at gametic 3 and bytes after it.
    dir.write("early.lmp", demoBytes(onePlayerHeader(), {MOVE, MOVE, MOVE}) + Bytes{1, 1, 1, 1, 128});
    // Two players: marker inside a gametic and before the end.
    dir.write("both.lmp", demoBytes(twoPlayerHeader(), {MOVE, MOVE, MOVE}) + Bytes{1, 1, 1, 1, 128});
    // 25 bytes: the third command ends in 128; 27 bytes: 10 and 128 after three.
    dir.write("cut25.lmp", demoBytesWithoutEnd(onePlayerHeader(), {MOVE, MOVE, {1, 0, 0, 128}}));
    dir.write("cut27.lmp", demoBytesWithoutEnd(onePlayerHeader(), {IDLE, IDLE, IDLE}) + Bytes{10, 128});
}

const GoldenCase CASES[] = {
    {"scan_sound", "-scan three.lmp", 0},
    {"scan_stats_lastuse_sound", "-scan -stats -lastuse three.lmp", 0},
    {"stats_no_gametic", "-stats -lastuse none.lmp", 0},
    {"stats_idle", "-stats idle.lmp", 0},
    {"stats_example", "-STATS example.lmp", 0},
    {"stats_lastuse_indigo_red", "-stats -lastuse indigo_red.lmp", 0},
    {"stats_lastuse_four", "-lastuse -stats four.lmp", 0},
    {"lastuse_brown", "-lastuse brown.lmp", 0},
    {"lastuse_none", "-lastuse idle.lmp", 0},
    {"stats_specials", "-stats specials.lmp", 0},
    {"scan_boundary", "-scan -stats boundary.lmp", 0},
    {"scan_faulty", "-scan faulty.lmp", 0},
    {"scan_early_end", "-scan -stats early.lmp", 0},
    {"scan_both_damages", "-scan both.lmp", 0},
    {"scan_cut25", "-scan -stats -lastuse cut25.lmp", 0},
    {"scan_cut27", "-stats cut27.lmp", 0},
};

}  // namespace

GOLDEN_TABLE(Analysis, CASES, writeFixtures);
