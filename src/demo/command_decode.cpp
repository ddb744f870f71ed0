#include "demo/command_decode.h"

#include <array>
#include <cstring>

#ifdef TIKVOR_AVX2_TARGET
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include "demo/vectors.h"
#endif

namespace tikvor {

namespace {

#ifdef TIKVOR_AVX2_TARGET
// 5-byte commands (forward, side, turn low, turn high, buttons), 8 at a time:
// each 128-bit half of a register takes 4 commands, from two loads 4 bytes
// apart that hold their 20 bytes between them. One shuffle picks forward,
// side, turn high and buttons, another the turn low bytes into the turn's
// place; a low byte of 128 or more (negative as a signed byte) carries 1 into
// the high byte: ((turn + 128) >> 8).
constexpr char Z = -1;  // a shuffle index that gives 0
TIKVOR_FOR_AVX2 std::size_t decodeLongTurnsAvx2(const std::uint8_t* data, std::size_t count,
                                                        std::uint8_t* out) {
    const __m256i pickFirst = _mm256_setr_epi8(0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, Z, Z, Z, Z,  //
                                               0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, Z, Z, Z, Z);
    const __m256i pickLast = _mm256_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 11, 12, 14, 15,  //
                                              Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 11, 12, 14, 15);
    const __m256i lowFirst = _mm256_setr_epi8(Z, Z, 2, Z, Z, Z, 7, Z, Z, Z, 12, Z, Z, Z, Z, Z,  //
                                              Z, Z, 2, Z, Z, Z, 7, Z, Z, Z, 12, Z, Z, Z, Z, Z);
    const __m256i lowLast = _mm256_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 13, Z,  //
                                             Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 13, Z);
    constexpr std::size_t GROUP = 8;
    constexpr std::size_t HALF_BYTES = GROUP / 2 * LONG_TURN_COMMAND_SIZE;  // 20
    std::size_t done = 0;
    for (; done + GROUP <= count; done += GROUP) {
        const std::uint8_t* p = data + done * LONG_TURN_COMMAND_SIZE;
        const auto* first = reinterpret_cast<const __m128i*>(p);
        const auto* later = reinterpret_cast<const __m128i*>(p + 4);
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + HALF_BYTES), first);
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + HALF_BYTES + 4), later);
        const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(a, pickFirst), _mm256_shuffle_epi8(b, pickLast));
        const __m256i low = _mm256_or_si256(_mm256_shuffle_epi8(a, lowFirst), _mm256_shuffle_epi8(b, lowLast));
        const __m256i carry = _mm256_cmpgt_epi8(_mm256_setzero_si256(), low);  // -1 where low >= 128
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + done * TIC_COMMAND_SIZE),
                            _mm256_sub_epi8(bytes, carry));
    }
    return done;
}

// The same, 16 commands at a time: their 80 bytes fill a 64-byte register and
// a quarter of another, from which one permute picks forward, side, turn high
// and buttons and another the turn low bytes into the turn's place; a low
// byte of 128 or more carries 1 into the high byte.
struct PermuteIndexes {
    std::array<std::uint8_t, 64> bytes{}, lows{};
};
constexpr PermuteIndexes permuteIndexes() {
    constexpr std::uint8_t PICKED[TIC_COMMAND_SIZE] = {0, 1, 3, 4};  // of a 5-byte command
    PermuteIndexes indexes;
    for (std::size_t i = 0; i < 16; ++i) {
        for (std::size_t j = 0; j < TIC_COMMAND_SIZE; ++j)
            indexes.bytes[i * TIC_COMMAND_SIZE + j] = static_cast<std::uint8_t>(i * LONG_TURN_COMMAND_SIZE + PICKED[j]);
        indexes.lows[i * TIC_COMMAND_SIZE + 2] = static_cast<std::uint8_t>(i * LONG_TURN_COMMAND_SIZE + 2);
    }
    return indexes;
}
constexpr PermuteIndexes PERMUTE_INDEXES = permuteIndexes();

