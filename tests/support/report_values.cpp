#include "support/report_values.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace tikvor::test {

namespace {

using Json = nlohmann::json;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> fields(const std::string& row) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(row);
    while (std::getline(in, part, '|')) parts.push_back(trimmed(part));
    return parts;
}

// A table's number, or its word when it shows one.
Json numberOrWord(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0') return value;
    return text;
}

// Seconds to the hundredth from "M minutes S.HH seconds".
double secondsOf(const char* text) {
    unsigned long minutes = 0, seconds = 0, hundredths = 0;
    if (std::sscanf(text, "%lu minutes %lu.%lu seconds", &minutes, &seconds, &hundredths) != 3) return -1;
    return static_cast<double>(minutes * 6000 + seconds * 100 + hundredths) / 100.0;
}

const char* const DAMAGE_STARTS[] = {
    "End LMP (=128)", "On a 1KB boundary", "Probably faulty LMP", "Most likely - Faulty LMP",
    "Read error:",    "Unexpected end-of-file", "End marker offset in the header", "Gametic count in the header",
};

bool isDamage(const std::string& line) {
    for (const char* start : DAMAGE_STARTS)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

void readHeaderLine(Json& v, const std::string& key, const std::string& value) {
    if (key == "Version") {
        v["version"] = value;
        const std::size_t dot = value.find('.');
        v["version_byte"] = std::stoi(value.substr(0, dot)) * 100 + std::stoi(value.substr(dot + 1));
        v["header_bytes"] = 13;
        v["prefix_bytes"] = 0;
        v["command_bytes"] = 4;
        v["action_bytes"] = false;
        v["compatibility"] = nullptr;
        v["footer"] = nullptr;
    } else if (key == "Format") {
        unsigned header = 0, prefix = 0, command = 0;
        const std::size_t commands = value.find(", ");
        std::sscanf(value.c_str(), "%u-byte header", &header);
        if (const std::size_t with = value.find(" with a "); with < commands)
            std::sscanf(value.c_str() + with, " with a %u-byte prefix", &prefix);
        std::sscanf(value.c_str() + commands, ", %u-byte commands", &command);
        v["header_bytes"] = header;
        v["prefix_bytes"] = prefix;
        v["command_bytes"] = command;
        v["action_bytes"] = value.find("with action bytes") != std::string::npos;
    } else if (key == "Compatibility") {
        v["compatibility"] = std::stoi(value.substr(std::strlen("level ")));
    } else if (key == "Skill") {
        const std::size_t equals = value.find(" = ");
        v["skill"] = std::stoi(value.substr(0, equals));
        v["skill_name"] = value.substr(equals + 3);
    } else if (key == "Episode" || key == "Map") {
        v[key == "Map" ? "map" : "episode"] = std::stoi(value);
    } else if (key == "Rules") {
        v["rules"] = value;
    } else if (key == "Options") {
        v["respawn"] = value.find("-respawn ") != std::string::npos;
        v["fast"] = value.find("-fast ") != std::string::npos;
        v["no_monsters"] = value.find("-nomonsters ") != std::string::npos;
    } else if (key == "View") {
        v["view"] = std::stoi(value.substr(std::strlen("Player ")));
    } else if (key == "Players in game") {
        Json players = Json::array();
        std::istringstream in(value);
        for (std::string name; in >> name;) players.push_back(name);
        v["players"] = players;
    } else if (key == "Length") {
        unsigned long tics = 0;
        if (std::sscanf(value.c_str(), "%lu gametics = ", &tics) == 1) {
            v["gametics"] = tics;
            v["seconds"] = secondsOf(value.c_str() + value.find(" = ") + 3);
        } else {
            v["gametics"] = nullptr;
            v["seconds"] = nullptr;
        }
    } else if (key == "Footer") {
        v["footer"] = {{"bytes", std::stoul(value)}, {"recognised", value.find("not recognised") == std::string::npos}};
    } else if (key == "Recorded with") {
        v["footer"]["recorded_with"] = value;
    } else if (key == "Command line") {
        v["footer"]["command_line"] = value;
    }
}

}  // namespace

std::vector<std::string> demoSections(const std::string& afterBanner, std::size_t names) {
    std::string text = afterBanner;
    // The line of refusals, after the empty line that ends the last demo's text.
    const std::string refusals = " demos refused\n";
    if (names > 1 && text.size() >= refusals.size() &&
        text.compare(text.size() - refusals.size(), refusals.size(), refusals) == 0)
        text.erase(text.rfind("\nError: "));
    std::vector<std::string> sections;
    // Each demo's text begins with its file name line or a refusal, after
    // the empty line that follows the text before it.
    std::size_t start = 0;
    for (std::size_t n = 1; n < names; ++n) {
        std::size_t at = start;
        for (;;) {
            at = text.find("\n\n", at);
            if (at == std::string::npos) break;
            const std::size_t next = at + 2;
            if (text.compare(next, 18, "File name       : ") == 0 || text.compare(next, 7, "Error: ") == 0 ||
                text.compare(next, 18, "Versions below 1.4") == 0)
                break;
            ++at;
        }
        if (at == std::string::npos) break;
        sections.push_back(text.substr(start, at + 1 - start));
        start = at + 2;
    }
    sections.push_back(text.substr(start));
    return sections;
}

