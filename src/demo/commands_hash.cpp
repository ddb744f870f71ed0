#include "demo/commands_hash.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstring>

#include "demo/processor.h"

// xxHash's own 32-byte and 64-byte loops for processors that run AVX2 and
// AVX-512, compiled for them function by function as the scan's loops are;
// every loop gives the same hash.
#ifdef TIKVOR_AVX2_TARGET
// GCC 12 takes the AVX-512 header's undefined vectors for uninitialised
// ones where the loop is inlined; the warning points into the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define XXH_DISPATCH_AVX2 1
#define XXH_TARGET_AVX2 TIKVOR_FOR_AVX2
#define XXH_DISPATCH_AVX512 1
#define XXH_TARGET_AVX512 TIKVOR_FOR_AVX512
// The accumulators that the update copies onto the stack are loaded a
// vector at a time by the wide loops, which want them aligned so; the
// default for the build's own vectors is 16.
#define XXH_ACC_ALIGN 64
#endif
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "demo/block_reader.h"
#include "demo/command_decode.h"
#include "demo/command_inputs.h"
#include "demo/tic_stream.h"

namespace tikvor {

namespace {

// Commands worked out at a time into the hash's own buffers.
constexpr std::size_t PIECE = 1024;

constexpr std::size_t TURN_RECORD = LONG_TURN_COMMAND_SIZE;  // forward, side, turn low, turn high, buttons
constexpr std::size_t ACTION_RECORD = 8 + 1 + MAX_ACTION_DATA;

#ifdef TIKVOR_AVX2_TARGET
TIKVOR_FOR_AVX2 void updateAvx2(XXH3_state_t* state, const std::uint8_t* bytes, std::size_t count) {
    XXH3_update(state, bytes, count, XXH3_accumulate_512_avx2, XXH3_scrambleAcc_avx2);
}

TIKVOR_FOR_AVX512 void updateAvx512(XXH3_state_t* state, const std::uint8_t* bytes, std::size_t count) {
    XXH3_update(state, bytes, count, XXH3_accumulate_512_avx512, XXH3_scrambleAcc_avx512);
}
#endif

void update(XXH3_state_t* state, const std::uint8_t* bytes, std::size_t count) {
#ifdef TIKVOR_AVX2_TARGET
    if (vectors64()) {
        updateAvx512(state, bytes, count);
        return;
    }
    if (widestVectors() == VectorWidth::Bytes32) {
        updateAvx2(state, bytes, count);
        return;
    }
#endif
    XXH3_128bits_update(state, bytes, count);
}

// Masks of 64-bit words that, over GROUP commands of `size` bytes (stride),
// keep the bytes at `offsets` of each command.
constexpr std::size_t GROUP = 8;
template <std::size_t SIZE>
std::array<std::uint64_t, SIZE> groupMasks(std::initializer_list<std::size_t> offsets) {
    std::uint8_t bytes[GROUP * SIZE] = {};
    for (std::size_t c = 0; c < GROUP; ++c)
        for (const std::size_t offset : offsets) bytes[c * SIZE + offset] = 0xFF;
    std::array<std::uint64_t, SIZE> masks{};
    std::memcpy(masks.data(), bytes, sizeof bytes);
    return masks;
}

// The bytes that `masks` keep of the GROUP commands at `data`, ORed.
template <std::size_t SIZE>
[[gnu::always_inline]] inline std::uint64_t kept(const std::uint8_t* data,
                                                 const std::array<std::uint64_t, SIZE>& masks) {
    std::uint64_t words[SIZE];
    std::memcpy(words, data, sizeof words);
    std::uint64_t found = 0;
#pragma GCC unroll 8
    for (std::size_t w = 0; w < SIZE; ++w) found |= words[w] & masks[w];
    return found;
}

template <std::size_t SIZE>
[[gnu::always_inline]] inline bool anyKept(const std::uint8_t* data, const std::array<std::uint64_t, SIZE>& masks) {
    return kept(data, masks) != 0;
}

#ifdef TIKVOR_AVX2_TARGET
// Over COMMANDS 5-byte commands, 0xFF at each turn's low byte.
template <std::size_t COMMANDS>
constexpr std::array<std::uint8_t, COMMANDS * LONG_TURN_COMMAND_SIZE> lowTurnBytes() {
    std::array<std::uint8_t, COMMANDS * LONG_TURN_COMMAND_SIZE> bytes{};
    for (std::size_t c = 0; c < COMMANDS; ++c) bytes[c * LONG_TURN_COMMAND_SIZE + TURN_OFFSET] = 0xFF;
    return bytes;
}

// The first of 32 commands at a time that holds a fine turn is in the
// 32 commands that `firstFineTurn` stops at: five 32-byte vectors masked to
// the low bytes.
constexpr std::size_t VECTOR_COMMANDS = 32;
TIKVOR_FOR_AVX2 std::uint64_t plainCommandsAvx2(const std::uint8_t* data, std::uint64_t count) {
    alignas(32) static constexpr auto MASKS = lowTurnBytes<VECTOR_COMMANDS>();
    __m256i masks[LONG_TURN_COMMAND_SIZE];
    for (std::size_t v = 0; v < LONG_TURN_COMMAND_SIZE; ++v)
        masks[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(MASKS.data() + v * 32));
    std::uint64_t at = 0;
    for (; at + VECTOR_COMMANDS <= count; at += VECTOR_COMMANDS) {
        const std::uint8_t* p = data + at * LONG_TURN_COMMAND_SIZE;
        __m256i found = _mm256_setzero_si256();
        for (std::size_t v = 0; v < LONG_TURN_COMMAND_SIZE; ++v)
            found = _mm256_or_si256(
                found, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + v * 32)), masks[v]));
        if (_mm256_testz_si256(found, found) == 0) break;
    }
    return at;
}

