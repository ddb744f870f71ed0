// A gametic count as minutes, seconds and hundredths, at 35 gametics a second.
// Printed in the fragment "%lu minutes %lu.%02lu seconds".
#pragma once
#include <cstdint>

namespace tikvor {

constexpr std::uint32_t GAMETICS_PER_SECOND = 35;
constexpr std::uint32_t GAMETICS_PER_MINUTE = 2100;

struct GameticTime {
    std::uint32_t minutes, seconds, hundredths;  // hundredths 0 to 97
};

GameticTime formatGameticTime(std::uint32_t tics);

}  // namespace tikvor