TIKVOR_FOR_BYTE_PERMUTES std::size_t decodeLongTurnsPermutes(const std::uint8_t* data, std::size_t count,
                                                             std::uint8_t* out) {
    constexpr std::size_t GROUP = 16;
    constexpr __mmask64 TURN_LANES = 0x4444444444444444;  // byte 2 of each 4-byte command
    const __m512i pickBytes = _mm512_loadu_si512(PERMUTE_INDEXES.bytes.data());
    const __m512i pickLows = _mm512_loadu_si512(PERMUTE_INDEXES.lows.data());
    const __m512i minusOne = _mm512_set1_epi8(-1);
    std::size_t done = 0;
    for (; done + GROUP <= count; done += GROUP) {
        const std::uint8_t* p = data + done * LONG_TURN_COMMAND_SIZE;
        const __m512i first = _mm512_loadu_si512(p);
        const __m512i rest = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64)));
        const __m512i bytes = _mm512_permutex2var_epi8(first, pickBytes, rest);
        const __m512i lows = _mm512_maskz_permutex2var_epi8(TURN_LANES, first, pickLows, rest);
        const __mmask64 carry = _mm512_movepi8_mask(lows);
        _mm512_storeu_si512(out + done * TIC_COMMAND_SIZE, _mm512_mask_sub_epi8(bytes, carry, bytes, minusOne));
    }
    return done;
}
#elif defined(__wasm_simd128__)
// The same for WebAssembly SIMD (the page), 4 commands at a time: two loads
// 4 bytes apart hold their 20 bytes; one shuffle of the two picks forward,
// side, turn high and buttons, another the turn low bytes into the turn's
// place, where a low byte of 128 or more carries 1 into the high byte.
std::size_t decodeLongTurns16(const std::uint8_t* data, std::size_t count, std::uint8_t* out) {
    using Bytes = Vectors<16>::Bytes;
    using Signed = std::int8_t __attribute__((vector_size(16)));
    constexpr std::size_t GROUP = 4;
    const Bytes turnLanes = {0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0};
    std::size_t done = 0;
    for (; done + GROUP <= count; done += GROUP) {
        const std::uint8_t* p = data + done * LONG_TURN_COMMAND_SIZE;
        Bytes first, later;  // bytes 0 to 15 and 4 to 19
        loadVector(first, p);
        loadVector(later, p + 4);
        const Bytes bytes = __builtin_shufflevector(first, later, 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 28, 30, 31);
        const Bytes low = __builtin_shufflevector(first, later, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 12, 0, 0, 0, 29, 0);
        const Bytes carry = reinterpret_cast<Bytes>(reinterpret_cast<Signed>(low) < 0) & turnLanes;
        const Bytes commands = bytes - carry;  // carry lanes are 0xFF: one more
        std::memcpy(out + done * TIC_COMMAND_SIZE, &commands, sizeof commands);
    }
    return done;
}
#endif

}  // namespace

void decodeCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t count, std::uint8_t* out,
                    VectorWidth width, bool permutes) {
    if (layout.commandSize == TIC_COMMAND_SIZE) {
        std::memcpy(out, data, count * TIC_COMMAND_SIZE);
        return;
    }
    std::size_t done = 0;
#ifdef TIKVOR_AVX2_TARGET
    if (width == VectorWidth::Bytes32 && layout.commandSize == LONG_TURN_COMMAND_SIZE) {
        if (permutes) done = decodeLongTurnsPermutes(data, count, out);
        done += decodeLongTurnsAvx2(data + done * LONG_TURN_COMMAND_SIZE, count - done, out + done * TIC_COMMAND_SIZE);
    }
#elif defined(__wasm_simd128__)
    if (width != VectorWidth::None && layout.commandSize == LONG_TURN_COMMAND_SIZE)
        done = decodeLongTurns16(data, count, out);
    (void)permutes;
#else
    (void)width;
    (void)permutes;
#endif
    for (; done < count; ++done) {
        const TicCommand c = decodeCommand(layout, data + done * layout.commandSize);
        std::uint8_t* to = out + done * TIC_COMMAND_SIZE;
        to[0] = c.forward;
        to[1] = c.side;
        to[2] = c.turn;
        to[3] = c.buttons;
    }
}

}  // namespace tikvor
