#include "analysis/lane_count.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "demo/command_decode.h"
#include "demo/processor.h"
#include "demo/vectors.h"

namespace tikvor {

namespace {

// A byte for each lane of the widest vector, by the lane's byte of a
// command: forward, side, turn, buttons.
using LaneBytes = std::array<std::uint8_t, WIDEST_VECTOR>;
constexpr LaneBytes byRole(std::array<std::uint8_t, TIC_COMMAND_SIZE> roles) {
    LaneBytes lanes{};
    for (std::size_t j = 0; j < WIDEST_VECTOR; ++j) lanes[j] = roles[j % TIC_COMMAND_SIZE];
    return lanes;
}

constexpr std::size_t FORWARD = 0, BUTTONS = 3;  // bytes of a command

// Blocks looked at together for a rare byte before the vectors one by one.
constexpr std::size_t SPECIALS_GROUP = 8;

// A byte counts in a field when (byte AND mask) = value, with mask and value
// by the lane's byte of the command, so that every lane does the same few
// operations; a mask of 0 with a value of 1 never matches.
struct LaneRule {
    LaneBytes mask, value;
};
constexpr LaneRule laneRule(std::array<std::uint8_t, 4> masks, std::array<std::uint8_t, 4> values) {
    return {byRole(masks), byRole(values)};
}
// Movement: a byte of 0; buttons: BTN_FIRE counted (bit 0x40 hides the button bits).
constexpr LaneRule RULE_A = laneRule({0xFF, 0xFF, 0xFF, BTN_UNKNOWN | BTN_FIRE}, {0x00, 0x00, 0x00, BTN_FIRE});
// Movement: a negative byte; buttons: BTN_USE counted.
constexpr LaneRule RULE_B = laneRule({0x80, 0x80, 0x80, BTN_UNKNOWN | BTN_USE}, {0x80, 0x80, 0x80, BTN_USE});
// Buttons: BTN_CHANGE counted.
constexpr LaneRule RULE_C = laneRule({0, 0, 0, BTN_UNKNOWN | BTN_CHANGE}, {1, 1, 1, BTN_CHANGE});
// A command is idle when forward and buttons are 0 and side and turn are 0 or
// 128 (forward is never 128 in a counted command): its 32-bit word AND this
// is 0.
constexpr LaneBytes IDLE_MASK = byRole({0xFF, 0x7F, 0x7F, 0xFF});
// The byte XOR this: movement bytes with their top bit flipped, so that the
// largest is 128 + the positive maximum (the end marker and a negative byte
// give less); buttons bytes as they are, so that the largest has bit 0x40 or
// 0x80 when any byte of the lane has.
constexpr LaneBytes TOP_FLIP = byRole({0x80, 0x80, 0x80, 0});
// The byte + this, whose smallest gives the negative maximum: forward bytes
// + 128 (the end marker gives 0, a negative byte 128 - its byteMagnitude),
// side and turn bytes - 129 (a negative byte gives 127 - its byteMagnitude,
// the byte 128 gives 255). The buttons lanes' smallest is not looked at.
constexpr LaneBytes LEAST_SHIFT = byRole({128, 127, 127, 0});
// Taken from a forward lane's smallest after the marker test: then every
// movement lane holds 127 - the negative maximum.
constexpr LaneBytes LEAST_ALIGN = byRole({1, 0, 0, 0});
// Lanes of one byte of a command: its bits that the flags of a chunk look at.
constexpr LaneBytes FORWARD_LANES = byRole({0xFF, 0, 0, 0});
constexpr LaneBytes BUTTONS_LANES = byRole({0, 0, 0, 0xFF});
constexpr LaneBytes SPECIAL_LANES = byRole({0, 0, 0, BTN_UNKNOWN | BTN_SPECIAL});

// The counts of a chunk, lane by lane, as 8-bit counters leave them.
struct ChunkCounts {
    std::uint8_t matchA[BLOCK_BYTES], matchB[BLOCK_BYTES], matchC[BLOCK_BYTES];
    // Movement lanes: 128 + the positive maximum, 127 - the negative maximum.
    std::uint8_t positiveTop[BLOCK_BYTES], negativeLeast[BLOCK_BYTES];
    std::uint32_t idle[BLOCK_COMMANDS];
    // Seen anywhere in the chunk: a command that starts with END_MARKER, bit
    // 0x40 or 0x80 in a buttons byte, BTN_USE in one (a use action when no
    // such bit is seen).
    bool marker, special, use;
};

// Counts `blocks` blocks at `commands`, a strip of N lanes at a time over the
// whole chunk, which stays in the cache; one vector register per field (the
// rules are read from memory as they are used), no branch but the loops'.
// The end marker is the one forward byte whose byte + 128 is 0.
template <std::size_t N>
[[gnu::always_inline]] inline void countLanes(const std::uint8_t* commands, std::size_t blocks, ChunkCounts& chunk) {
    using Bytes = typename Vectors<N>::Bytes;
    using Words = typename Vectors<N>::Words;
    Bytes maskA, valueA, maskB, valueB, maskC, valueC, topFlip, leastShift, leastAlign, forwardLanes, buttonsLanes,
        specialLanes;
    loadVector(maskA, RULE_A.mask.data());
    loadVector(valueA, RULE_A.value.data());
    loadVector(maskB, RULE_B.mask.data());
    loadVector(valueB, RULE_B.value.data());
    loadVector(maskC, RULE_C.mask.data());
    loadVector(valueC, RULE_C.value.data());
    loadVector(topFlip, TOP_FLIP.data());
    loadVector(leastShift, LEAST_SHIFT.data());
    loadVector(leastAlign, LEAST_ALIGN.data());
    loadVector(forwardLanes, FORWARD_LANES.data());
    loadVector(buttonsLanes, BUTTONS_LANES.data());
    loadVector(specialLanes, SPECIAL_LANES.data());
    Words idleMask;
    loadVector(idleMask, IDLE_MASK.data());
    Bytes markers{}, specials{}, uses{};
    for (std::size_t strip = 0; strip < BLOCK_BYTES / N; ++strip) {
        const std::uint8_t* first = commands + strip * N;
        Bytes a{}, b{}, c{}, top{};
        Bytes least = ~Bytes{};
        Words idle{};
#pragma GCC unroll 2
        for (std::size_t k = 0; k < blocks; ++k) {
            Bytes v;
            loadVector(v, first + k * BLOCK_BYTES);
            a -= reinterpret_cast<Bytes>((v & maskA) == valueA);
            b -= reinterpret_cast<Bytes>((v & maskB) == valueB);
            c -= reinterpret_cast<Bytes>((v & maskC) == valueC);
            const Bytes flipped = v ^ topFlip;
            top = flipped > top ? flipped : top;
            const Bytes shifted = v + leastShift;
            least = shifted < least ? shifted : least;
            idle -= reinterpret_cast<Words>((reinterpret_cast<Words>(v) & idleMask) == 0);
        }
        markers |= reinterpret_cast<Bytes>(least == 0) & forwardLanes;
        least -= leastAlign;
        const std::size_t lane = strip * N;
        std::memcpy(chunk.matchA + lane, &a, N);
        std::memcpy(chunk.matchB + lane, &b, N);
        std::memcpy(chunk.matchC + lane, &c, N);
        std::memcpy(chunk.positiveTop + lane, &top, N);
        std::memcpy(chunk.negativeLeast + lane, &least, N);
        std::memcpy(chunk.idle + lane / TIC_COMMAND_SIZE, &idle, N);
        uses |= b & buttonsLanes;
        specials |= top & specialLanes;
    }
    chunk.marker = anySet<N>(markers);
    chunk.special = anySet<N>(specials);
    chunk.use = anySet<N>(uses);
}

// Adds a chunk of `blocks` blocks to the tallies.
[[gnu::always_inline]] inline void addChunk(const ChunkCounts& chunk, std::size_t blocks, LaneTallies& lanes) {
    lanes.blocks += static_cast<std::uint32_t>(blocks);
    for (std::size_t j = 0; j < BLOCK_BYTES; ++j) {
        lanes.zeroOrFire[j] += chunk.matchA[j];
        lanes.negativeOrUse[j] += chunk.matchB[j];
        lanes.change[j] += chunk.matchC[j];
        const std::uint8_t top = chunk.positiveTop[j], least = chunk.negativeLeast[j];
        const std::uint8_t positiveMax = top >= 0x80 ? static_cast<std::uint8_t>(top - 0x80) : 0;
        const std::uint8_t negativeMax = least <= 126 ? static_cast<std::uint8_t>(127 - least) : 0;
        lanes.positiveMax[j] = std::max(lanes.positiveMax[j], positiveMax);
        lanes.negativeMax[j] = std::max(lanes.negativeMax[j], negativeMax);
    }
    for (std::size_t w = 0; w < BLOCK_COMMANDS; ++w) lanes.idle[w] += chunk.idle[w];
}

// The specials of a chunk whose buttons have bit 0x40 or 0x80 somewhere
// (SPECIAL_BITS, analysis/scan.h).
constexpr std::uint8_t UNKNOWN_SPECIAL_BITS = BTN_SPECIAL;  // and with type 3
constexpr std::size_t NONE = SIZE_MAX;

struct Specials {
    bool paused = false, unknown = false;
    std::size_t lastSaveGroup = NONE;  // the first block of the last group with a save
};

// A bit for each command of a block, by its place in the block.
constexpr std::array<std::uint32_t, BLOCK_COMMANDS> commandBits() {
    std::array<std::uint32_t, BLOCK_COMMANDS> bits{};
    for (std::size_t c = 0; c < BLOCK_COMMANDS; ++c) bits[c] = std::uint32_t{1} << c;
    return bits;
}
constexpr std::array<std::uint32_t, BLOCK_COMMANDS> COMMAND_BITS = commandBits();

// The bits of a block's first commands of its gametics, by player count.
constexpr std::uint32_t gameticStarts(std::uint32_t playerCount) {
    std::uint32_t bits = 0;
    for (std::uint32_t c = 0; c < BLOCK_COMMANDS; c += playerCount) bits |= std::uint32_t{1} << c;
    return bits;
}
constexpr std::uint32_t GAMETIC_STARTS[MAX_PLAYERS + 1] = {0, gameticStarts(1), gameticStarts(2), gameticStarts(3),
                                                           gameticStarts(4)};

// The OR of the 32-bit lanes of `w`, 64 bits at a time.
template <std::size_t N>
[[gnu::always_inline]] inline std::uint32_t orLanes(const typename Vectors<N>::Words& w) {
    const auto longs = reinterpret_cast<typename Vectors<N>::Longs>(w);
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < N / 8; ++i) all |= longs[i];
    return static_cast<std::uint32_t>(all | all >> 32);
}

// The pauses and saves of a chunk's blocks, block by block from the bits of
// their commands that hold one (COMMAND_BITS), worked out into gametics
// once the chunk is looked at: where every block holds some, a block costs
// a few operations.
class ChunkMarks {
public:
    explicit ChunkMarks(std::uint32_t playerCount) : playerCount_(playerCount) {}

