#include "analysis/statistics_report.h"

#include <cstdio>

#include "demo/outcome.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// Every figure is unsigned 32-bit: products wrap, quotients truncate. A demo
// without a whole gametic has no divisor, and every figure over it is 0.
std::uint32_t over(std::uint32_t dividend, std::uint32_t totalTics) {
    return totalTics == 0 ? 0 : dividend / totalTics;
}

std::uint32_t percentage(std::uint32_t count, std::uint32_t totalTics) { return over(count * 100u, totalTics); }

// A 32-bit figure as the signed 32-bit value that "%ld" prints.
long asLong(std::uint32_t value) { return static_cast<long>(static_cast<std::int32_t>(value)); }

const char* controlVerdict(const PlayerTally& t) {
    if (t.turnLeftMax > 6 || t.turnRightMax > 6) return "Mouser";
    return "Keyboard";
}

const char* runVerdict(const PlayerTally& t) {
    if (t.forwardMax <= 32) return "Run";
    if (t.forwardMax < 50) return "Slow";
    if (t.forwardMax == 50) return "Fast";
    return "Turbo";
}

const char* strafeVerdict(const PlayerTally& t, std::uint32_t totalTics) {
    const std::uint32_t s = percentage(t.strafeLeftTics, totalTics) + percentage(t.strafeRightTics, totalTics);
    if (s == 0) return "Strafe?";
    if (s < 20) return "Notalot";
    if (s < 40) return "A Bit";
    return "Speedy!";
}

// The movement columns' words, as the tables head them: a positive and a
// negative move of forward, side and turn.
const char* const MOVEMENT_WORDS[6] = {"Forward", "Backward", "StrafeR", "StrafeL", "TurnRght", "TurnLeft"};

void addWord(std::string& text, const std::string& word) { text += (text.empty() ? "" : ", ") + word; }

void addMove(std::string& text, std::uint8_t value, const char* positive, const char* negative) {
    if (value == 0) return;
    if ((value & 0x80) == 0)
        addWord(text, std::string(positive) + " " + std::to_string(value));
    else
        addWord(text, std::string(negative) + " " + std::to_string(byteMagnitude(value)));
}

void printMovement(const Movement& move) { reportf("%3ld%%>%-3ld|", move.percent, move.max); }

void printStatisticsRow(const PlayerFigures& f, const char* name) {
    reportf("%s|", name);
    for (const Movement& move : f.movements) printMovement(move);
    reportf("%3ld%%|", f.firePercent);
    reportf("*%-5ld|", f.useCount);
    reportf("*%-5ld\n", f.changeCount);
}

void printOtherInfoRow(const PlayerFigures& f, const char* name) {
    reportf("%s|%-8s|%-5s|%-7s|", name, f.control, f.run, f.strafe);
    if (f.backWord != nullptr)
        reportf("%s| ", f.backWord);
    else
        reportf("%-2ld        |", f.backFactor);
    reportf("%-2ld         |", f.flickFactor);
    reportf("%-2ld         |", f.arnieFactor);
    if (f.lurkWord != nullptr)
        reportf("%s\n", f.lurkWord);
    else
        reportf("%-2ld\n", f.lurkFactor);
}

}  // namespace

std::string commandInWords(const CommandInputs& inputs) {
    const TicCommand command = countedCommand(inputs);
    std::string text;
    addMove(text, command.forward, MOVEMENT_WORDS[0], MOVEMENT_WORDS[1]);
    addMove(text, command.side, MOVEMENT_WORDS[2], MOVEMENT_WORDS[3]);
    addMove(text, command.turn, MOVEMENT_WORDS[4], MOVEMENT_WORDS[5]);
    if (fineTurn(inputs)) addWord(text, "(turn " + std::to_string(static_cast<std::int16_t>(inputs.turn)) + ")");
    const std::uint8_t b = command.buttons;
    const std::uint8_t counted = countedButtons(b);
    if ((counted & BTN_FIRE) != 0) addWord(text, "Fire");
    if ((counted & BTN_USE) != 0) addWord(text, "Use");
    if ((counted & BTN_CHANGE) != 0) addWord(text, "Change");
    if (countsAsPause(b))
        addWord(text, "Paused");
    else if (countsAsSave(b))
        addWord(text, "Saved: Slot " + std::to_string(saveSlot(b)));
    else if ((b & (BTN_UNKNOWN | BTN_SPECIAL)) != 0)
        addWord(text, "Unknown Action");
    if (inputs.action != 0) {
        std::string action;
        appendFormatted(action, "action byte %u", static_cast<unsigned>(inputs.action));
        addWord(text, action);
    }
    return text.empty() ? "idle" : text;
}

