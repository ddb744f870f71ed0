#include "cli/json_report.h"

#include <nlohmann/json.hpp>

#include "analysis/statistics_report.h"
#include "cli/header_report.h"
#include "demo/gametic_time.h"

namespace tikvor {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

double gameticSeconds(std::uint32_t tics) {
    const GameticTime time = formatGameticTime(tics);
    const std::uint64_t hundredths =
        (std::uint64_t{time.minutes} * 60 + time.seconds) * 100 + time.hundredths;
    return static_cast<double>(hundredths) / 100.0;
}

namespace {

std::string positionColour(const OpenDemo& demo, std::int16_t position) {
    return colourName(playerAtPosition(demo.presence, static_cast<std::uint16_t>(position)));
}

void addHeader(Json& report, const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    const DemoLayout& layout = demo.layout;
    report["version"] = versionText(h);
    report["version_byte"] = h.version;
    report["header_bytes"] = layout.headerSize;
    report["prefix_bytes"] = layout.prefixSize;
    report["command_bytes"] = layout.commandSize;
    report["action_bytes"] = layout.prefix == PrefixKind::ActionBytes;
    report["compatibility"] = layout.compatibility >= 0 ? Json(layout.compatibility) : Json(nullptr);
    report["skill"] = h.skill + 1;
    report["skill_name"] = skillName(h);
    report["episode"] = h.episode;
    report["map"] = h.map;
    report["rules"] = rulesText(h);
    report["respawn"] = h.respawn != 0;
    report["fast"] = h.fast != 0;
    report["no_monsters"] = h.noMonsters != 0;
    report["view"] = h.viewPlayer + 1;
    Json players = Json::array();
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) players.push_back(colourName(static_cast<std::uint16_t>(p)));
    report["players"] = players;
    // With no player in game the length is unknown.
    report["gametics"] = demo.playerCount > 0 ? Json(demo.totalTics) : Json(nullptr);
    report["seconds"] = demo.playerCount > 0 ? Json(gameticSeconds(demo.totalTics)) : Json(nullptr);

    const Footer& footer = demo.footer;
    if (footer.size == 0) {
        report["footer"] = nullptr;
        return;
    }
    Json described = {{"bytes", footer.size}, {"recognised", footer.kind != FooterKind::Unrecognised}};
    if (footer.kind != FooterKind::Unrecognised) {
        if (!footer.recordedWith.empty()) described["recorded_with"] = footer.recordedWith;
        if (!footer.commandLine.empty()) described["command_line"] = footer.commandLine;
    }
    report["footer"] = described;
}

Json lastUse(const OpenDemo& demo, const ScanResult& scan) {
    if (scan.lastUsePosition == -1) return nullptr;
    return {{"player", positionColour(demo, scan.lastUsePosition)},
            {"gametic", scan.lastUseTic},
            {"seconds", gameticSeconds(scan.lastUseTic)}};
}

// A column that shows a number or, in its place, a word.
Json numberOrWord(long number, const char* word) { return word != nullptr ? Json(word) : Json(number); }

Json statistics(const OpenDemo& demo, const ScanResult& scan) {
    static const char* const MOVEMENTS[] = {"forward", "backward", "strafe_left", "strafe_right", "turn_left",
                                            "turn_right"};
    Json players = Json::array();
    for (std::uint32_t p = 0; p < demo.playerCount; ++p) {
        const PlayerFigures f = playerFigures(scan.tallies[p], demo.totalTics);
        Json player = {{"player", positionColour(demo, static_cast<std::int16_t>(p))}};
        for (std::size_t m = 0; m < std::size(MOVEMENTS); ++m) {
            player[std::string(MOVEMENTS[m]) + "_percent"] = f.movements[m].percent;
            player[std::string(MOVEMENTS[m]) + "_max"] = f.movements[m].max;
        }
        player["fire_percent"] = f.firePercent;
        player["use_count"] = f.useCount;
        player["change_count"] = f.changeCount;
        player["control"] = f.control;
        player["run"] = f.run;
        player["strafe"] = f.strafe;
        player["back_factor"] = numberOrWord(f.backFactor, f.backWord);
        player["flick_factor"] = f.flickFactor;
        player["arnie_factor"] = f.arnieFactor;
        player["lurk_factor"] = numberOrWord(f.lurkFactor, f.lurkWord);
        players.push_back(player);
    }
    return {{"paused", scan.paused != 0},
            {"unknown_actions", scan.unknownActions != 0},
            {"saved", scan.savedSlot != 0 ? Json(scan.savedSlot) : Json(nullptr)},
            {"players", players}};
}

}  // namespace

// A name that is not UTF-8 gets U+FFFD for each byte that is not.
std::string jsonLine(const nlohmann::ordered_json& report) {
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string refusalText(const Outcome& outcome) {
    std::string text = outcome.message;
    if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

nlohmann::ordered_json headerJson(const OpenDemo& demo) {
    Json report = Json::object();
    addHeader(report, demo);
    return report;
}

std::string demoJson(const std::string& typedName, const OpenDemo& demo, const DemoFindings& findings,
                     const Outcome& outcome, const RunOptions& options) {
    Json report = {{"file", typedName}};
    if (outcome.refused) report["error"] = refusalText(outcome);
    if (findings.opened) {
        addHeader(report, demo);
        report["commands_hash"] = findings.commandsHash;
    }
    if (findings.scanned) {
        report["damage"] = findings.damage;
        if (options.lastUseRequested) report["last_use"] = lastUse(demo, findings.scan);
        if (options.statsRequested) report["statistics"] = statistics(demo, findings.scan);
    }
    return jsonLine(report);
}

std::string runRefusalJson(const Outcome& outcome) { return jsonLine(Json{{"error", refusalText(outcome)}}); }

}  // namespace tikvor