    // Block `block` of the chunk; a gametic with several pauses has one.
    void note(std::size_t block, std::uint32_t pauseBits, std::uint32_t saveBits) {
        std::uint32_t gametics = pauseBits;  // a bit at each gametic's first command that has a pause
        for (std::uint32_t p = 1; p < playerCount_; ++p) gametics |= pauseBits >> p;
        gametics &= GAMETIC_STARTS[playerCount_];
        pauses_.note(block, gametics);
        saves_.note(block, saveBits);
    }

    // Into `marks`, which hold gametics before the chunk's at `commands`,
    // whose first gametic is `firstGametic`.
    void addTo(SpecialMarks& marks, const std::uint8_t* commands, std::uint32_t firstGametic) const {
        if (pauses_.count > 0) {
            if (marks.pauses == 0) marks.firstPause = gametic(firstGametic, pauses_.first, pauses_.firstBits, false);
            marks.lastPause = gametic(firstGametic, pauses_.last, pauses_.lastBits, true);
            marks.pauses += pauses_.count;
        }
        if (saves_.count > 0) {
            if (marks.saves == 0) marks.firstSave = gametic(firstGametic, saves_.first, saves_.firstBits, false);
            marks.lastSave = gametic(firstGametic, saves_.last, saves_.lastBits, true);
            const std::size_t command = saves_.last * BLOCK_COMMANDS + highest(saves_.lastBits);
            marks.lastSlot = saveSlot(commands[command * TIC_COMMAND_SIZE + BUTTONS]);
            marks.saves += saves_.count;
        }
    }

private:
    // Blocks with bits set: how many bits, and the first and last block.
    struct Found {
        std::uint32_t count = 0;
        std::size_t first = NONE, last = NONE;
        std::uint32_t firstBits = 0, lastBits = 0;
        void note(std::size_t block, std::uint32_t bits) {
            if (bits == 0) return;
            count += static_cast<std::uint32_t>(std::popcount(bits));
            if (first == NONE) {
                first = block;
                firstBits = bits;
            }
            last = block;
            lastBits = bits;
        }
    };

