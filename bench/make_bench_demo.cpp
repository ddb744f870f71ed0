// Writes a sound one-player demo of about the given size in KiB for the scan
// benchmark: the header, gametics of varied play (running, strafing, mouse
// turns, fire, an occasional use and save), then the end marker.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_bench_demo <out.lmp> <size in KiB>\n");
        return 1;
    }
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1024;
    const std::uint64_t tics = (bytes - 14) / 4;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::uint8_t header[13] = {109, 3, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    std::fwrite(header, 1, sizeof header, out);

    std::uint32_t state = 2463534242u;  // xorshift32
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<std::uint8_t> block;
    block.reserve(1 << 16);
    for (std::uint64_t t = 0; t < tics; ++t) {
        const std::uint32_t r = next();
        std::uint8_t forward = static_cast<std::uint8_t>(r % 51);          // 0 to 50
        if ((r >> 8) % 8 == 0) forward = static_cast<std::uint8_t>(256 - forward);  // backward
        if (forward == 128) forward = 0;
        const auto side = static_cast<std::uint8_t>((r >> 11) % 4 == 0 ? (r >> 13) % 81 : 0);
        const auto turn = static_cast<std::uint8_t>(r >> 16);  // mouse: any byte
        std::uint8_t buttons = (r >> 24) % 3 == 0 ? 0x01 : 0x00;
        if ((r >> 26) == 0) buttons |= 0x02;
        if (t % 1000003 == 999) buttons = 0x8A;  // a save to slot 3 now and then
        block.insert(block.end(), {forward, side, turn, buttons});
        if (block.size() >= (1 << 16)) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    block.push_back(128);
    std::fwrite(block.data(), 1, block.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
