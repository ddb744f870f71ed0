// Writes a sound demo of about the given size in KiB for the scan benchmark:
// a header of the chosen layout, gametics of plausible play for each player,
// the end marker and, for the long header, a text footer.
//
//   make_bench_demo <out.lmp> <size in KiB> <players 1-4> <classic|long-turns|coarse-turns|long-header> [rare]
//
// classic: version 1.9, 4-byte commands; long-turns: version 1.11, 5-byte
// commands; coarse-turns: the same with each turn as the classic demo holds
// it (a low byte of 0), the classic demo's moves; long-header: version 2.21
// (90-byte header), 5-byte commands and a footer. With `rare`, every command's buttons byte has bit 0x40 or 0x80 set
// (unknown actions, pauses, saves): the worst case of the scan's fast path.
//
// Each player runs a small model of play: stretches of running, backing off,
// strafing and standing still, a mouse turn that drifts and eases off, fire in
// bursts, now and then a use or a weapon change, and a save every few minutes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_random.h"

namespace {

using Random = BenchRandom;

// What a player is doing; each stretch lasts some gametics.
enum class Activity { Run, Walk, Back, Strafe, Stand };

struct Player {
    Random random;
    Activity activity = Activity::Run;
    std::uint32_t left = 0;  // gametics left of the activity
    int turn = 0;            // the mouse's turn, in 16-bit units
    int turnDrift = 0;
    int strafeSign = 1;
    std::uint32_t fireLeft = 0;

    // One gametic's command: forward, side, 16-bit turn, buttons.
    void next(std::uint8_t& forward, std::uint8_t& side, std::uint16_t& turn16, std::uint8_t& buttons, bool rare,
              std::uint64_t tic) {
        if (left == 0) {
            const std::uint32_t r = random.below(100);
            activity = r < 55 ? Activity::Run : r < 70 ? Activity::Walk : r < 78 ? Activity::Back
                     : r < 92 ? Activity::Strafe : Activity::Stand;
            left = 10 + random.below(activity == Activity::Stand ? 200 : 120);
            strafeSign = random.chance(500) ? 1 : -1;
        }
        --left;
        int f = 0, s = 0;
        switch (activity) {
        case Activity::Run: f = 50; s = random.chance(150) ? 40 * strafeSign : 0; break;
        case Activity::Walk: f = 25; break;
        case Activity::Back: f = -25 - 25 * static_cast<int>(random.below(2)); break;
        case Activity::Strafe: s = 40 * strafeSign; f = random.chance(500) ? 50 : 0; break;
        case Activity::Stand: break;
        }
        forward = static_cast<std::uint8_t>(f);
        side = static_cast<std::uint8_t>(s);
        // The mouse: a drift that changes now and then, eased towards rest.
        if (random.chance(60)) turnDrift = static_cast<int>(random.below(16001)) - 8000;
        if (activity == Activity::Stand && random.chance(300)) turnDrift = 0;
        turn = (turn * 3 + turnDrift) / 4 + static_cast<int>(random.below(129)) - 64;
        if (turn > 0x7000) turn = 0x7000;
        if (turn < -0x7000) turn = -0x7000;
        turn16 = static_cast<std::uint16_t>(turn);
        if (fireLeft == 0 && random.chance(20)) fireLeft = 5 + random.below(60);
        buttons = 0;
        if (fireLeft > 0) {
            --fireLeft;
            buttons |= 0x01;
        }
        if (random.chance(4)) buttons |= 0x02;               // use
        if (random.chance(1)) buttons |= 0x04 | (random.below(7) << 3);  // weapon change
        if (tic % 6007 == 3001) buttons = 0x80 | 0x02 | (random.below(8) << 2);  // a save
        if (rare) {
            // Every command a special or an unknown action.
            switch (random.below(3)) {
            case 0: buttons = static_cast<std::uint8_t>(0x40 | (buttons & 0x3F)); break;
            case 1: buttons = 0x81; break;                                            // pause
            default: buttons = static_cast<std::uint8_t>(0x82 | (random.below(8) << 2)); break;  // save
            }
        }
    }
};

// Headers: the classic 13 bytes (version 1.9 or 1.11), or version 2.21's
// signature, count N = 25 and 32 presence bytes.
std::vector<std::uint8_t> header(const std::string& layout, std::uint32_t players) {
    if (layout == "long-header") {
        std::vector<std::uint8_t> h(90, 0);
        const std::uint8_t start[] = {221, 0x1D, 0x4D, 0x42, 0x46, 0xE6, 0x00, 3, 1, 1, 0};
        std::memcpy(h.data(), start, sizeof start);
        h[32] = 25;
        for (std::uint32_t p = 0; p < players; ++p) h[58 + p] = 1;
        return h;
    }
    std::vector<std::uint8_t> h = {layout == "classic" ? std::uint8_t{109} : std::uint8_t{111}, 3, 1, 1, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0};
    for (std::uint32_t p = 0; p < players; ++p) h[9 + p] = 1;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string layout = argc >= 5 ? argv[4] : "";
    if ((argc != 5 && argc != 6) || (layout != "classic" && layout != "long-turns" && layout != "coarse-turns" &&
                                           layout != "long-header") ||
        (argc == 6 && std::strcmp(argv[5], "rare") != 0)) {
        std::fprintf(stderr, "usage: make_bench_demo <out.lmp> <size in KiB> <players 1-4> "
                             "<classic|long-turns|coarse-turns|long-header> [rare]\n");
        return 1;
    }
    const std::uint32_t players = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (players < 1 || players > 4) {
        std::fprintf(stderr, "make_bench_demo: 1 to 4 players\n");
        return 1;
    }
    const bool rare = argc == 6;
    const bool longTurns = layout != "classic";
    const std::uint64_t commandSize = longTurns ? 5 : 4;
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1024;
    const std::vector<std::uint8_t> head = header(layout, players);
    const std::uint64_t tics = (bytes - head.size() - 1) / (commandSize * players);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fwrite(head.data(), 1, head.size(), out);
    std::vector<Player> model(players);
    for (std::uint32_t p = 0; p < players; ++p) model[p].random.state = 2463534242u + 7919u * p;
    std::vector<std::uint8_t> block;
    block.reserve(1 << 17);
    for (std::uint64_t t = 0; t < tics; ++t) {
        for (Player& player : model) {
            std::uint8_t forward, side, buttons;
            std::uint16_t turn;
            player.next(forward, side, turn, buttons, rare, t);
            if (layout == "coarse-turns")
                block.insert(block.end(), {forward, side, 0, static_cast<std::uint8_t>((turn + 128) >> 8), buttons});
            else if (longTurns)
                block.insert(block.end(), {forward, side, static_cast<std::uint8_t>(turn),
                                           static_cast<std::uint8_t>(turn >> 8), buttons});
            else  // the byte a 4-byte recording holds
                block.insert(block.end(), {forward, side, static_cast<std::uint8_t>((turn + 128) >> 8), buttons});
        }
        if (block.size() >= (1 << 16)) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    block.push_back(128);
    if (layout == "long-header") {
        const char footer[] = "bench engine 1.0\n-data game.dat -record demo\n";
        block.insert(block.end(), footer, footer + std::strlen(footer));
    }
    std::fwrite(block.data(), 1, block.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
