#include "analysis/statistics_report.h"

#include <cstdio>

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

void printMovement(std::uint32_t tics, std::uint16_t max, std::uint32_t totalTics) {
    std::printf("%3ld%%>%-3ld|", asLong(percentage(tics, totalTics)), asLong(max));
}

void printStatisticsRow(const PlayerTally& t, const char* name, std::uint32_t totalTics) {
    std::printf("%s|", name);
    printMovement(t.forwardTics, t.forwardMax, totalTics);
    printMovement(t.backwardTics, t.backwardMax, totalTics);
    printMovement(t.strafeLeftTics, t.strafeLeftMax, totalTics);
    printMovement(t.strafeRightTics, t.strafeRightMax, totalTics);
    printMovement(t.turnLeftTics, t.turnLeftMax, totalTics);
    printMovement(t.turnRightTics, t.turnRightMax, totalTics);
    std::printf("%3ld%%|", asLong(percentage(t.fireTics, totalTics)));
    std::printf("*%-5ld|", asLong(t.useTics));
    std::printf("*%-5ld\n", asLong(t.changeTics));
}

const char* controlVerdict(const PlayerTally& t) {
    if (t.turnLeftMax > 6 || t.turnRightMax > 6) return "Mouser  |";
    return "Keyboard|";
}

const char* runVerdict(const PlayerTally& t) {
    if (t.forwardMax <= 32) return "Run  |";
    if (t.forwardMax < 50) return "Slow |";
    if (t.forwardMax == 50) return "Fast |";
    return "Turbo|";
}

const char* strafeVerdict(const PlayerTally& t, std::uint32_t totalTics) {
    const std::uint32_t s = percentage(t.strafeLeftTics, totalTics) + percentage(t.strafeRightTics, totalTics);
    if (s == 0) return "Strafe?|";
    if (s < 20) return "Notalot|";
    if (s < 40) return "A Bit  |";
    return "Speedy!|";
}

void printOtherInfoRow(const PlayerTally& t, const char* name, std::uint32_t totalTics) {
    std::printf("%s|%s%s%s", name, controlVerdict(t), runVerdict(t), strafeVerdict(t, totalTics));

    const std::uint32_t half = percentage(t.backwardTics, totalTics) >> 1;
    if (t.backwardMax == 0)
        std::printf("Backward?| ");
    else if (half >= 20)
        std::printf("Forwards?| ");
    else
        std::printf("%-2ld        |", asLong(half));

    std::printf("%-2ld         |", asLong((std::uint32_t{t.turnLeftMax} + t.turnRightMax) / 20u));

    // The fire figure in tenths, its low 16 bits divided as a signed value.
    const std::uint32_t q = over(t.fireTics * 400u, totalTics);
    const auto arnie = static_cast<std::int16_t>(static_cast<std::int16_t>(q & 0xFFFFu) / 10);
    std::printf("%-2d         |", arnie);

    const std::uint32_t lurk = over(t.idleTics * 50u, totalTics);
    if (lurk != 0)
        std::printf("%-2ld\n", asLong(lurk));
    else
        std::printf("Not one tic!\n");
}

}  // namespace

void printStatisticsReport(const ScanResult& result, const PresenceFlags& presence, std::uint32_t playerCount,
                           std::uint32_t totalTics) {
    std::printf("------------------- Statistics: ---------------\n\n");
    std::printf("Paused: %s, Saved: ", NO_YES[result.paused]);
    if (result.savedSlot == 0)
        std::printf("No, ");
    else
        std::printf("Slot %d, ", result.savedSlot);
    std::printf("Unknown Actions: %s\n\n", NO_YES[result.unknownActions]);
    std::printf("     Note - X%%=X%% of time, >X=maximum rate, *X=X gametic counts\n");
    std::printf("Player|Forward |Backward|StrafeL |StrafeR |TurnLeft|TurnRght|Fire|Use   |Change\n");
    std::printf("------+--------+--------+--------+--------+--------+--------+----+------+------\n");
    for (std::uint32_t p = 0; p < playerCount; ++p)
        printStatisticsRow(result.tallies[p],
                           PLAYER_COLOUR_NAMES[playerAtPosition(presence, static_cast<std::uint16_t>(p))], totalTics);

    std::printf("\n------------------- Other info: ---------------\n\n");
    std::printf("Player|Control |Run  |Strafe |BackFactor|FlickFactor|ArnieFactor|LurkFactor\n");
    std::printf("------+--------+-----+-------+----------+-----------+-----------+----------\n");
    for (std::uint32_t p = 0; p < playerCount; ++p)
        printOtherInfoRow(result.tallies[p],
                          PLAYER_COLOUR_NAMES[playerAtPosition(presence, static_cast<std::uint16_t>(p))], totalTics);
}

}  // namespace tikvor