    static std::size_t highest(std::uint32_t bits) { return static_cast<std::size_t>(31 - std::countl_zero(bits)); }

    // The gametic of the lowest (or highest) bit of block `block`.
    std::uint32_t gametic(std::uint32_t firstGametic, std::size_t block, std::uint32_t bits, bool highestBit) const {
        const std::size_t command = highestBit ? highest(bits) : static_cast<std::size_t>(std::countr_zero(bits));
        return firstGametic + static_cast<std::uint32_t>((block * BLOCK_COMMANDS + command) / playerCount_);
    }

    std::uint32_t playerCount_;
    Found pauses_, saves_;
};

// Bytes ANDed with SPECIAL_BITS give a pause, a save or an unknown special;
// bit 0x40 alone is an unknown action: the rules of countSpecial. Groups of
// blocks without bit 0x40 or 0x80 are passed over. With `marks`, notes the
// pauses and saves of the blocks there too, the first block starting
// gametic `firstGametic`, after every gametic noted there.
template <std::size_t N, bool WithMarks>
[[gnu::always_inline]] inline Specials findSpecials(const std::uint8_t* commands, std::size_t blocks,
                                                    std::uint32_t playerCount, std::uint32_t firstGametic,
                                                    SpecialMarks* marks) {
    using Bytes = typename Vectors<N>::Bytes;
    using Words = typename Vectors<N>::Words;
    Bytes buttons, specialLanes;
    loadVector(buttons, BUTTONS_LANES.data());
    loadVector(specialLanes, SPECIAL_LANES.data());
    const Bytes specialBits = buttons & SPECIAL_BITS;
    const Bytes unknownBit = buttons & BTN_UNKNOWN;
    Bytes paused{}, unknown{};
    Specials found;
    ChunkMarks noted(std::max(playerCount, 1u));
    for (std::size_t k = 0; k < blocks; k += SPECIALS_GROUP) {
        const std::uint8_t* group = commands + k * BLOCK_BYTES;
        const std::size_t groupBlocks = std::min(SPECIALS_GROUP, blocks - k);
        // Three OR chains side by side: one would wait on each OR before it.
        static_assert(BLOCK_BYTES % (3 * N) == 0);
        Bytes seen0{}, seen1{}, seen2{};
        for (std::size_t at = 0; at < groupBlocks * BLOCK_BYTES; at += 3 * N) {
            Bytes v0, v1, v2;
            loadVector(v0, group + at);
            loadVector(v1, group + at + N);
            loadVector(v2, group + at + 2 * N);
            seen0 |= v0;
            seen1 |= v1;
            seen2 |= v2;
        }
        if (!anySet<N>((seen0 | seen1 | seen2) & specialLanes)) continue;  // most groups of a chunk
        Bytes saved{};
        for (std::size_t block = 0; block < groupBlocks; ++block) {
            // With marks: the bits of the block's commands that pause or save.
            Words pauseBits{}, saveBits{};
            for (std::size_t at = 0; at < BLOCK_BYTES; at += N) {
                Bytes v;
                loadVector(v, group + block * BLOCK_BYTES + at);
                const Bytes t = v & specialBits;
                const auto pause = reinterpret_cast<Bytes>(t == PAUSE_BITS);
                const auto save = reinterpret_cast<Bytes>(t == SAVE_BITS);
                paused |= pause;
                saved |= save;
                if constexpr (WithMarks) {
                    Words bits;
                    loadVector(bits, reinterpret_cast<const std::uint8_t*>(COMMAND_BITS.data() + at / TIC_COMMAND_SIZE));
                    pauseBits |= bits & reinterpret_cast<Words>(reinterpret_cast<Words>(pause) != 0);
                    saveBits |= bits & reinterpret_cast<Words>(reinterpret_cast<Words>(save) != 0);
                }
                unknown |= reinterpret_cast<Bytes>(t == UNKNOWN_SPECIAL_BITS) |
                           reinterpret_cast<Bytes>(t == (UNKNOWN_SPECIAL_BITS | SPECIAL_TYPE_MASK)) | (v & unknownBit);
            }
            if constexpr (WithMarks) {
                noted.note(k + block, orLanes<N>(pauseBits), orLanes<N>(saveBits));
            }
        }
        if (anySet<N>(saved)) found.lastSaveGroup = k;
    }
    if constexpr (WithMarks) noted.addTo(*marks, commands, firstGametic);
    found.paused = anySet<N>(paused);
    found.unknown = anySet<N>(unknown);
    return found;
}

// The last of `count` commands (whole blocks) whose buttons AND `mask` is
// `value`, or NONE; looked for from the end.
template <std::size_t N>
[[gnu::always_inline]] inline std::size_t lastMatch(const std::uint8_t* commands, std::size_t count, std::uint8_t mask,
                                                  std::uint8_t value) {
    using Bytes = typename Vectors<N>::Bytes;
    Bytes buttons;
    loadVector(buttons, BUTTONS_LANES.data());
    const Bytes masks = buttons & mask;
    const Bytes values = (buttons & value) | (~buttons & 1);  // other lanes never match
    // A group of blocks at a time, from the end; then its vectors.
    for (std::size_t end = count * TIC_COMMAND_SIZE; end > 0;) {
        const std::size_t start = end - std::min(end, SPECIALS_GROUP * BLOCK_BYTES);
        Bytes hits{};
        for (std::size_t at = start; at < end; at += N) {
            Bytes v;
            loadVector(v, commands + at);
            hits |= reinterpret_cast<Bytes>((v & masks) == values);
        }
        if (anySet<N>(hits)) {
            for (std::size_t at = end; at > start;) {
                at -= N;
                Bytes v;
                loadVector(v, commands + at);
                const auto hit = reinterpret_cast<Bytes>((v & masks) == values);
                if (!anySet<N>(hit)) continue;
                std::size_t j = N;
                while (hit[--j] == 0) {}
                return (at + j) / TIC_COMMAND_SIZE;
            }
        }
        end = start;
    }
    return NONE;
}

// Adds to `interval`, lane by lane, the positive bytes of `blocks` blocks
// at `commands` and the byteMagnitude of their negative bytes (the buttons
// lanes' sums are not read). Each strip of N lanes is summed over the chunk
// two blocks at a time, in bytes (at most 2 * 127), then in 16-bit halves,
// the even lanes' and the odd lanes' apart: 255 blocks of at most 127 stay
// below 2^16.
template <std::size_t N>
[[gnu::always_inline]] inline void sumMoves(const std::uint8_t* commands, std::size_t blocks,
                                            IntervalLanes& interval) {
    using Bytes = typename Vectors<N>::Bytes;
    using Halves = typename Vectors<N>::Halves;
    using SignedBytes = typename Vectors<N>::SignedBytes;
    // A byte's positive part and its magnitude when negative: one of them 0.
    const auto split = [](const std::uint8_t* at, Bytes& positive, Bytes& magnitude) {
        Bytes v;
        loadVector(v, at);
        const auto negative = reinterpret_cast<Bytes>(reinterpret_cast<SignedBytes>(v) < 0);
        positive = v & ~negative;
        magnitude = -v & negative & 0x7F;  // 128 gives 0
    };
    for (std::size_t strip = 0; strip < BLOCK_BYTES / N; ++strip) {
        const std::uint8_t* first = commands + strip * N;
        Halves positiveEven{}, positiveOdd{}, negativeEven{}, negativeOdd{};
        const auto add = [&](const Bytes& positive, const Bytes& magnitude) {
            const auto p = reinterpret_cast<Halves>(positive);
            const auto m = reinterpret_cast<Halves>(magnitude);
            positiveEven += p & 0xFF;
            positiveOdd += p >> 8;
            negativeEven += m & 0xFF;
            negativeOdd += m >> 8;
        };
        std::size_t k = 0;
        for (; k + 2 <= blocks; k += 2) {
            Bytes p0, m0, p1, m1;
            split(first + k * BLOCK_BYTES, p0, m0);
            split(first + (k + 1) * BLOCK_BYTES, p1, m1);
            add(p0 + p1, m0 + m1);
        }
        if (k < blocks) {
            Bytes p, m;
            split(first + k * BLOCK_BYTES, p, m);
            add(p, m);
        }
        const std::size_t lane = strip * N;
        for (std::size_t i = 0; i < N / 2; ++i) {
            interval.positive[lane + 2 * i] += positiveEven[i];
            interval.positive[lane + 2 * i + 1] += positiveOdd[i];
            interval.negative[lane + 2 * i] += negativeEven[i];
            interval.negative[lane + 2 * i + 1] += negativeOdd[i];
        }
    }
}

// The first of `blocks` blocks at `commands` in which a command starts with
// END_MARKER, or `blocks` when none does.
std::size_t firstBlockWithMarker(const std::uint8_t* commands, std::size_t blocks) {
    for (std::size_t b = 0; b < blocks; ++b)
        for (std::size_t j = FORWARD; j < BLOCK_BYTES; j += TIC_COMMAND_SIZE)
            if (commands[b * BLOCK_BYTES + j] == END_MARKER) return b;
    return blocks;
}

template <std::size_t N>
[[gnu::always_inline]] inline std::size_t countChunk(const std::uint8_t* commands, std::size_t blocks,
                                                   std::uint32_t playerCount, std::uint32_t firstGametic,
                                                   LaneTallies& lanes, ScanResult& result,
                                                   IntervalLanes* interval) {
    blocks = std::min(blocks, MAX_CHUNK_BLOCKS);
    if (blocks == 0 || firstBlockWithMarker(commands, 1) == 0) return 0;
    ChunkCounts chunk;
    countLanes<N>(commands, blocks, chunk);
    if (chunk.marker) {  // rare: count again up to the marker's block
        blocks = firstBlockWithMarker(commands, blocks);
        countLanes<N>(commands, blocks, chunk);
    }
    addChunk(chunk, blocks, lanes);
    if (interval != nullptr) {
        interval->blocks += static_cast<std::uint32_t>(blocks);
        for (std::size_t w = 0; w < BLOCK_COMMANDS; ++w) {
            interval->fire[w] += chunk.matchA[w * TIC_COMMAND_SIZE + BUTTONS];
            interval->use[w] += chunk.matchB[w * TIC_COMMAND_SIZE + BUTTONS];
            interval->change[w] += chunk.matchC[w * TIC_COMMAND_SIZE + BUTTONS];
        }
        sumMoves<N>(commands, blocks, *interval);
    }
    const std::size_t count = blocks * BLOCK_COMMANDS;
    if (chunk.special) {
        const Specials found =
            interval != nullptr
                ? findSpecials<N, true>(commands, blocks, playerCount, firstGametic, &interval->marks)
                : findSpecials<N, false>(commands, blocks, playerCount, firstGametic, nullptr);
        if (found.paused) result.paused = 1;
        if (found.unknown) result.unknownActions = 1;
        if (found.lastSaveGroup != NONE) {
            const std::uint8_t* group = commands + found.lastSaveGroup * BLOCK_BYTES;
            const std::size_t groupCommands =
                std::min(SPECIALS_GROUP, blocks - found.lastSaveGroup) * BLOCK_COMMANDS;
            result.savedSlot = saveSlot(
                group[lastMatch<N>(group, groupCommands, SPECIAL_BITS, SAVE_BITS) * TIC_COMMAND_SIZE + BUTTONS]);
        }
    }
    // A use action without BTN_USE counted has bit 0x40, one counted may be
    // a save.
    const std::size_t i = chunk.use || chunk.special ? lastMatch<N>(commands, count, USE_ACTION_MASK, BTN_USE) : NONE;
    if (i != NONE) {
        result.lastUseTic = firstGametic + static_cast<std::uint32_t>(i / playerCount);
        result.lastUsePosition = static_cast<std::int16_t>(i % playerCount);
    }
    return blocks;
}

std::size_t countChunk16(const std::uint8_t* commands, std::size_t blocks, std::uint32_t playerCount,
                         std::uint32_t firstGametic, LaneTallies& lanes, ScanResult& result,
                         IntervalLanes* interval) {
    return countChunk<16>(commands, blocks, playerCount, firstGametic, lanes, result, interval);
}

TIKVOR_FOR_AVX2 std::size_t countChunk32(const std::uint8_t* commands, std::size_t blocks,
                                         std::uint32_t playerCount, std::uint32_t firstGametic, LaneTallies& lanes,
                                         ScanResult& result, IntervalLanes* interval) {
    return countChunk<32>(commands, blocks, playerCount, firstGametic, lanes, result, interval);
}

}  // namespace

