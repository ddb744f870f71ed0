#include "demo/command_decode.h"

#include <cstring>

#ifdef TIKVOR_AVX2_TARGET
#include <immintrin.h>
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
#endif

}  // namespace

void decodeCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t count, std::uint8_t* out,
                    VectorWidth width) {
    if (layout.commandSize == TIC_COMMAND_SIZE) {
        std::memcpy(out, data, count * TIC_COMMAND_SIZE);
        return;
    }
    std::size_t done = 0;
#ifdef TIKVOR_AVX2_TARGET
    if (width == VectorWidth::Bytes32 && layout.commandSize == LONG_TURN_COMMAND_SIZE)
        done = decodeLongTurnsAvx2(data, count, out);
#else
    (void)width;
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
