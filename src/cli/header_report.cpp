#include "cli/header_report.h"

#include <cstdio>

#include "demo/gametic_time.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// The lines on a layout other than the classic one: its sizes, and the
// compatibility level where the version has one.
void addFormat(std::string& text, const DemoLayout& layout) {
    const bool actionBytes = layout.prefix == PrefixKind::ActionBytes;
    if (layout.headerSize != HEADER_SIZE || layout.commandSize != TIC_COMMAND_SIZE || actionBytes) {
        appendFormatted(text, "Format          : %lu-byte header", static_cast<unsigned long>(layout.headerSize));
        if (layout.prefixSize > 0)
            appendFormatted(text, " with a %lu-byte prefix", static_cast<unsigned long>(layout.prefixSize));
        appendFormatted(text, ", %d-byte commands%s\n", static_cast<int>(layout.commandSize),
                        actionBytes ? " with action bytes" : "");
    }
    if (layout.compatibility >= 0) appendFormatted(text, "Compatibility   : level %d\n", layout.compatibility);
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

std::string footerReportText(const Footer& footer) {
    std::string text;
    if (footer.size == 0) return text;
    if (footer.kind == FooterKind::Unrecognised) {
        appendFormatted(text, "Footer          : %lu bytes, not recognised\n",
                        static_cast<unsigned long>(footer.size));
        return text;
    }
    appendFormatted(text, "Footer          : %lu bytes\n", static_cast<unsigned long>(footer.size));
    if (!footer.recordedWith.empty()) appendFormatted(text, "Recorded with   : %s\n", footer.recordedWith.c_str());
    if (!footer.commandLine.empty()) appendFormatted(text, "Command line    : %s\n", footer.commandLine.c_str());
    return text;
}

std::string headerReportText(const OpenDemo& demo) {
    std::string text;
    const DemoHeader& h = demo.header;
    appendFormatted(text, "File name       : %s\n", demo.name.c_str());
    appendFormatted(text, "Version         : %s\n", versionText(h).c_str());
    addFormat(text, demo.layout);
    appendFormatted(text, "Skill           : %d = %s\n", h.skill + 1, skillName(h));
    appendFormatted(text, "Episode         : %d\n", h.episode);
    appendFormatted(text, "Map             : %d\n", h.map);
    appendFormatted(text, "Rules           : %s\n", rulesText(h).c_str());
    if (h.respawn == 0 && h.fast == 0 && h.noMonsters == 0)
        appendFormatted(text, "Options         : none\n");
    else
        appendFormatted(text, "Options         : %s%s%s\n", h.respawn != 0 ? "-respawn " : "",
                        h.fast != 0 ? "-fast " : "", h.noMonsters != 0 ? "-nomonsters " : "");
    appendFormatted(text, "View            : Player %d's\n", h.viewPlayer + 1);

    appendFormatted(text, "Players in game : ");
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) appendFormatted(text, "%s ", PLAYER_COLOUR_NAMES[p]);
    appendFormatted(text, "\n");

    if (demo.playerCount == 0) {
        appendFormatted(text, "Length          : unknown - no player in game!\n");
        text += footerReportText(demo.footer);
        return text;
    }
    GameticTime time = formatGameticTime(demo.totalTics);
    appendFormatted(text, "Length          : %lu gametics = %lu minutes %lu.%02lu seconds\n",
                    static_cast<unsigned long>(demo.totalTics), static_cast<unsigned long>(time.minutes),
                    static_cast<unsigned long>(time.seconds), static_cast<unsigned long>(time.hundredths));
    text += footerReportText(demo.footer);
    return text;
}

void printHeaderReport(const OpenDemo& demo) { reportText(headerReportText(demo).c_str()); }

}  // namespace tikvor
