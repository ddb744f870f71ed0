#include "demo/format.h"

#include <gtest/gtest.h>

#include "demo/gametic_time.h"
#include "demo/layout.h"

using namespace tikvor;

TEST(ByteMagnitude, MovementBytes) {
    const struct {
        std::uint8_t byte;
        std::uint16_t size;
    } cases[] = {
        {0x00, 0}, {0x01, 1}, {0x7F, 127}, {0x81, 127}, {0xC0, 64}, {0xFF, 1}, {0x80, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.size, byteMagnitude(c.byte)) << "byte " << int(c.byte);
}

TEST(FormatGameticTime, SplitsIntoMinutesSecondsHundredths) {
    const struct {
        std::uint32_t tics, minutes, seconds, hundredths;
    } cases[] = {
        {0, 0, 0, 0},       {35, 0, 1, 0},          {36, 0, 1, 2},
        {2099, 0, 59, 97},  {2100, 1, 0, 0},        {2100 * 2 + 35, 2, 1, 0},
        {2136, 1, 1, 2},    {0xFFFFFFFFu, 2045222, 31, 28},
    };
    for (const auto& c : cases) {
        GameticTime t = formatGameticTime(c.tics);
        EXPECT_EQ(c.minutes, t.minutes) << c.tics;
        EXPECT_EQ(c.seconds, t.seconds) << c.tics;
        EXPECT_EQ(c.hundredths, t.hundredths) << c.tics;
    }
}

TEST(Header, PresenceCountsAnyNonZeroByte) {
    const std::uint8_t bytes[HEADER_SIZE] = {109, 2, 1, 3, 0, 0, 0, 0, 0, 0, 5, 0, 255};
    DemoHeader header = decodeHeader(DemoLayout{}, bytes);
    PresenceFlags presence = presenceFlags(header);
    EXPECT_EQ((PresenceFlags{0, 1, 0, 1}), presence);
    EXPECT_EQ(2u, countPlayers(presence));
    // 13 + 8 * T + 1 bytes, and a gametic cut short, both give T.
    EXPECT_EQ(2100u, countTotalTics(13 + 8 * 2100 + 1, 2));
    EXPECT_EQ(7u, countTotalTics(13 + 4 * 7 + 3, 1));
}
