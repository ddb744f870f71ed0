// Writes an archive of demos for the archive benchmark (bench/archive_bench.sh):
// `count` demos in `directory`, the layouts in turn (the classic one, every
// later one, and both prefixes), 1 to 4 players, with a footer on every other
// demo that can carry one. Two shapes:
//   spread      every demo its own, sizes spread evenly on a log scale from
//               1 KiB to 1 MiB (1.47 GB for 10,000): every thread busy reading
//   recordings  a hundred recordings, each copied count / 100 times, the way
//               players keep them: 2 KiB to 600 KiB, half of them below 6 KiB
//               (185 MB for 10,000), so that handing demos out costs the most
//
//   make_bench_archive <directory> <count> [spread | recordings]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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

// Demo `n` of the spread shape: its own size, log-uniform from 1 KiB to 1 MiB.
Bytes spreadDemo(long n, long count, Random& random) {
    const Row& row = ROWS[static_cast<std::size_t>(n) % std::size(ROWS)];
    const double spread = count > 1 ? static_cast<double>(random.below(1u << 20)) / (1u << 20) : 0;
    const auto size = static_cast<std::size_t>(1024.0 * std::pow(1024.0, spread));
    return demoOf(row, 1 + random.below(4), size, n % 2 == 0, random);
}

constexpr std::size_t RECORDINGS = 100;

// The standard normal quantile of `p`, by bisection on erfc.
double normalQuantile(double p) {
    double low = -10, high = 10;
    for (int step = 0; step < 100; ++step) {
        const double middle = (low + high) / 2;
        (0.5 * std::erfc(-middle / std::sqrt(2.0)) < p ? low : high) = middle;
    }
    return (low + high) / 2;
}

// The recordings shape: sizes at the percentiles of a log-normal spread
// (median 6 KiB, sigma 1.3) kept within 2 KiB to 600 KiB, the smallest and
// the largest at the two ends; the sizes are dealt out of order, so that
// small and large demos alternate in the archive as in a player's folder.
std::vector<Bytes> recordings(Random& random) {
    std::vector<Bytes> made;
    for (std::size_t r = 0; r < RECORDINGS; ++r) {
        const std::size_t rank = r * 37 % RECORDINGS;
        const double p = (static_cast<double>(rank) + 0.5) / RECORDINGS;
        double size = 6144.0 * std::exp(1.3 * normalQuantile(p));
        if (rank == 0) size = 2048;
        if (rank == RECORDINGS - 1) size = 600 * 1024;
        size = std::clamp(size, 2048.0, 600.0 * 1024);
        made.push_back(demoOf(ROWS[r % std::size(ROWS)], 1 + random.below(4), static_cast<std::size_t>(size),
                              r % 2 == 0, random));
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view shape = argc == 4 ? argv[3] : "spread";
    if ((argc != 3 && argc != 4) || (shape != "spread" && shape != "recordings")) {
        std::fprintf(stderr, "usage: make_bench_archive <directory> <count> [spread | recordings]\n");
        return 1;
    }
    const std::string directory = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    Random random;
    const std::vector<Bytes> copied = shape == "recordings" ? recordings(random) : std::vector<Bytes>{};
    for (long n = 0; n < count; ++n) {
        const Bytes demo = copied.empty() ? spreadDemo(n, count, random)
                                          : copied[static_cast<std::size_t>(n) % copied.size()];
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
