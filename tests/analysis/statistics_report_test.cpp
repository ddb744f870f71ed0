// The two reports on tallies made by hand, including ones no demo can give
// (a counter above totalTics), so that every verdict and factor shows.
#include "analysis/statistics_report.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/last_use_report.h"

using namespace tikvor;

namespace {

// Runs the report with stdout captured and returns the printed text, so a test can compare it
// exactly. Capturing must start before the print and end after it, and gtest allows just one
// stdout capture at a time, so a caller must not hold one open around this call.
std::string statistics(const ScanResult& result, const PresenceFlags& presence, std::uint32_t playerCount,
                       std::uint32_t totalTics) {
    testing::internal::CaptureStdout();
    printStatisticsReport(result, presence, playerCount, totalTics);
    return testing::internal::GetCapturedStdout();
}

// The row of position 0 in the Other info table.
std::string otherInfoRow(const PlayerTally& tally, std::uint32_t totalTics) {
    ScanResult result;
    result.tallies[0] = tally;
    std::string text = statistics(result, {1, 0, 0, 0}, 1, totalTics);
    // Green has a row in both tables, so searching from the end finds the later one. The substring
    // runs to the end of the whole report, final newline included, which lets Factors compare line
    // endings.
    return text.substr(text.rfind("Green |"));
}

// The second line is fixed to three times "No", so this heading fits only results whose paused,
// savedSlot and unknownActions keep their defaults. GameWideLineAndPlayerNames covers the other
// wording.
const char* const HEADING =
    "------------------- Statistics: ---------------\n\n"
    "Paused: No, Saved: No, Unknown Actions: No\n\n"
    "     Note - X%=X% of time, >X=maximum rate, *X=X gametic counts\n"
    "Player|Forward |Backward|StrafeL |StrafeR |TurnLeft|TurnRght|Fire|Use   |Change\n"
    "------+--------+--------+--------+--------+--------+--------+----+------+------\n";
// The leading newline is the blank line after the last row of the first table, so this text must
// be appended after the player rows.
const char* const OTHER_HEADING =
    "\n------------------- Other info: ---------------\n\n"
    "Player|Control |Run  |Strafe |BackFactor|FlickFactor|ArnieFactor|LurkFactor\n"
    "------+--------+-----+-------+----------+-----------+-----------+----------\n";

}  // namespace

TEST(StatisticsReport, TwoPlayersOfAThousandGametics) {
    ScanResult result;
    // A reference, so the assignments below write straight into the result that gets printed.
    PlayerTally& a = result.tallies[0];
    a.forwardTics = 700, a.forwardMax = 50, a.backwardTics = 90, a.backwardMax = 25;
    a.strafeLeftTics = 100, a.strafeRightTics = 99, a.strafeLeftMax = 40, a.strafeRightMax = 40;
    a.turnLeftTics = 300, a.turnLeftMax = 5, a.turnRightTics = 250, a.turnRightMax = 6;
    a.fireTics = 333, a.useTics = 12, a.changeTics = 3, a.idleTics = 9;
    PlayerTally& b = result.tallies[1];
    b.forwardTics = 850, b.forwardMax = 60, b.backwardTics = 420, b.backwardMax = 50;
    b.strafeLeftTics = 300, b.strafeRightTics = 150, b.strafeLeftMax = 40, b.strafeRightMax = 40;
    b.turnLeftTics = 400, b.turnLeftMax = 127, b.turnRightTics = 380, b.turnRightMax = 100;
    b.fireTics = 1000, b.useTics = 40, b.changeTics = 0, b.idleTics = 20;
    // Percentages are cut, not rounded: 99 strafe tics of 1000 print as 9%. For Green, 90 backward
    // tics give 90 * 50 / 1000 = 4, 333 fire tics give 133 and then 13, and 9 idle tics give 0,
    // which prints as words. For Indigo the turn maxima give (127 + 100) / 20 = 11.
    EXPECT_EQ(std::string(HEADING) +
                  "Green | 70%>50 |  9%>25 | 10%>40 |  9%>40 | 30%>5  | 25%>6  | 33%|*12   |*3    \n"
                  "Indigo| 85%>60 | 42%>50 | 30%>40 | 15%>40 | 40%>127| 38%>100|100%|*40   |*0    \n" +
                  OTHER_HEADING +
                  "Green |Keyboard|Fast |Notalot|4         |0          |13         |Not one tic!\n"
                  "Indigo|Mouser  |Turbo|Speedy!|Forwards?| 11         |40         |1 \n",
              statistics(result, {1, 1, 0, 0}, 2, 1000));
}