// The same 64 commands at a time: five 64-byte vectors.
constexpr std::size_t WIDE_VECTOR_COMMANDS = 64;
TIKVOR_FOR_AVX512 std::uint64_t plainCommandsAvx512(const std::uint8_t* data, std::uint64_t count) {
    alignas(64) static constexpr auto MASKS = lowTurnBytes<WIDE_VECTOR_COMMANDS>();
    __m512i masks[LONG_TURN_COMMAND_SIZE];
    for (std::size_t v = 0; v < LONG_TURN_COMMAND_SIZE; ++v) masks[v] = _mm512_load_si512(MASKS.data() + v * 64);
    std::uint64_t at = 0;
    for (; at + WIDE_VECTOR_COMMANDS <= count; at += WIDE_VECTOR_COMMANDS) {
        const std::uint8_t* p = data + at * LONG_TURN_COMMAND_SIZE;
        __m512i found = _mm512_setzero_si512();
        for (std::size_t v = 0; v < LONG_TURN_COMMAND_SIZE; ++v)
            found = _mm512_or_si512(found, _mm512_and_si512(_mm512_loadu_si512(p + v * 64), masks[v]));
        if (_mm512_test_epi64_mask(found, found) != 0) break;
    }
    return at;
}
#endif

// The index of the first of `count` 5-byte commands at `data` whose turn
// has a low byte other than 0, or `count`: 64 commands at a time where
// AVX-512 runs, 32 where AVX2 does, else four groups of commands at a time;
// then a group.
std::uint64_t firstFineTurn(const std::uint8_t* data, std::uint64_t count) {
    static const auto MASKS = groupMasks<LONG_TURN_COMMAND_SIZE>({TURN_OFFSET});
    constexpr std::size_t GROUP_BYTES = GROUP * LONG_TURN_COMMAND_SIZE;
    std::uint64_t at = 0;
#ifdef TIKVOR_AVX2_TARGET
    if (vectors64())
        at = plainCommandsAvx512(data, count);
    else if (widestVectors() == VectorWidth::Bytes32)
        at = plainCommandsAvx2(data, count);
#endif
    for (; at + 4 * GROUP <= count; at += 4 * GROUP) {
        const std::uint8_t* p = data + at * LONG_TURN_COMMAND_SIZE;
        if ((kept(p, MASKS) | kept(p + GROUP_BYTES, MASKS) | kept(p + 2 * GROUP_BYTES, MASKS) |
             kept(p + 3 * GROUP_BYTES, MASKS)) != 0)
            break;
    }
    while (at + GROUP <= count && !anyKept(data + at * LONG_TURN_COMMAND_SIZE, MASKS)) at += GROUP;
    while (at < count && data[at * LONG_TURN_COMMAND_SIZE + TURN_OFFSET] == 0) ++at;
    return at;
}