void SpecialMarks::notePause(std::uint32_t gametic) {
    if (pauses == 0 || gametic < firstPause) firstPause = gametic;
    if (pauses == 0 || gametic > lastPause) lastPause = gametic;
    ++pauses;
}

void SpecialMarks::noteSave(std::uint32_t gametic, std::uint16_t slot) {
    if (saves == 0 || gametic < firstSave) firstSave = gametic;
    if (saves == 0 || gametic >= lastSave) {
        lastSave = gametic;
        lastSlot = slot;
    }
    ++saves;
}

void SpecialMarks::add(const SpecialMarks& other) {
    if (other.pauses > 0) {
        firstPause = pauses == 0 ? other.firstPause : std::min(firstPause, other.firstPause);
        lastPause = pauses == 0 ? other.lastPause : std::max(lastPause, other.lastPause);
        pauses += other.pauses;
    }
    if (other.saves > 0) {
        firstSave = saves == 0 ? other.firstSave : std::min(firstSave, other.firstSave);
        if (saves == 0 || other.lastSave >= lastSave) {
            lastSave = other.lastSave;
            lastSlot = other.lastSlot;
        }
        saves += other.saves;
    }
}

std::size_t countBlocks(VectorWidth width, const std::uint8_t* commands, std::size_t blocks,
                        std::uint32_t playerCount, std::uint32_t firstGametic, LaneTallies& lanes,
                        ScanResult& result, IntervalLanes* interval) {
    switch (width) {
    case VectorWidth::Bytes32:
        return countChunk32(commands, blocks, playerCount, firstGametic, lanes, result, interval);
    case VectorWidth::Bytes16:
        return countChunk16(commands, blocks, playerCount, firstGametic, lanes, result, interval);
    case VectorWidth::None: break;
    }
    return 0;
}

