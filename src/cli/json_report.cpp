#include "cli/json_report.h"

#include <nlohmann/json.hpp>

#include "analysis/statistics_report.h"
#include "cli/header_report.h"
#include "demo/gametic_time.h"

namespace tikvor {

namespace {

using Json = nlohmann::ordered_json;

// The JSON text is written as it is built: nlohmann/json writes each scalar
// (a string, with U+FFFD for each byte that is not UTF-8; a number; true,
// false, null), and the objects and arrays around them are put together
// here. No tree of values is held: the library's destructor of an array or
// object allocates (it moves the elements onto a vector first), and memory
// that ran short there ended the process, as a destructor may not throw.
// A scalar's destructor allocates nothing.
//
// Each object or array being written keeps one serializer for its scalars:
// making one (as dump() does each time) allocates twice and asks the C
// library for the locale, whose answer is one structure that every thread
// writes, so that threads writing reports side by side waited on each
// other when each value made its own.
class ScalarWriter {
public:
    ScalarWriter() = default;
    ScalarWriter(const ScalarWriter&) = delete;
    ScalarWriter& operator=(const ScalarWriter&) = delete;

    template <typename Value>
    std::string write(const Value& value) {
        text_.clear();
        serializer_.dump(Json(value), false, false, 0);
        return text_;
    }

private:
    std::string text_;
    nlohmann::detail::serializer<Json> serializer_{nlohmann::detail::output_adapter<char, std::string>(text_), ' ',
                                                   Json::error_handler_t::replace};
};

// An object or an array, written as its members are added; text() closes it.
class JsonText {
public:
    static JsonText object() { return JsonText('{', '}'); }
    static JsonText array() { return JsonText('[', ']'); }

    // A scalar's JSON text.
    template <typename Value>
    std::string value(const Value& value) {
        return writer_.write(value);
    }

    // A member of an object: `json` is its value's JSON text.
    JsonText& raw(const char* key, const std::string& json) {
        next();
        text_ += '"';
        text_ += key;  // a name of the tool's own: ASCII letters and '_'
        text_ += "\":";
        text_ += json;
        return *this;
    }
    template <typename Value>
    JsonText& add(const char* key, const Value& value) {
        return raw(key, writer_.write(value));
    }
    // An element of an array.
    JsonText& raw(const std::string& json) {
        next();
        text_ += json;
        return *this;
    }

    std::string text() const { return text_ + close_; }

private:
    JsonText(char open, char close) : text_(1, open), close_(close) {}
    void next() {
        if (text_.size() > 1) text_ += ',';
    }