TEST(StatisticsReport, GameWideLineAndPlayerNames) {
    ScanResult result;
    result.paused = 1;
    result.savedSlot = 3;
    result.unknownActions = 1;
    // Positions 0 and 2 are absent, so the rows must be Indigo and Red, the names of the present
    // slots, though just two players are counted.
    std::string text = statistics(result, {0, 1, 0, 1}, 2, 1);
    EXPECT_NE(std::string::npos, text.find("Paused: Yes, Saved: Slot 3, Unknown Actions: Yes\n\n"));
    EXPECT_NE(std::string::npos, text.find("\nIndigo|  0%>0  |"));
    EXPECT_NE(std::string::npos, text.find("\nRed   |  0%>0  |"));
    EXPECT_NE(std::string::npos, text.find("\nIndigo|Keyboard|Run  |Strafe?|Backward?| 0          |0          |Not one tic!\n"));
    EXPECT_EQ(std::string::npos, text.find("Green"));
}

// Cases sit on both sides of each limit. Speed comes from forwardMax: up to 32 is Run, 33 to 49
// Slow, exactly 50 Fast, above that Turbo. A turn maximum above 6 on either side makes a Mouser.
// The strafe limits fit adding two percentages already cut: 9 and 9 tics of 1000 are 0% + 0%, 10
// and 9 are 1% + 0%, 100 and 99 are 19%, 100 and 100 reach 20%.
TEST(StatisticsReport, Verdicts) {
    // Builds a tally in one expression, so each case names just the fields it changes. The
    // expected rows count on the others being zero.
    const auto tally = [](auto set) {
        PlayerTally t;
        set(t);
        return t;
    };
    const struct {
        PlayerTally tally;
        std::string row;  // the Other info row from the Control column on
    } cases[] = {
        {tally([](PlayerTally& t) { t.forwardMax = 32; }), "Keyboard|Run  |Strafe?|"},
        {tally([](PlayerTally& t) { t.forwardMax = 33; }), "Keyboard|Slow |Strafe?|"},
        {tally([](PlayerTally& t) { t.forwardMax = 49; }), "Keyboard|Slow |Strafe?|"},
        {tally([](PlayerTally& t) { t.forwardMax = 50; }), "Keyboard|Fast |Strafe?|"},
        {tally([](PlayerTally& t) { t.forwardMax = 51; }), "Keyboard|Turbo|Strafe?|"},
        {tally([](PlayerTally& t) { t.forwardMax = 127; }), "Keyboard|Turbo|Strafe?|"},
        {tally([](PlayerTally& t) { t.turnLeftMax = 6, t.turnRightMax = 6; }), "Keyboard|Run  |Strafe?|"},
        {tally([](PlayerTally& t) { t.turnLeftMax = 7; }), "Mouser  |Run  |Strafe?|"},
        {tally([](PlayerTally& t) { t.turnRightMax = 7; }), "Mouser  |Run  |Strafe?|"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 9, t.strafeRightTics = 9; }), "Keyboard|Run  |Strafe?|"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 10, t.strafeRightTics = 9; }), "Keyboard|Run  |Notalot|"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 100, t.strafeRightTics = 99; }), "Keyboard|Run  |Notalot|"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 100, t.strafeRightTics = 100; }), "Keyboard|Run  |A Bit  |"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 200, t.strafeRightTics = 199; }), "Keyboard|Run  |A Bit  |"},
        {tally([](PlayerTally& t) { t.strafeLeftTics = 200, t.strafeRightTics = 200; }), "Keyboard|Run  |Speedy!|"},
    };
    // Finding the text at index 0 makes this a prefix check, so the factor columns after it are
    // ignored here.
    for (const auto& c : cases)
        EXPECT_EQ(0u, otherInfoRow(c.tally, 1000).find("Green |" + c.row)) << c.row;
}

// With 1000 gametics the limits are easy to trace: 399 backward tics give 19 and 400 turn into
// "Forwards?"; turn maxima summing to 19 give 0 and 20 give 1; 24 fire tics give 9 / 10 = 0 and 25
// give 10 / 10 = 1; 19 idle tics give 950 / 1000 = 0 and 20 give 1.
TEST(StatisticsReport, Factors) {
    const struct {
        std::uint32_t backwardTics;
        std::uint16_t backwardMax;
        std::uint16_t turnLeftMax, turnRightMax;
        std::uint32_t fireTics, idleTics;
        // The words in BackFactor are one character shorter than the padded number, so their bar
        // comes early and a space follows it. That space belongs to the expected text.
        std::string factors;  // BackFactor to the line end
    } cases[] = {
        {0, 0, 0, 0, 0, 0, "Backward?| 0          |0          |Not one tic!\n"},
        {10, 1, 0, 0, 24, 19, "0         |0          |0          |Not one tic!\n"},
        {399, 1, 19, 0, 25, 20, "19        |0          |1          |1 \n"},
        {400, 1, 20, 0, 1000, 200, "Forwards?| 1          |40         |10\n"},
        {0, 0, 127, 127, 1000, 1000, "Backward?| 12         |40         |50\n"},
    };
    for (const auto& c : cases) {
        PlayerTally t;
        t.backwardTics = c.backwardTics, t.backwardMax = c.backwardMax;
        t.turnLeftMax = c.turnLeftMax, t.turnRightMax = c.turnRightMax;
        t.fireTics = c.fireTics, t.idleTics = c.idleTics;
        std::string row = otherInfoRow(t, 1000);
        // Compares the tail of the row, newline included, so nothing may be printed after
        // LurkFactor.
        EXPECT_EQ(c.factors, row.substr(row.size() - c.factors.size())) << row;
    }
}

