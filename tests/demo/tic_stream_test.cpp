// Measuring fixed-length commands: the end marker found at every command
// start, at every vector width, and a byte of 128 elsewhere taken as data.
#include "demo/tic_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tikvor;

TEST(MeasureCommands, EndMarkerAtEveryCommandStart) {
    std::vector<VectorWidth> widths = {VectorWidth::None, VectorWidth::Bytes16};
    if (widestVectors() == VectorWidth::Bytes32) widths.push_back(VectorWidth::Bytes32);
    constexpr std::size_t COMMANDS = 200;
    std::mt19937 random(3);
    for (std::uint32_t size : {TIC_COMMAND_SIZE, LONG_TURN_COMMAND_SIZE}) {
        DemoLayout layout;
        layout.commandSize = size;
        // 200 commands and a byte cut short, with 128 in no other byte, or
        // now and then in any byte but a command's first.
        std::vector<std::vector<std::uint8_t>> streams(2, std::vector<std::uint8_t>(COMMANDS * size + 1));
        for (std::size_t i = 0; i < streams[0].size(); ++i) {
            streams[0][i] = i % size == 0 ? static_cast<std::uint8_t>(random() % 128) : 7;
            streams[1][i] = i % size != 0 && random() % 40 == 0 ? 128 : streams[0][i];
        }
        for (const std::vector<std::uint8_t>& stream : streams) {
            for (VectorWidth width : widths) {
                for (std::size_t marker = 0; marker <= COMMANDS; ++marker) {
                    std::vector<std::uint8_t> bytes = stream;
                    if (marker < COMMANDS) bytes[marker * size] = END_MARKER;
                    const std::string where = std::to_string(size) + "-byte commands, marker at " +
                                              std::to_string(marker) + ", width " +
                                              std::to_string(static_cast<int>(width));
                    const CommandRun run = measureCommands(layout, bytes.data(), bytes.size(), UINT64_MAX, width);
                    EXPECT_EQ(marker, run.commands) << where;
                    EXPECT_EQ(marker * size, run.bytes) << where;
                    EXPECT_EQ(marker < COMMANDS, run.marker) << where;
                    // No further than asked.
                    const CommandRun limited = measureCommands(layout, bytes.data(), bytes.size(), 50, width);
                    EXPECT_EQ(std::min<std::size_t>(marker, 50), limited.commands) << where;
                    EXPECT_EQ(marker < 50, limited.marker) << where;
                }
            }
        }
    }
}

// The search for marked commands that the pause removal runs: a buttons byte
// picked by the test, or the end marker, at every command of a stream, at
// every width; bytes that would be picked in any other place of a command
// are passed over.
TEST(FindMarkedCommand, PickedButtonsOrMarkerAtEveryCommand) {
    std::vector<VectorWidth> widths = {VectorWidth::None, VectorWidth::Bytes16};
    if (widestVectors() == VectorWidth::Bytes32) widths.push_back(VectorWidth::Bytes32);
    constexpr std::size_t COMMANDS = 150;
    const ButtonsTest test{0x83, 0x81};  // a pause event
    std::mt19937 random(11);
    for (std::uint32_t size : {TIC_COMMAND_SIZE, LONG_TURN_COMMAND_SIZE}) {
        DemoLayout layout;
        layout.commandSize = size;
        // Buttons that the test does not pick (bits 0 and 7 never both set,
        // or bit 1 set as well); 0x81 and 128 in other bytes.
        std::vector<std::uint8_t> stream(COMMANDS * size);
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const std::size_t place = i % size;
            if (place == 0)
                stream[i] = random() % 40 == 0 ? 0x81 : static_cast<std::uint8_t>(random() % 128);
            else if (place == size - 1)
                stream[i] = static_cast<std::uint8_t>(random() % 2 == 0 ? random() & 0x7E : (random() & 0xFF) | 0x02);
            else
                stream[i] = random() % 20 == 0 ? (random() % 2 == 0 ? 0x81 : END_MARKER) : 7;
        }
        for (VectorWidth width : widths) {
            for (std::size_t marked = 0; marked <= COMMANDS; ++marked) {
                for (bool marker : {false, true}) {
                    std::vector<std::uint8_t> bytes = stream;
                    if (marked < COMMANDS) {
                        if (marker)
                            bytes[marked * size] = END_MARKER;
                        else
                            bytes[marked * size + size - 1] = static_cast<std::uint8_t>(0x81 | (random() & 0x7C));
                    }
                    const std::string where = std::to_string(size) + "-byte commands, " +
                                              (marker ? "marker" : "buttons") + " at " + std::to_string(marked) +
                                              ", width " + std::to_string(static_cast<int>(width));
                    EXPECT_EQ(marked * size, findMarkedCommand(layout, bytes.data(), bytes.size(), test, width))
                        << where;
                }
            }
        }
    }
}