    std::string text_;
    char close_;
    ScalarWriter writer_;
};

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

void addHeader(JsonText& report, const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    const DemoLayout& layout = demo.layout;
    report.add("version", versionText(h));
    report.add("version_byte", h.version);
    report.add("header_bytes", layout.headerSize);
    report.add("prefix_bytes", layout.prefixSize);
    report.add("command_bytes", layout.commandSize);
    report.add("action_bytes", layout.prefix == PrefixKind::ActionBytes);
    report.raw("compatibility", layout.compatibility >= 0 ? report.value(layout.compatibility) : report.value(nullptr));
    report.add("skill", h.skill + 1);
    report.add("skill_name", skillName(h));
    report.add("episode", h.episode);
    report.add("map", h.map);
    report.add("rules", rulesText(h));
    report.add("respawn", h.respawn != 0);
    report.add("fast", h.fast != 0);
    report.add("no_monsters", h.noMonsters != 0);
    report.add("view", h.viewPlayer + 1);
    JsonText players = JsonText::array();
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (demo.presence[p] != 0) players.raw(players.value(colourName(static_cast<std::uint16_t>(p))));
    report.raw("players", players.text());
    // With no player in game the length is unknown.
    report.raw("gametics", demo.playerCount > 0 ? report.value(demo.totalTics) : report.value(nullptr));
    report.raw("seconds", demo.playerCount > 0 ? report.value(gameticSeconds(demo.totalTics)) : report.value(nullptr));

    const Footer& footer = demo.footer;
    if (footer.size == 0) {
        report.add("footer", nullptr);
        return;
    }
    JsonText described = JsonText::object();
    described.add("bytes", footer.size).add("recognised", footer.kind != FooterKind::Unrecognised);
    if (footer.kind != FooterKind::Unrecognised) {
        if (!footer.recordedWith.empty()) described.add("recorded_with", footer.recordedWith);
        if (!footer.commandLine.empty()) described.add("command_line", footer.commandLine);
    }
    report.raw("footer", described.text());
}

std::string lastUse(const OpenDemo& demo, const ScanResult& scan) {
    if (scan.lastUsePosition == -1) return "null";
    return JsonText::object()
        .add("player", positionColour(demo, scan.lastUsePosition))
        .add("gametic", scan.lastUseTic)
        .add("seconds", gameticSeconds(scan.lastUseTic))
        .text();
}

// A column that shows a number or, in its place, a word.
JsonText& addNumberOrWord(JsonText& object, const char* key, long number, const char* word) {
    return object.raw(key, word != nullptr ? object.value(word) : object.value(number));
}

std::string statistics(const OpenDemo& demo, const ScanResult& scan) {
    static const char* const MOVEMENTS[] = {"forward", "backward", "strafe_left", "strafe_right", "turn_left",
                                            "turn_right"};
    JsonText players = JsonText::array();
    for (std::uint32_t p = 0; p < demo.playerCount; ++p) {
        const PlayerFigures f = playerFigures(scan.tallies[p], demo.totalTics);
        JsonText player = JsonText::object();
        player.add("player", positionColour(demo, static_cast<std::int16_t>(p)));
        for (std::size_t m = 0; m < std::size(MOVEMENTS); ++m) {
            player.add((std::string(MOVEMENTS[m]) + "_percent").c_str(), f.movements[m].percent);
            player.add((std::string(MOVEMENTS[m]) + "_max").c_str(), f.movements[m].max);
        }
        player.add("fire_percent", f.firePercent);
        player.add("use_count", f.useCount);
        player.add("change_count", f.changeCount);
        player.add("control", f.control);
        player.add("run", f.run);
        player.add("strafe", f.strafe);
        addNumberOrWord(player, "back_factor", f.backFactor, f.backWord);
        player.add("flick_factor", f.flickFactor);
        player.add("arnie_factor", f.arnieFactor);
        addNumberOrWord(player, "lurk_factor", f.lurkFactor, f.lurkWord);
        players.raw(player.text());
    }
    JsonText figures = JsonText::object();
    figures.add("paused", scan.paused != 0).add("unknown_actions", scan.unknownActions != 0);
    figures.raw("saved", scan.savedSlot != 0 ? figures.value(scan.savedSlot) : figures.value(nullptr));
    return figures.raw("players", players.text()).text();
}

}  // namespace

std::string jsonLine(const nlohmann::ordered_json& report) {
    return report.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string refusalText(const Outcome& outcome) {
    std::string text = outcome.message;
    if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Read back from the text every demo's object writes, so that the header's
// keys are written in one place.
nlohmann::ordered_json headerJson(const OpenDemo& demo) {
    JsonText report = JsonText::object();
    addHeader(report, demo);
    return Json::parse(report.text());
}

std::string demoJson(const std::string& typedName, const OpenDemo& demo, const DemoFindings& findings,
                     const Outcome& outcome, const RunOptions& options) {
    JsonText report = JsonText::object();
    report.add("file", typedName);
    if (outcome.refused) report.add("error", refusalText(outcome));
    if (findings.opened) {
        addHeader(report, demo);
        report.add("commands_hash", findings.commandsHash);
    }
    if (findings.scanned) {
        JsonText damage = JsonText::array();
        for (const std::string& message : findings.damage) damage.raw(damage.value(message));
        report.raw("damage", damage.text());
        if (options.lastUseRequested) report.raw("last_use", lastUse(demo, findings.scan));
        if (options.statsRequested) report.raw("statistics", statistics(demo, findings.scan));
    }
    return report.text() + "\n";
}

std::string runRefusalJson(const Outcome& outcome) {
    return JsonText::object().add("error", refusalText(outcome)).text() + "\n";
}

}  // namespace tikvor