TEST(StatisticsReport, ThirtyTwoBitArithmetic) {
    // Products wrap at 2^32 and ArnieFactor divides the low 16 bits of its
    // quotient as a signed value: 20000 fire tics in 1 gametic give
    // q = 8000000, whose low 16 bits 0x1200 are 4608, so 460. A counter
    // above totalTics prints above 100%.
    PlayerTally t;
    t.fireTics = 20000;
    // 3 tics in 1 gametic must show as 300%, not be capped at 100.
    t.forwardTics = 3;
    t.idleTics = 90000000;  // 90000000 * 50 wraps to 205032704
    ScanResult result;
    result.tallies[0] = t;
    std::string text = statistics(result, {1, 0, 0, 0}, 1, 1);
    EXPECT_NE(std::string::npos, text.find("Green |300%>0  |"));
    EXPECT_NE(std::string::npos, text.find("|2000000%|"));
    EXPECT_NE(std::string::npos, text.find("|460         |205032704\n"));

    // q = 40000: its low 16 bits read as -25536, so the factor is -2553.
    t = PlayerTally{};
    t.fireTics = 100;
    // The result holds a copy of the tally, so the changed one must be stored again before
    // printing.
    result.tallies[0] = t;
    text = statistics(result, {1, 0, 0, 0}, 1, 1);
    // The division drops the fraction toward zero, -2553.6 becoming -2553, and the nine spaces
    // after the number stay even when it is too wide for the column.
    EXPECT_NE(std::string::npos, text.find("|-2553         |"));
}

// The counters are set to nonzero values on purpose: with totalTics 0 each share and factor must
// come out as 0 without a division, while the maximum 10 still prints.
TEST(StatisticsReport, NoWholeGameticDividesNothing) {
    ScanResult result;
    result.tallies[0].forwardTics = 1;
    result.tallies[0].forwardMax = 10;
    result.tallies[0].fireTics = 1;
    result.tallies[0].idleTics = 1;
    EXPECT_EQ(std::string(HEADING) + "Green |  0%>10 |  0%>0  |  0%>0  |  0%>0  |  0%>0  |  0%>0  |  0%|*0    |*0    \n" +
                  OTHER_HEADING + "Green |Keyboard|Run  |Strafe?|Backward?| 0          |0          |Not one tic!\n",
              statistics(result, {1, 0, 0, 0}, 1, 0));
}

TEST(LastUseReport, NamesThePlayerAndTheTime) {
    const struct {
        // Counts present players only, not slots: position 1 with slots 1 and 3 present is Red. A
        // value of -1 means no use was seen; tic 0 can't mark that, since it is a valid time.
        std::int16_t position;
        std::uint32_t tic;
        PresenceFlags presence;
        const char* text;
    } cases[] = {
        {-1, 0, {1, 0, 0, 0}, "No 'USE' actions in this LMP!?\n\n\n"},
        {0, 70, {1, 0, 0, 0}, "Last 'USE' action by Green , gametic 70 = 0 minutes 2.00 seconds\n\n\n"},
        {1, 0, {1, 1, 0, 0}, "Last 'USE' action by Indigo, gametic 0 = 0 minutes 0.00 seconds\n\n\n"},
        {3, 2136, {1, 1, 1, 1}, "Last 'USE' action by Red   , gametic 2136 = 1 minutes 1.02 seconds\n\n\n"},
        {1, 35, {0, 1, 0, 1}, "Last 'USE' action by Red   , gametic 35 = 0 minutes 1.00 seconds\n\n\n"},
        {0, 36, {0, 0, 1, 0}, "Last 'USE' action by Brown , gametic 36 = 0 minutes 1.02 seconds\n\n\n"},
    };
    // Time is the tic over 35 per second, with hundredths cut: 2136 is 60 * 35 + 36, so 1 minute
    // and 36 / 35 = 1.028 seconds, printed as 1.02.
    for (const auto& c : cases) {
        ScanResult result;
        result.lastUsePosition = c.position;
        result.lastUseTic = c.tic;
        testing::internal::CaptureStdout();
        printLastUseReport(result, c.presence);
        EXPECT_EQ(c.text, testing::internal::GetCapturedStdout());
    }
}
