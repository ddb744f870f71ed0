#include "cli/header_report.h"

#include <cstdio>

#include "demo/gametic_time.h"

namespace tikvor {

void printHeaderReport(const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    std::printf("File name       : %s\n", demo.name.c_str());
    std::printf("Version         : %d.%d\n", h.version / 100, h.version % 100);
    std::printf("Skill           : %d = %s\n", h.skill + 1,
                h.skill < SKILL_COUNT ? SKILL_NAMES[h.skill] : "Unknown");
    std::printf("Episode         : %d\n", h.episode);
    std::printf("Map             : %d\n", h.map);
    if (h.rules < RULES_COUNT)
        std::printf("Rules           : %s\n", RULES_NAMES[h.rules]);
    else
        std::printf("Rules           : Unknown (%d)\n", h.rules);
    if (h.respawn == 0 && h.fast == 0 && h.noMonsters == 0)
        std::printf("Options         : none\n");
    else
        std::printf("Options         : %s%s%s\n", h.respawn != 0 ? "-respawn " : "",
                    h.fast != 0 ? "-fast " : "", h.noMonsters != 0 ? "-nomonsters " : "");
    std::printf("View            : Player %d's\n", h.viewPlayer + 1);

    std::printf("Players in game : ");
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) std::printf("%s ", PLAYER_COLOUR_NAMES[p]);
    std::printf("\n");

    if (demo.playerCount == 0) {
        std::printf("Length          : unknown - no player in game!\n");
        return;
    }
    GameticTime time = formatGameticTime(demo.totalTics);
    std::printf("Length          : %lu gametics = %lu minutes %lu.%02lu seconds\n",
                static_cast<unsigned long>(demo.totalTics), static_cast<unsigned long>(time.minutes),
                static_cast<unsigned long>(time.seconds), static_cast<unsigned long>(time.hundredths));
}

}  // namespace tikvor
