#include "cli/header_report.h"

#include <cstdio>
#include <string>

#include "demo/gametic_time.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// The lines on a layout other than the classic one: its sizes, and the
// compatibility level where the version has one.
void printFormat(const DemoLayout& layout) {
    const bool actionBytes = layout.prefix == PrefixKind::ActionBytes;
    if (layout.headerSize != HEADER_SIZE || layout.commandSize != TIC_COMMAND_SIZE || actionBytes) {
        reportf("Format          : %lu-byte header", static_cast<unsigned long>(layout.headerSize));
        if (layout.prefixSize > 0)
            reportf(" with a %lu-byte prefix", static_cast<unsigned long>(layout.prefixSize));
        reportf(", %d-byte commands%s\n", static_cast<int>(layout.commandSize),
                    actionBytes ? " with action bytes" : "");
    }
    if (layout.compatibility >= 0) reportf("Compatibility   : level %d\n", layout.compatibility);
}

// What follows the end marker, when anything does.
void printFooter(const Footer& footer) {
    if (footer.size == 0) return;
    if (footer.kind == FooterKind::Unrecognised) {
        reportf("Footer          : %lu bytes, not recognised\n", static_cast<unsigned long>(footer.size));
        return;
    }
    reportf("Footer          : %lu bytes\n", static_cast<unsigned long>(footer.size));
    if (!footer.recordedWith.empty()) reportf("Recorded with   : %s\n", footer.recordedWith.c_str());
    if (!footer.commandLine.empty()) reportf("Command line    : %s\n", footer.commandLine.c_str());
}

}  // namespace

std::string versionText(const DemoHeader& header) {
    return std::to_string(header.version / 100) + "." + std::to_string(header.version % 100);
}

const char* skillName(const DemoHeader& header) {
    return header.skill < SKILL_COUNT ? SKILL_NAMES[header.skill] : "Unknown";
}

std::string rulesText(const DemoHeader& header) {
    if (header.rules < RULES_COUNT) return RULES_NAMES[header.rules];
    return "Unknown (" + std::to_string(header.rules) + ")";
}

void printHeaderReport(const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    reportf("File name       : %s\n", demo.name.c_str());
    reportf("Version         : %s\n", versionText(h).c_str());
    printFormat(demo.layout);
    reportf("Skill           : %d = %s\n", h.skill + 1, skillName(h));
    reportf("Episode         : %d\n", h.episode);
    reportf("Map             : %d\n", h.map);
    reportf("Rules           : %s\n", rulesText(h).c_str());
    if (h.respawn == 0 && h.fast == 0 && h.noMonsters == 0)
        reportf("Options         : none\n");
    else
        reportf("Options         : %s%s%s\n", h.respawn != 0 ? "-respawn " : "",
                    h.fast != 0 ? "-fast " : "", h.noMonsters != 0 ? "-nomonsters " : "");
    reportf("View            : Player %d's\n", h.viewPlayer + 1);

    reportf("Players in game : ");
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) reportf("%s ", PLAYER_COLOUR_NAMES[p]);
    reportf("\n");

    if (demo.playerCount == 0) {
        reportf("Length          : unknown - no player in game!\n");
        printFooter(demo.footer);
        return;
    }
    GameticTime time = formatGameticTime(demo.totalTics);
    reportf("Length          : %lu gametics = %lu minutes %lu.%02lu seconds\n",
                static_cast<unsigned long>(demo.totalTics), static_cast<unsigned long>(time.minutes),
                static_cast<unsigned long>(time.seconds), static_cast<unsigned long>(time.hundredths));
    printFooter(demo.footer);
}

}  // namespace tikvor
