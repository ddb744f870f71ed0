#include "demo/gametic_time.h"

namespace tikvor {

GameticTime formatGameticTime(std::uint32_t tics) {
    GameticTime time{};
    time.minutes = tics / GAMETICS_PER_MINUTE;
    time.seconds = (tics % GAMETICS_PER_MINUTE) / GAMETICS_PER_SECOND;
    time.hundredths = ((tics % GAMETICS_PER_SECOND) * 100) / GAMETICS_PER_SECOND;
    return time;
}

}  // namespace tikvor