Json textReportValues(const std::string& section, const std::string& typedName, bool refused) {
    Json v = {{"file", typedName}};
    std::vector<std::string> lines = splitLines(section);
    if (refused && !lines.empty()) {
        std::string error = lines.back();
        if (error.rfind("Error: ", 0) == 0) error.erase(0, 7);
        v["error"] = error;
        lines.pop_back();
    }
    bool scanned = false;
    enum class Table { None, Statistics, OtherInfo } table = Table::None;
    Json damage = Json::array();
    Json rows = Json::array();
    std::size_t otherRow = 0;
    for (const std::string& line : lines) {
        if (line.size() >= 18 && line.compare(15, 3, " : ") == 0) {
            readHeaderLine(v, trimmed(line.substr(0, 15)), line.substr(18));
        } else if (line.rfind("--- LMP scan", 0) == 0 || line.rfind("--- Finding", 0) == 0) {
            scanned = true;
        } else if (isDamage(line)) {
            damage.push_back(line);
        } else if (line.rfind("Last 'USE' action by ", 0) == 0) {
            const std::size_t comma = line.find(", gametic ");
            unsigned long tic = 0;
            std::sscanf(line.c_str() + comma, ", gametic %lu = ", &tic);
            v["last_use"] = {{"player", trimmed(line.substr(21, comma - 21))},
                             {"gametic", tic},
                             {"seconds", secondsOf(line.c_str() + line.find(" = ") + 3)}};
        } else if (line.rfind("No 'USE' actions", 0) == 0) {
            v["last_use"] = nullptr;
        } else if (line.rfind("Paused: ", 0) == 0) {
            char paused[8] = {}, unknown[8] = {};
            int slot = 0;
            Json saved = nullptr;
            if (std::sscanf(line.c_str(), "Paused: %7[^,], Saved: Slot %d,", paused, &slot) == 2) saved = slot;
            std::sscanf(line.c_str() + line.find("Unknown Actions: "), "Unknown Actions: %7s", unknown);
            std::sscanf(line.c_str(), "Paused: %7[^,],", paused);
            v["statistics"] = {{"paused", std::string(paused) == "Yes"},
                               {"unknown_actions", std::string(unknown) == "Yes"},
                               {"saved", saved}};
        } else if (line.rfind("Player|Forward", 0) == 0) {
            table = Table::Statistics;
        } else if (line.rfind("Player|Control", 0) == 0) {
            table = Table::OtherInfo;
        } else if (line.empty() || line.rfind("------", 0) == 0) {
            if (line.empty()) table = Table::None;
        } else if (table == Table::Statistics) {
            static const char* const MOVEMENTS[] = {"forward",   "backward",  "strafe_left",
                                                    "strafe_right", "turn_left", "turn_right"};
            const std::vector<std::string> f = fields(line);
            Json row = {{"player", f[0]}};
            for (std::size_t m = 0; m < 6; ++m) {
                long percent = 0, max = 0;
                std::sscanf(f[1 + m].c_str(), "%ld%%>%ld", &percent, &max);
                row[std::string(MOVEMENTS[m]) + "_percent"] = percent;
                row[std::string(MOVEMENTS[m]) + "_max"] = max;
            }
            row["fire_percent"] = std::stol(f[7]);
            row["use_count"] = std::stol(f[8].substr(1));
            row["change_count"] = std::stol(f[9].substr(1));
            rows.push_back(row);
        } else if (table == Table::OtherInfo && otherRow < rows.size()) {
            const std::vector<std::string> f = fields(line);
            Json& row = rows[otherRow++];
            row["control"] = f[1];
            row["run"] = f[2];
            row["strafe"] = f[3];
            row["back_factor"] = numberOrWord(f[4]);
            row["flick_factor"] = numberOrWord(f[5]);
            row["arnie_factor"] = numberOrWord(f[6]);
            row["lurk_factor"] = numberOrWord(f[7]);
        }
    }
    if (scanned && !refused) v["damage"] = damage;
    if (v.contains("statistics")) v["statistics"]["players"] = rows;
    return v;
}

bool takeCommandsHash(Json& report) {
    if (!report.is_object()) return false;
    const bool opened = report.contains("version");
    if (!report.contains("commands_hash")) return !opened;
    const Json hash = report["commands_hash"];
    report.erase("commands_hash");
    if (!opened || !hash.is_string()) return false;
    const std::string text = hash.get<std::string>();
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace tikvor::test
