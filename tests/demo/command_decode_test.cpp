// Commands decoded many at a time give what decodeCommand gives for each, at
// every vector width.
#include "demo/command_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "demo/processor.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;

TEST(DecodeCommands, AsEachCommandIsDecoded) {
    // Turns whose low byte carries into the high one, or just does not.
    const std::uint16_t turns[] = {0x0000, 0x007F, 0x0080, 0x00FF, 0x7F80, 0x7FFF,
                                   0x8000, 0xFF7F, 0xFF80, 0xFFFF, 0x1234};
    std::mt19937 random(11);
    std::vector<LongTurnCommand> commands;
    for (int i = 0; i < 1000; ++i)
        commands.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                            i % 3 == 0 ? static_cast<std::uint16_t>(random()) : turns[random() % std::size(turns)],
                            static_cast<std::uint8_t>(random())});
    const Bytes bytes = longTurnBytes(commands);
    DemoLayout layout;
    layout.commandSize = LONG_TURN_COMMAND_SIZE;
    // Each width, and 32-byte vectors with and without the byte permutes.
    std::vector<std::pair<VectorWidth, bool>> loops = {{VectorWidth::None, false}, {VectorWidth::Bytes16, false}};
    if (widestVectors() == VectorWidth::Bytes32) loops.emplace_back(VectorWidth::Bytes32, false);
    if (bytePermutes()) loops.emplace_back(VectorWidth::Bytes32, true);
    // Every count up to a few groups of 16, and all of them, from a start
    // that is no multiple of 8 either.
    std::vector<std::size_t> counts;
    for (std::size_t count = 0; count <= 57; ++count) counts.push_back(count);
    for (const auto& [width, permutes] : loops) {
        for (std::size_t first : {std::size_t{0}, std::size_t{3}}) {
            counts.back() = commands.size() - first;
            for (std::size_t count : counts) {
                Bytes out(count * TIC_COMMAND_SIZE + 1, 0xEE);
                decodeCommands(layout, bytes.data() + first * LONG_TURN_COMMAND_SIZE, count, out.data(), width,
                               permutes);
                for (std::size_t i = 0; i < count; ++i) {
                    const TicCommand c = decodeCommand(layout, bytes.data() + (first + i) * LONG_TURN_COMMAND_SIZE);
                    const Bytes expected = {c.forward, c.side, c.turn, c.buttons};
                    ASSERT_EQ(expected, Bytes(out.begin() + i * 4, out.begin() + i * 4 + 4))
                        << "command " << first + i << " of " << count << ", width " << static_cast<int>(width)
                        << (permutes ? ", byte permutes" : "");
                }
                ASSERT_EQ(0xEE, out.back()) << "written past " << count << " commands";
            }
        }
    }
    // 4-byte commands are copied as they are.
    Bytes four = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes out(8);
    decodeCommands(DemoLayout{}, four.data(), 2, out.data(), VectorWidth::Bytes16);
    EXPECT_EQ(four, out);
}
