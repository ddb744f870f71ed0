#include "analysis/last_use_report.h"

#include <cstdio>

#include "demo/gametic_time.h"
#include "demo/report_text.h"

namespace tikvor {

void printLastUseReport(const ScanResult& result, const PresenceFlags& presence) {
    if (result.lastUsePosition == -1) {
        reportf("No 'USE' actions in this LMP!?\n\n");
    } else {
        const auto position = static_cast<std::uint16_t>(result.lastUsePosition);
        const GameticTime time = formatGameticTime(result.lastUseTic);
        reportf("Last 'USE' action by %s, gametic %lu = %lu minutes %lu.%02lu seconds\n\n",
                    PLAYER_COLOUR_NAMES[playerAtPosition(presence, position)],
                    static_cast<unsigned long>(result.lastUseTic), static_cast<unsigned long>(time.minutes),
                    static_cast<unsigned long>(time.seconds), static_cast<unsigned long>(time.hundredths));
    }
    reportf("\n");
}

}  // namespace tikvor
