#include "analysis/scan.h"

#include <cstdio>

namespace tikvor {

ScanResult scanDemo(OpenDemo&, Console&) {
    ScanResult result;
    std::printf("\n\n");
    return result;
}

std::uint16_t playerAtPosition(const PresenceFlags& presence, std::uint16_t position) {
    for (std::uint16_t p = 0; p < MAX_PLAYERS; ++p) {
        if (presence[p] == 0) continue;
        if (position == 0) return p;
        --position;
    }
    return 0;
}

}  // namespace tikvor