PlayerFigures playerFigures(const PlayerTally& t, std::uint32_t totalTics) {
    PlayerFigures f;
    const auto movement = [totalTics](std::uint32_t tics, std::uint16_t max) {
        return Movement{asLong(percentage(tics, totalTics)), asLong(max)};
    };
    f.movements[0] = movement(t.forwardTics, t.forwardMax);
    f.movements[1] = movement(t.backwardTics, t.backwardMax);
    f.movements[2] = movement(t.strafeLeftTics, t.strafeLeftMax);
    f.movements[3] = movement(t.strafeRightTics, t.strafeRightMax);
    f.movements[4] = movement(t.turnLeftTics, t.turnLeftMax);
    f.movements[5] = movement(t.turnRightTics, t.turnRightMax);
    f.firePercent = asLong(percentage(t.fireTics, totalTics));
    f.useCount = asLong(t.useTics);
    f.changeCount = asLong(t.changeTics);

    f.control = controlVerdict(t);
    f.run = runVerdict(t);
    f.strafe = strafeVerdict(t, totalTics);
    const std::uint32_t half = percentage(t.backwardTics, totalTics) >> 1;
    if (t.backwardMax == 0)
        f.backWord = "Backward?";
    else if (half >= 20)
        f.backWord = "Forwards?";
    f.backFactor = asLong(half);
    f.flickFactor = asLong((std::uint32_t{t.turnLeftMax} + t.turnRightMax) / 20u);
    // The fire figure in tenths, its low 16 bits divided as a signed value.
    const std::uint32_t q = over(t.fireTics * 400u, totalTics);
    f.arnieFactor = static_cast<std::int16_t>(static_cast<std::int16_t>(q & 0xFFFFu) / 10);
    const std::uint32_t lurk = over(t.idleTics * 50u, totalTics);
    if (lurk == 0) f.lurkWord = "Not one tic!";
    f.lurkFactor = asLong(lurk);
    return f;
}

void printStatisticsReport(const ScanResult& result, const PresenceFlags& presence, std::uint32_t playerCount,
                           std::uint32_t totalTics) {
    reportf("------------------- Statistics: ---------------\n\n");
    reportf("Paused: %s, Saved: ", NO_YES[result.paused]);
    if (result.savedSlot == 0)
        reportf("No, ");
    else
        reportf("Slot %d, ", result.savedSlot);
    reportf("Unknown Actions: %s\n\n", NO_YES[result.unknownActions]);
    reportf("     Note - X%%=X%% of time, >X=maximum rate, *X=X gametic counts\n");
    reportf("Player|Forward |Backward|StrafeL |StrafeR |TurnLeft|TurnRght|Fire|Use   |Change\n");
    reportf("------+--------+--------+--------+--------+--------+--------+----+------+------\n");
    for (std::uint32_t p = 0; p < playerCount; ++p)
        printStatisticsRow(playerFigures(result.tallies[p], totalTics),
                           PLAYER_COLOUR_NAMES[playerAtPosition(presence, static_cast<std::uint16_t>(p))]);

    reportf("\n------------------- Other info: ---------------\n\n");
    reportf("Player|Control |Run  |Strafe |BackFactor|FlickFactor|ArnieFactor|LurkFactor\n");
    reportf("------+--------+-----+-------+----------+-----------+-----------+----------\n");
    for (std::uint32_t p = 0; p < playerCount; ++p)
        printOtherInfoRow(playerFigures(result.tallies[p], totalTics),
                          PLAYER_COLOUR_NAMES[playerAtPosition(presence, static_cast<std::uint16_t>(p))]);
}

}  // namespace tikvor
