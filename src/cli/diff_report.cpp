/*
 * Compares two demos and reports where they differ, as text or as one JSON line, with a picture
 * drawn on request. The command line becomes a request of argument indexes, both demos are opened,
 * and one pass of compareCommands reads their commands and finds where each stream ends. That end
 * has to be handed back to each demo before its damage and header are compared. The results gather
 * in one struct, from which the text, the JSON and the picture are built after the demos are
 * closed. The exit status tells same, different and not compared apart.
 */
#include "cli/diff_report.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analysis/demo_diff.h"
#include "analysis/scan.h"
#include "analysis/statistics_report.h"
#include "cli/header_report.h"
#include "cli/json_report.h"
#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/picture_run.h"
#include "demo/gametic_time.h"
#include "demo/open_demo.h"
#include "picture/diff_picture.h"

namespace tikvor {

namespace {

using Json = nlohmann::ordered_json;

const char* const DIFF_WORD = "-diff";

// The command line of a comparison: the two demos, whether the report is
// JSON, and the picture's file.
struct DiffRequest {
    // The indexes serve both the typed and the lowered arguments, which must therefore run in
    // parallel. Index 0 is the tool's own name, so it can stand for "not given".
    std::size_t names[2] = {0, 0};  // indexes of the two demos' arguments
    bool json = false;
    std::size_t picture = 0;  // index of -svg's file name; 0 for none
};

// The -svg row of the option table, for its value's words.
const OptionWord& svgWord() {
    const OptionWord* found = std::find_if(std::begin(OPTION_WORDS), std::end(OPTION_WORDS),
                                           [](const OptionWord& w) { return std::string_view(w.word) == "-svg"; });
    // OPTION_WORDS must keep its -svg row, as the entry found is dereferenced as it is.
    return *found;
}

// Walks the words once and stops at the first refusal, leaving the request partly filled. A line
// without -diff is not refused here and would leave both names at 0, so asksForDiff must have held
// before.
Outcome readDiffRequest(const std::vector<std::string>& lowered, DiffRequest& request) {
    bool met = false;
    for (std::size_t i = 1; i < lowered.size(); ++i) {
        const std::string& word = lowered[i];
        if (word == DIFF_WORD) {
            if (met) return refuse("Error: -diff is given twice; give it once\n");
            met = true;
            for (std::size_t n = 0; n < 2; ++n) {
                // With "-diff a.lmp" at indexes 1 and 2 the size is 3: the first name passes (2 <
                // 3), the second is refused (3 >= 3).
                if (i + 1 + n >= lowered.size())
                    return refuse("Error: -diff needs two demos <a.lmp> <b.lmp>\n");
                // Only known option words are turned away here; another word that starts with a
                // dash is taken as a demo's name.
                if (isCommandWord(lowered[i + 1 + n]))
                    return refuse("Error: -diff needs two demos <a.lmp> <b.lmp>; \"%s\" is an option\n",
                                  lowered[i + 1 + n].c_str());
                request.names[n] = i + 1 + n;
            }
            // Steps over the two names, and the loop's own ++i goes on to the next word: from
            // -diff at 1 to index 4. Without it the names would be refused as further demos.
            i += 2;
        } else if (word == "-json") {
            request.json = true;
        } else if (word == "-svg") {
            const OptionWord& svg = svgWord();
            // A nonzero index means an earlier -svg already has its file.
            if (request.picture != 0) return refuse("Error: -svg is given twice; give it once\n");
            if (i + 1 >= lowered.size()) return refuse("Error: -svg needs %s\n", svg.needs);
            if (isCommandWord(lowered[i + 1]))
                return refuse("Error: -svg needs %s; \"%s\" is an option\n", svg.needs, lowered[i + 1].c_str());
            // Moves onto the file name as it notes it, so that the next turn does not take it for
            // a third demo.
            request.picture = ++i;
        } else if (isCommandWord(word)) {
            return refuse("Error: -diff goes with -json and -svg alone; \"%s\" does not go with it, nothing was opened\n",
                          word.c_str());
        } else if (!word.empty() && word[0] == '-') {
            // Comes after the test for known options, so that those get the message that they do
            // not go with -diff. An empty argument falls through to the last branch.
            return refuse("Error: unknown option \"%s\" (run tikvor alone for the list)\n", word.c_str());
        } else {
            return refuse("Error: -diff compares two demos; \"%s\" is one more, nothing was opened\n", word.c_str());
        }
    }
    return proceed();
}

// "gametic 42 = 0 minutes 1.20 seconds"
std::string gameticText(std::uint32_t gametic) {
    const GameticTime time = formatGameticTime(gametic);
    std::string text;
    // %02lu keeps the leading zero of the hundredths: 5 is printed as ".05", not ".5". The casts
    // match %lu whatever type std::uint32_t is on the platform.
    appendFormatted(text, "gametic %lu = %lu minutes %lu.%02lu seconds", static_cast<unsigned long>(gametic),
                    static_cast<unsigned long>(time.minutes), static_cast<unsigned long>(time.seconds),
                    static_cast<unsigned long>(time.hundredths));
    return text;
}

// The damage the scan would find where the demo's commands end: the first
// line of each of its messages.
std::vector<std::string> damageLines(const OpenDemo& demo, const ComparedDemo& compared) {
    std::vector<std::string> lines;
    switch (compared.end) {
    case CommandsEnd::EndMarker:
        if (compared.partialGametic) lines.emplace_back(MARKER_IN_GAMETIC);
        // The end marker is one byte at endOffset and should be the stream's last: offset 99 in a
        // stream of 100 bytes adds no line, in one of 120 bytes it does. Both messages of this
        // case can be listed together.
        if (compared.endOffset + 1 != demo.streamSize) lines.emplace_back(MARKER_BEFORE_END);
        break;
    case CommandsEnd::CutShort: lines.emplace_back(UNEXPECTED_END); break;
    case CommandsEnd::ReadFailed: lines.emplace_back(READ_FAILED); break;
    case CommandsEnd::NotYet: break;
    }
    return lines;
}

// A report line's value without the spaces that end it ("Green  Indigo ").
std::string trimmed(std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// No damage gives "none", so that neither side of the " / " in the report is left blank.
std::string joined(const std::vector<std::string>& lines) {
    if (lines.empty()) return "none";
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// Presence is tested first: a player missing from the demo is "not in game" whatever the inputs
// hold, and only one who is present but has no command at that gametic is "ended".
std::string heldText(const std::optional<CommandInputs>& inputs, bool inGame) {
    if (!inGame) return "not in game";
    return inputs ? commandInWords(*inputs) : "ended";
}

// Everything the reports need. The commands, both damage lists and sameHeaders must be filled in
// before same() is asked, since sameHeaders starts out false.
struct DiffDemos {
    OpenDemo a, b;
    CommandsComparison commands;
    std::vector<std::string> damageA, damageB;
    bool sameHeaders = false;  // every key of their JSON objects' header

    // Stricter than sameInputs(): two demos with equal inputs still count as different when a
    // header value or the damage differs.
    bool same() const { return commands.sameInputs() && sameHeaders && damageA == damageB; }
};

std::string diffText(const DiffDemos& d) {
    std::string text = reportLineText("File name", d.a.name + " / " + d.b.name);
    const std::vector<ReportLine> linesA = headerReportLines(d.a), linesB = headerReportLines(d.b);
    for (std::size_t i = 1; i < linesA.size() && i < linesB.size(); ++i)
        if (linesA[i].value != linesB[i].value)
            text += reportLineText(linesA[i].key, trimmed(linesA[i].value) + " / " + trimmed(linesB[i].value));
    if (d.damageA != d.damageB) text += reportLineText("Damage", joined(d.damageA) + " / " + joined(d.damageB));
    const CommandsComparison& c = d.commands;
    if (!c.sameInputs()) {
        if (c.firstDifference) text += reportLineText("First difference", gameticText(*c.firstDifference));
        for (const HeldCommands& held : c.atFirst)
            text += reportLineText(("  " + colourName(held.player)).c_str(),
                                   heldText(held.a, d.a.presence[held.player] != 0) + " / " +
                                       heldText(held.b, d.b.presence[held.player] != 0));
        std::string counts;
        for (const PlayerDifference& player : c.players)
            counts += (counts.empty() ? "" : ", ") + colourName(player.player) + " " +
                      std::to_string(player.differingGametics);
        if (!counts.empty()) text += reportLineText("Gametics differ", counts);
        // Demos of equal length get no such line. With 500 and 420 gametics, the second is named
        // as ending at gametic 420.
        if (c.a.gametics != c.b.gametics) {
            const bool aShorter = c.a.gametics < c.b.gametics;
            text += reportLineText("Shorter demo", (aShorter ? d.a.name : d.b.name) + " ends at " +
                                                       gameticText(std::min(c.a.gametics, c.b.gametics)));
        }
    }
    text += "\n";
    if (d.same()) return text + "The demos are the same\n";
    // Reached only when the demos differ, so this line says that the difference lies in the header
    // or the damage alone.
    if (c.sameInputs()) text += "Their inputs are the same\n";
    return text + "The demos differ\n";
}

// A missing gametic becomes null, so the key stays in the object for whoever parses it.
Json optionalGametic(const std::optional<std::uint32_t>& gametic) {
    return gametic ? Json(*gametic) : Json(nullptr);
}

std::string diffJson(const DiffDemos& d, const std::string& typedA, const std::string& typedB) {
    const CommandsComparison& c = d.commands;
    Json players = Json::array();
    for (const PlayerDifference& player : c.players)
        players.push_back({{"player", colourName(player.player)},
                           {"first_difference", optionalGametic(player.firstDifference)},
                           {"differing_gametics", player.differingGametics}});
    const Json headerA = headerJson(d.a), headerB = headerJson(d.b);
    Json header = Json::object();
    // contains must be tested first: headerB is const, and reading a missing key through [] of a
    // const object is undefined. Only keys found in both headers are paired here.
    for (const auto& [key, value] : headerA.items())
        if (headerB.contains(key) && headerB[key] != value) header[key] = Json::array({value, headerB[key]});
    // The pairs are spelled out with Json::array because the library reads a braced list as an
    // object when each element is a two-element array that starts with a string. Two demos with
    // two damage lines each would otherwise turn into an object.
    Json report = {{"files", Json::array({typedA, typedB})},
                   {"same", d.same()},
                   {"same_inputs", c.sameInputs()},
                   {"first_difference", optionalGametic(c.firstDifference)},
                   {"gametics", Json::array({c.a.gametics, c.b.gametics})},
                   {"players", players},
                   {"header", header},
                   {"damage", Json::array({d.damageA, d.damageB})},
                   {"commands_hash", Json::array({c.a.commandsHash, c.b.commandsHash})}};
    return jsonLine(report);
}

// The picture of the comparison: its players as the comparison lists them.
DiffPicture diffPicture(const DiffDemos& d, const DiffTimelines& timelines) {
    DiffPicture picture;
    picture.names[0] = d.a.name;
    picture.names[1] = d.b.name;
    picture.gametics[0] = d.commands.a.gametics;
    picture.gametics[1] = d.commands.b.gametics;
    // Only a pointer is kept, so the timelines must outlive the picture.
    picture.timelines = &timelines;
    picture.firstDifference = d.commands.firstDifference;
    const PresenceFlags* presence[2] = {&d.a.presence, &d.b.presence};
    for (const PlayerDifference& difference : d.commands.players) {
        DiffPicturePlayer player;
        player.player = difference.player;
        for (int n = 0; n < 2; ++n) {
            if ((*presence[n])[difference.player] == 0) continue;
            std::int16_t position = 0;
            // Counts the present players below this one: with presence 1, 0, 1, 1, player 3 gets
            // position 2. In a demo without the player, the position keeps its default.
            for (std::uint16_t p = 0; p < difference.player; ++p) position += (*presence[n])[p] != 0 ? 1 : 0;
            player.position[n] = position;
        }
        player.firstDifference = difference.firstDifference;
        picture.players.push_back(player);
    }
    return picture;
}

// Prints the refusal, as text after the banner or as JSON.
// With the name of the demo that could not be read, when one could not.
int notCompared(const Outcome& outcome, const DiffRequest& request, const std::string& banner,
                const std::string* typedName = nullptr) {
    // The banner is left out of the JSON, so that the output stays parseable.
    if (request.json) {
        Json report = Json::object();
        if (typedName != nullptr) report["file"] = *typedName;
        report["error"] = refusalText(outcome);
        std::fputs(jsonLine(report).c_str(), stdout);
    }
    else
        std::fputs((banner + outcome.message).c_str(), stdout);
    return DEMOS_NOT_COMPARED;
}

}  // namespace

// Needs at least the tool's name in the list, since the search starts one past the beginning.
// Expects lower case, so -DIFF is found too.
bool asksForDiff(const std::vector<std::string>& lowered) {
    return std::find(lowered.begin() + 1, lowered.end(), DIFF_WORD) != lowered.end();
}

// Returns the exit status. Each early return after the demos' opening has begun closes both of
// them first.
int runDiff(const std::vector<std::string>& typed, const std::vector<std::string>& lowered,
            const std::string& banner) {
    DiffRequest request;
    // Looked up ahead of the full reading, so that a refusal at a word before -json is still
    // printed as JSON.
    request.json = std::find(lowered.begin() + 1, lowered.end(), "-json") != lowered.end();
    if (Outcome refused = readDiffRequest(lowered, request); refused.refused)
        return notCompared(refused, request, banner);
    DiffDemos d;
    OpenDemo* demos[2] = {&d.a, &d.b};
    for (std::size_t n = 0; n < 2; ++n) {
        OpenDemo& demo = *demos[n];
        demo.withoutStream = true;  // only read
        // The comparison reads each demo to its end marker, once.
        demo.streamEndLater = true;
        // The path keeps its typed case, which a file system may tell apart; the lowered name is
        // what the text report shows.
        demo.path = typed[request.names[n]];
        demo.name = lowered[request.names[n]];
        // Both demos are closed even when the first one fails and the second was never opened, so
        // closeDemo has to accept a demo in that state.
        if (Outcome opened = openDemo(demo); opened.refused) {
            closeDemo(d.a);
            closeDemo(d.b);
            return notCompared(opened, request, banner, &typed[request.names[n]]);
        }
    }
    // The picture's target is refused before either demo is read for it.
    const std::string picturePath = request.picture != 0 ? typed[request.picture] : std::string();
    const std::string pictureName = request.picture != 0 ? lowered[request.picture] : std::string();
    for (std::size_t n = 0; n < 2 && request.picture != 0; ++n) {
        if (Outcome target = checkPictureTarget(picturePath, pictureName, *demos[n]); target.refused) {
            closeDemo(d.a);
            closeDemo(d.b);
            return notCompared(target, request, banner, &typed[request.picture]);
        }
    }
    std::unique_ptr<DiffTimelines> timelines;
    // Stays null without -svg; that null is also what ends the function after the report.
    if (request.picture != 0) timelines = std::make_unique<DiffTimelines>();
    d.commands = compareCommands(d.a, d.b, timelines.get());
    const ComparedDemo* compared[2] = {&d.commands.a, &d.commands.b};
    for (std::size_t n = 0; n < 2; ++n) {
        const ComparedDemo& c = *compared[n];
        // CutShort and NotYet both become NoEndMarker.
        const StreamEnd end = c.end == CommandsEnd::EndMarker    ? StreamEnd::Found
                              : c.end == CommandsEnd::ReadFailed ? StreamEnd::ReadFailed
                                                                 : StreamEnd::NoEndMarker;
        // Settles the end that streamEndLater put off, with what the comparison found. It comes
        // before the damage and the headers are worked out from the demos.
        if (Outcome finished = finishStreamEnd(*demos[n], end, c.endOffset, c.commands); finished.refused) {
            closeDemo(d.a);
            closeDemo(d.b);
            return notCompared(finished, request, banner, &typed[request.names[n]]);
        }
    }
    d.damageA = damageLines(d.a, d.commands.a);
    d.damageB = damageLines(d.b, d.commands.b);
    d.sameHeaders = headerJson(d.a) == headerJson(d.b);
    // The reports below still read the names, the presence flags and the header lines, so
    // closeDemo must leave those in place.
    closeDemo(d.a);
    closeDemo(d.b);
    if (request.json)
        std::fputs(diffJson(d, typed[request.names[0]], typed[request.names[1]]).c_str(), stdout);
    else
        std::fputs((banner + diffText(d)).c_str(), stdout);
    const int status = d.same() ? DEMOS_SAME : DEMOS_DIFFER;
    if (timelines == nullptr) return status;
    // The picture after the report: a refusal then is the last line, as
    // text or, with -json, one more object; "Done!" only in the text.
    const Outcome drawn = drawPicture(drawDiff(diffPicture(d, *timelines)), picturePath, pictureName, !request.json);
    // A picture that was drawn leaves the status of the comparison as it is.
    if (!drawn.refused) return status;
    if (request.json) {
        const Json report = {{"file", typed[request.picture]}, {"error", refusalText(drawn)}};
        std::fputs(jsonLine(report).c_str(), stdout);
    } else {
        std::fputs(drawn.message.c_str(), stdout);
    }
    // A picture stopped by a signal follows the shell's convention, such as 130 for signal 2. Any
    // other failure replaces the same or differ status, although the report has already been
    // printed.
    return drawn.signal != 0 ? 128 + drawn.signal : DEMOS_NOT_COMPARED;
}

}  // namespace tikvor
