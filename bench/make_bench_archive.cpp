// Writes an archive of demos for the archive benchmark (bench/archive_bench.sh):
// `count` demos in `directory`, the layouts in turn (the classic one, every
// later one, and both prefixes), 1 to 4 players, sizes spread evenly on a
// log scale from 1 KiB to 1 MiB, with a footer on every other demo that can
// carry one.
//
//   make_bench_archive <directory> <count>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_random.h"

#include "demo/layout.h"
#include "support/demo_builder.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

using Random = BenchRandom;

// A command of some play: running, strafing, turning, firing, now and then a use.
TicCommand playCommand(Random& random) {
    static const std::uint8_t FORWARD[] = {0, 25, 50, 50, 50, 0xCE};
    static const std::uint8_t SIDE[] = {0, 0, 0, 40, 0xD8};
    const std::uint32_t b = random.below(100);
    return TicCommand{FORWARD[random.below(6)], SIDE[random.below(5)], static_cast<std::uint8_t>(random.below(256)),
                      static_cast<std::uint8_t>(b < 30 ? BTN_FIRE : b < 32 ? BTN_USE : 0)};
}

enum class Kind { Classic, Layout, MapNames, ActionBytes };

struct Row {
    Kind kind;
    Layout layout;
};

const Row ROWS[] = {
    {Kind::Classic, Layout::V111},   {Kind::Layout, Layout::V111},  {Kind::Layout, Layout::V200},
    {Kind::Layout, Layout::V201},    {Kind::Layout, Layout::V202},  {Kind::Layout, Layout::V203B},
    {Kind::Layout, Layout::V203A},   {Kind::Layout, Layout::V210},  {Kind::Layout, Layout::V213},
    {Kind::Layout, Layout::V214},    {Kind::Layout, Layout::V221},  {Kind::Layout, Layout::V221_OLD},
    {Kind::MapNames, Layout::V202},  {Kind::ActionBytes, Layout::V221},
};

Bytes demoOf(const Row& row, std::uint32_t players, std::size_t size, bool footer, Random& random) {
    DemoHeader fields = headerWith({0});
    for (std::uint32_t p = 0; p < players; ++p) fields.playerInGame[p] = 1;
    fields.skill = 3;
    Bytes head;
    bool longTurn = false, actions = false;
    switch (row.kind) {
    case Kind::Classic: head = headerBytes(fields); break;
    case Kind::Layout:
        head = layoutHeader(row.layout, fields, 0);
        longTurn = longTurns(row.layout);
        break;
    case Kind::MapNames: head = mapNamesPrefix({"UMAPINFO"}) + layoutHeader(row.layout, fields, 0); break;
    case Kind::ActionBytes:
        head = actionBytesPrefix(2, 0, 0) + layoutHeader(row.layout, fields, 0);
        longTurn = actions = true;
        break;
    }
    const std::size_t commandSize = (longTurn ? 5 : 4) + (actions ? 1 : 0);
    const std::size_t tics = size > head.size() + 1 ? (size - head.size() - 1) / (commandSize * players) : 0;
    std::vector<TicCommand> commands;
    commands.reserve(tics * players);
    for (std::size_t i = 0; i < tics * players; ++i) commands.push_back(playCommand(random));
    Bytes bytes = head;
    if (!longTurn) {
        bytes = bytes + commandBytes(commands);
    } else if (!actions) {
        bytes = bytes + asLongTurns(commands);
    } else {
        const Bytes base = asLongTurns(commands);
        for (std::size_t c = 0; c < commands.size(); ++c) {
            bytes.insert(bytes.end(), base.begin() + 5 * c, base.begin() + 5 * (c + 1));
            bytes.push_back(0);  // an action byte without data
        }
        writeBigEndian32(&bytes[8], static_cast<std::uint32_t>(bytes.size()));
        writeBigEndian32(&bytes[12], static_cast<std::uint32_t>(tics));
    }
    bytes.push_back(END_MARKER);
    if (footer && row.kind != Kind::Classic) bytes = bytes + textBytes("bench engine 1.0\n-data game.dat -record demo\n");
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bench_archive <directory> <count>\n");
        return 1;
    }
    const std::string directory = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    Random random;
    for (long n = 0; n < count; ++n) {
        const Row& row = ROWS[static_cast<std::size_t>(n) % std::size(ROWS)];
        const double spread = count > 1 ? static_cast<double>(random.below(1u << 20)) / (1u << 20) : 0;
        const auto size = static_cast<std::size_t>(1024.0 * std::pow(1024.0, spread));
        const Bytes demo = demoOf(row, 1 + random.below(4), size, n % 2 == 0, random);
        char name[32];
        std::snprintf(name, sizeof name, "/demo%05ld.lmp", n);
        std::FILE* out = std::fopen((directory + name).c_str(), "wb");
        if (out == nullptr || std::fwrite(demo.data(), 1, demo.size(), out) != demo.size() || std::fclose(out) != 0) {
            std::perror(name + 1);
            return 1;
        }
    }
    return 0;
}