void putCounted(std::uint8_t* to, const TicCommand& c) {
    to[0] = c.forward;
    to[1] = c.side;
    to[2] = c.turn;
    to[3] = c.buttons;
}

}  // namespace

struct CommandsHash::States {
    XXH3_state_t counted, turns, actions;
    // The commands are hashed in the 4-byte form up to the first whose turn
    // has a low byte other than 0, and in the 5-byte form from there on.
    bool fineTurns = false;
    std::uint64_t fineFrom = 0;
    bool someAction = false;
    std::uint64_t commands = 0;
    std::uint8_t piece[PIECE * ACTION_RECORD];
};

CommandsHash::CommandsHash() : states_(std::make_unique<States>()) {
    XXH3_128bits_reset(&states_->counted);
    XXH3_128bits_reset(&states_->turns);
    XXH3_128bits_reset(&states_->actions);
}

CommandsHash::~CommandsHash() = default;

void CommandsHash::add(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::uint64_t count,
                       const std::uint8_t* counted) {
    States& s = *states_;
    if (fixedCommands(layout) && layout.commandSize == TIC_COMMAND_SIZE) {
        update(&s.counted, data, bytes);
        s.commands += count;
        return;
    }
    if (fixedCommands(layout) && layout.commandSize == LONG_TURN_COMMAND_SIZE) {
        const std::uint64_t plain = s.fineTurns ? 0 : firstFineTurn(data, count);
        for (std::uint64_t done = 0; done < plain;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, plain - done));
            const std::uint8_t* form = counted + done * TIC_COMMAND_SIZE;
            if (counted == nullptr) {
                decodeCommands(layout, data + done * LONG_TURN_COMMAND_SIZE, piece, s.piece, widestVectors());
                form = s.piece;
            }
            update(&s.counted, form, piece * TIC_COMMAND_SIZE);
            done += piece;
        }
        if (plain < count) {
            if (!s.fineTurns) s.fineFrom = s.commands + plain;
            s.fineTurns = true;
            update(&s.turns, data + plain * LONG_TURN_COMMAND_SIZE, (count - plain) * LONG_TURN_COMMAND_SIZE);
        }
        s.commands += count;
        return;
    }
    // Commands with action bytes, one by one.
    const std::size_t base = layout.commandSize;
    std::uint8_t turns[PIECE * TURN_RECORD];
    std::uint8_t forms[PIECE * TIC_COMMAND_SIZE];
    for (std::uint64_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, count - done));
        std::size_t plain = 0, fine = 0, actionBytes = 0;
        for (std::size_t i = 0; i < piece; ++i) {
            // Whole groups of commands without an action or a fine turn, the
            // 4-byte form at hand.
            if (counted != nullptr && !s.fineTurns && base == LONG_TURN_COMMAND_SIZE) {
                static const auto PLAIN = groupMasks<LONG_TURN_COMMAND_SIZE + 1>({TURN_OFFSET, LONG_TURN_COMMAND_SIZE});
                std::size_t group = 0;
                while (i + group + GROUP <= piece &&
                       !anyKept(data + group * (LONG_TURN_COMMAND_SIZE + 1), PLAIN))
                    group += GROUP;
                data += group * (LONG_TURN_COMMAND_SIZE + 1);
                plain += group;
                i += group;
                if (i == piece) break;
            }
            const std::uint64_t index = s.commands + done + i;
            if (!s.fineTurns && base == LONG_TURN_COMMAND_SIZE && data[TURN_OFFSET] != 0) {
                s.fineTurns = true;
                s.fineFrom = index;
            }
            if (s.fineTurns) {
                writeTurnRecord(commandInputs(layout, data), turns + fine++ * TURN_RECORD);
            } else {
                if (counted == nullptr) putCounted(forms + i * TIC_COMMAND_SIZE, decodeCommand(layout, data));
                ++plain;
            }
            const std::uint8_t action = data[base];
            const std::size_t length = actionDataLength(action);
            if (action != 0) {
                std::uint8_t* a = s.piece + actionBytes;
                std::uint64_t number = index;
                for (std::size_t b = 0; b < 8; ++b, number >>= 8) a[b] = static_cast<std::uint8_t>(number & 0xFF);
                a[8] = action;
                std::memcpy(a + 9, data + base + 1, length);
                actionBytes += 9 + length;
                s.someAction = true;
            }
            data += base + 1 + length;
        }
        update(&s.counted, counted != nullptr ? counted + done * TIC_COMMAND_SIZE : forms, plain * TIC_COMMAND_SIZE);
        update(&s.turns, turns, fine * TURN_RECORD);
        update(&s.actions, s.piece, actionBytes);
        done += piece;
    }
    s.commands += count;
}

