#include "cli/header_report.h"

#include <cstdio>

#include "demo/gametic_time.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// The layout's sizes, shown for every layout but the classic one.
ReportLine formatLine(const DemoLayout& layout) {
    const bool actionBytes = layout.prefix == PrefixKind::ActionBytes;
    std::string text;
    appendFormatted(text, "%lu-byte header", static_cast<unsigned long>(layout.headerSize));
    if (layout.prefixSize > 0) appendFormatted(text, " with a %lu-byte prefix", static_cast<unsigned long>(layout.prefixSize));
    appendFormatted(text, ", %d-byte commands%s", static_cast<int>(layout.commandSize),
                    actionBytes ? " with action bytes" : "");
    return {"Format", text,
            layout.headerSize != HEADER_SIZE || layout.commandSize != TIC_COMMAND_SIZE || actionBytes};
}

ReportLine compatibilityLine(const DemoLayout& layout) {
    if (layout.compatibility < 0) return {"Compatibility", "none", false};
    return {"Compatibility", "level " + std::to_string(layout.compatibility)};
}

// The lines on what follows the end marker: always three, of which those
// on a footer of none, or not recognised, are not shown.
std::vector<ReportLine> footerLines(const Footer& footer) {
    std::string size = "none";
    if (footer.size > 0) {
        size.clear();
        appendFormatted(size, "%lu bytes%s", static_cast<unsigned long>(footer.size),
                        footer.kind == FooterKind::Unrecognised ? ", not recognised" : "");
    }
    const bool described = footer.size > 0 && footer.kind != FooterKind::Unrecognised;
    const auto part = [described](const char* key, const std::string& value) {
        const bool shown = described && !value.empty();
        return ReportLine{key, shown ? value : "none", shown};
    };
    return {{"Footer", size, footer.size > 0}, part("Recorded with", footer.recordedWith),
            part("Command line", footer.commandLine)};
}

std::string linesText(const std::vector<ReportLine>& lines) {
    std::string text;
    for (const ReportLine& line : lines)
        if (line.shown) text += reportLineText(line.key, line.value);
    return text;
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

std::string reportLineText(const char* key, const std::string& value) {
    std::string text;
    appendFormatted(text, "%-16s: %s\n", key, value.c_str());
    return text;
}

std::string footerReportText(const Footer& footer) { return linesText(footerLines(footer)); }

std::vector<ReportLine> headerReportLines(const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    std::vector<ReportLine> lines;
    lines.push_back({"File name", demo.name});
    lines.push_back({"Version", versionText(h)});
    lines.push_back(formatLine(demo.layout));
    lines.push_back(compatibilityLine(demo.layout));
    lines.push_back({"Skill", std::to_string(h.skill + 1) + " = " + skillName(h)});
    lines.push_back({"Episode", std::to_string(h.episode)});
    lines.push_back({"Map", std::to_string(h.map)});
    lines.push_back({"Rules", rulesText(h)});
    std::string options = "none";
    if (h.respawn != 0 || h.fast != 0 || h.noMonsters != 0)
        options = std::string(h.respawn != 0 ? "-respawn " : "") + (h.fast != 0 ? "-fast " : "") +
                  (h.noMonsters != 0 ? "-nomonsters " : "");
    lines.push_back({"Options", options});
    lines.push_back({"View", "Player " + std::to_string(h.viewPlayer + 1) + "'s"});
    std::string players;
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) players += std::string(PLAYER_COLOUR_NAMES[p]) + " ";
    lines.push_back({"Players in game", players});
    if (demo.playerCount == 0) {
        lines.push_back({"Length", "unknown - no player in game!"});
    } else {
        const GameticTime time = formatGameticTime(demo.totalTics);
        std::string length;
        appendFormatted(length, "%lu gametics = %lu minutes %lu.%02lu seconds",
                        static_cast<unsigned long>(demo.totalTics), static_cast<unsigned long>(time.minutes),
                        static_cast<unsigned long>(time.seconds), static_cast<unsigned long>(time.hundredths));
        lines.push_back({"Length", length});
    }
    for (ReportLine& line : footerLines(demo.footer)) lines.push_back(std::move(line));
    return lines;
}

std::string headerReportText(const OpenDemo& demo) { return linesText(headerReportLines(demo)); }

void printHeaderReport(const OpenDemo& demo) { reportText(headerReportText(demo).c_str()); }

}  // namespace tikvor