std::size_t countStoredBlocks(const DemoLayout& layout, VectorWidth width, const std::uint8_t* commands,
                              std::size_t blocks, std::uint8_t* scratch, std::uint32_t playerCount,
                              std::uint32_t firstGametic, LaneTallies& lanes, ScanResult& result,
                              IntervalLanes* interval) {
    blocks = std::min(blocks, MAX_CHUNK_BLOCKS);
    if (layout.commandSize != TIC_COMMAND_SIZE) {
        decodeCommands(layout, commands, blocks * BLOCK_COMMANDS, scratch, width);
        commands = scratch;
    }
    return countBlocks(width, commands, blocks, playerCount, firstGametic, lanes, result, interval);
}

void addLaneTallies(const LaneTallies& lanes, std::uint32_t playerCount, ScanResult& result) {
    const auto addMoves = [&lanes](std::size_t j, std::uint32_t& positiveTics, std::uint16_t& positiveMax,
                                   std::uint32_t& negativeTics, std::uint16_t& negativeMax) {
        positiveTics += lanes.blocks - lanes.zeroOrFire[j] - lanes.negativeOrUse[j];
        negativeTics += lanes.negativeOrUse[j];
        positiveMax = std::max<std::uint16_t>(positiveMax, lanes.positiveMax[j]);
        negativeMax = std::max<std::uint16_t>(negativeMax, lanes.negativeMax[j]);
    };
    for (std::size_t j = 0; j < BLOCK_BYTES; ++j) {
        PlayerTally& t = result.tallies[(j / TIC_COMMAND_SIZE) % playerCount];
        switch (j % TIC_COMMAND_SIZE) {
        case 0: addMoves(j, t.forwardTics, t.forwardMax, t.backwardTics, t.backwardMax); break;
        case 1: addMoves(j, t.strafeRightTics, t.strafeRightMax, t.strafeLeftTics, t.strafeLeftMax); break;
        case 2: addMoves(j, t.turnRightTics, t.turnRightMax, t.turnLeftTics, t.turnLeftMax); break;
        default:
            t.fireTics += lanes.zeroOrFire[j];
            t.useTics += lanes.negativeOrUse[j];
            t.changeTics += lanes.change[j];
            break;
        }
    }
    for (std::size_t w = 0; w < BLOCK_COMMANDS; ++w) result.tallies[w % playerCount].idleTics += lanes.idle[w];
}

}  // namespace tikvor