std::string CommandsHash::hex(const PresenceFlags& presence) const {
    const States& s = *states_;
    // The players, the two forms' hashes with where the second begins, the actions' hash.
    std::uint8_t whole[MAX_PLAYERS + 8 + 3 * sizeof(XXH128_canonical_t)] = {};
    std::uint8_t* at = whole;
    std::memcpy(at, presence.data(), MAX_PLAYERS);
    at += MAX_PLAYERS;
    std::uint64_t fineFrom = s.fineTurns ? s.fineFrom : s.commands;
    for (std::size_t b = 0; b < 8; ++b, fineFrom >>= 8) *at++ = static_cast<std::uint8_t>(fineFrom & 0xFF);
    XXH128_canonical_t parts[3] = {};
    XXH128_canonicalFromHash(&parts[0], XXH3_128bits_digest(&s.counted));
    if (s.fineTurns) XXH128_canonicalFromHash(&parts[1], XXH3_128bits_digest(&s.turns));
    if (s.someAction) XXH128_canonicalFromHash(&parts[2], XXH3_128bits_digest(&s.actions));
    std::memcpy(at, parts, sizeof parts);
    XXH128_canonical_t hash;
    XXH128_canonicalFromHash(&hash, XXH3_128bits(whole, sizeof whole));
    static const char* const DIGITS = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : hash.digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

void HashWhileOpening::begin(const OpenDemo& demo) {
    layout_ = demo.layout;
    taking_ = fixedCommands(layout_);
}

std::size_t HashWhileOpening::take(const std::uint8_t* bytes, std::size_t count) {
    const CommandRun run = measureCommands(layout_, bytes, count);
    hash_.add(layout_, bytes, run.bytes, run.commands);
    if (run.marker) {
        hashedAll_ = true;
        taking_ = false;
    }
    return run.bytes;
}

std::string hashCommands(OpenDemo& demo) {
    if (demo.reader.buffer == nullptr) demo.reader = makeBlockReader(readSource(demo), demo.name, demo.layout.headerSize);
    seekReader(demo.reader, demo.layout.headerSize);
    CommandsHash hash;
    CommandCursor cursor(demo.reader, demo.layout);
    for (CommandSpan span = cursor.next(); span.commands > 0; span = cursor.next())
        hash.add(demo.layout, span.data, span.bytes, span.commands);
    return hash.hex(demo.presence);
}

}  // namespace tikvor
