// The commands hash of the JSON report, held against the hash worked out
// here from its description (demo/commands_hash.h) with xxHash itself, for
// 4-byte commands and for 5-byte ones whose first fine turn stands at any
// command of a group, with and without a scan.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "support/demo_builder.h"
#include "support/layout_fixtures.h"
#include "support/scratch_dir.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// The hash as the description gives it: the players, where the commands of
// a fine turn begin, the hashes of both forms, 0 for the actions'.
std::string describedHash(const Bytes& presence, std::uint64_t fineFrom, const Bytes& counted, const Bytes& turns) {
    Bytes whole = presence;
    for (int b = 0; b < 8; ++b) whole.push_back(static_cast<std::uint8_t>(fineFrom >> (8 * b)));
    const auto append = [&whole](const Bytes& bytes) {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
        whole.insert(whole.end(), canonical.digest, canonical.digest + sizeof canonical.digest);
    };
    append(counted);
    if (fineFrom < counted.size() / TIC_COMMAND_SIZE + turns.size() / 5)
        append(turns);
    else
        whole.resize(whole.size() + 16);
    whole.resize(whole.size() + 16);
    XXH128_canonical_t hash;
    XXH128_canonicalFromHash(&hash, XXH3_128bits(whole.data(), whole.size()));
    std::string text;
    for (const unsigned char byte : hash.digest) {
        static const char* const DIGITS = "0123456789abcdef";
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

// Commands of play, a few thousand: several read blocks' worth of groups.
TicCommand played(std::uint32_t i) {
    return TicCommand{static_cast<std::uint8_t>(25 + i % 30), static_cast<std::uint8_t>(i % 5 == 0 ? 0xF0 : 0),
                      static_cast<std::uint8_t>(i % 11), static_cast<std::uint8_t>(i % 3 == 0 ? BTN_FIRE : 0)};
}

std::string jsonHash(const ScratchDir& dir, const char* options) {
    const RunResult run = dir.run(std::string(options) + " demo.lmp");
    return nlohmann::json::parse(run.out)["commands_hash"].get<std::string>();
}

}  // namespace

TEST(CommandsHash, IsTheDescribedOne) {
    constexpr std::uint32_t COMMANDS = 2 * 3000;  // two players
    const std::vector<TicCommand> commands = commandsOf(COMMANDS, played);
    const Bytes presence = {1, 1, 0, 0};
    ScratchDir dir;
    dir.write("demo.lmp", demoBytes(twoPlayerHeader(), commands));
    const std::string fourBytes = describedHash(presence, COMMANDS, commandBytes(commands), {});
    EXPECT_EQ(fourBytes, jsonHash(dir, "-json"));
    EXPECT_EQ(fourBytes, jsonHash(dir, "-json -scan"));
    // The first fine turn at each end of a group of 32 and of 64, and beyond.
    for (const std::uint32_t fine : {0u, 1u, 31u, 32u, 63u, 64u, 77u, 127u, 4000u, COMMANDS - 1}) {
        SCOPED_TRACE(fine);
        Bytes turns = asLongTurns(commands);
        turns[fine * 5 + 2] = 0x40;           // its low byte
        turns[(COMMANDS - 1) * 5 + 2] = 0x01;  // and the last's
        dir.write("demo.lmp", layoutHeader(Layout::V111, twoPlayerHeader()) + turns + Bytes{END_MARKER});
        const Bytes counted = commandBytes(std::vector<TicCommand>(commands.begin(), commands.begin() + fine));
        const Bytes fineTurns(turns.begin() + fine * 5, turns.end());
        const std::string described = describedHash(presence, fine, counted, fineTurns);
        EXPECT_EQ(described, jsonHash(dir, "-json"));
        EXPECT_EQ(described, jsonHash(dir, "-json -scan"));
    }
}
