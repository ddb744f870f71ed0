// -svg end to end: the picture of a demo built with known inputs has its
// marks at the right places (read back from the SVG, element by element);
// every layout gives a picture that xmllint takes and rsvg-convert renders;
// the picture stays below 1 MiB; every refusal leaves the files as they
// were. And the small pieces the picture is written with: the time axis'
// ticks and the text and numbers as SVG holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "edit/edit_run.h"
#include "support/launcher.h"
#include "picture/diff_picture.h"
#include "picture/picture_title.h"
#include "picture/svg_text.h"
#include "picture/time_axis.h"
#include "picture/timeline_picture.h"
#include "support/demo_builder.h"
#include "support/layout_fixtures.h"
#include "support/scratch_dir.h"
#include "write/file_replace.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

// An element of the picture: its name, attributes and, for text, its text.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;

    const std::string& operator[](const std::string& attribute) const { return attributes.at(attribute); }
    double number(const std::string& attribute) const { return std::stod(attributes.at(attribute)); }
};

std::vector<Element> elementsOf(const std::string& svg) {
    std::vector<Element> elements;
    static const std::regex TAG(R"re(<([a-z]+)((?:\s+[a-z0-9-]+="[^"]*")*)\s*(/?)>)re");
    static const std::regex ATTRIBUTE(R"re(([a-z0-9-]+)="([^"]*)")re");
    for (auto tag = std::sregex_iterator(svg.begin(), svg.end(), TAG); tag != std::sregex_iterator(); ++tag) {
        Element element;
        element.name = (*tag)[1];
        const std::string attributes = (*tag)[2];
        for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), ATTRIBUTE); a != std::sregex_iterator(); ++a)
            element.attributes[(*a)[1]] = (*a)[2];
        if ((*tag)[3].length() == 0) {
            const std::size_t from = tag->position() + tag->length();
            element.text = svg.substr(from, svg.find('<', from) - from);
        }
        elements.push_back(element);
    }
    return elements;
}

// The elements whose class holds every word of `classes`.
std::vector<Element> withClass(const std::vector<Element>& elements, const std::string& classes) {
    std::vector<Element> found;
    for (const Element& e : elements) {
        if (e.attributes.count("class") == 0) continue;
        const std::string have = " " + e["class"] + " ";
        bool all = true;
        std::istringstream words(classes);
        for (std::string word; words >> word;) all = all && have.find(" " + word + " ") != std::string::npos;
        if (all) found.push_back(e);
    }
    return found;
}

Element oneWithClass(const std::vector<Element>& elements, const std::string& classes) {
    const std::vector<Element> found = withClass(elements, classes);
    EXPECT_EQ(1u, found.size()) << classes;
    return found.empty() ? Element{} : found[0];
}

// A path's commands: each letter with the numbers after it.
std::vector<std::pair<char, std::vector<double>>> pathCommands(const std::string& d) {
    std::vector<std::pair<char, std::vector<double>>> commands;
    static const std::regex TOKEN(R"([A-Za-z]|-?[0-9]+(?:\.[0-9]+)?)");
    for (auto t = std::sregex_iterator(d.begin(), d.end(), TOKEN); t != std::sregex_iterator(); ++t) {
        const std::string token = t->str();
        if (std::isalpha(static_cast<unsigned char>(token[0])))
            commands.push_back({token[0], {}});
        else
            commands.back().second.push_back(std::stod(token));
    }
    return commands;
}

// The value of each column of a band's step path ("M0,0V25h100V60h100...V0Z").
std::vector<double> columnValues(const std::string& d) {
    std::vector<double> values;
    double value = 0;
    for (const auto& [letter, numbers] : pathCommands(d)) {
        if (letter == 'V') value = numbers[0];
        if (letter == 'h') values.insert(values.end(), static_cast<std::size_t>(numbers[0]), value);
    }
    return values;
}

// The columns a path of column runs covers ("M12,0h3v1h-3Z" or, beyond a
// limit, "M100,50V60h1V60h1...V50Z"), from each subpath's start.
std::vector<int> runColumns(const std::string& d) {
    std::vector<int> columns;
    int at = 0;
    for (const auto& [letter, numbers] : pathCommands(d)) {
        if (letter == 'M') at = static_cast<int>(numbers[0]);
        if (letter == 'h' && numbers[0] > 0)
            for (int i = 0; i < numbers[0]; ++i) columns.push_back(at++);
    }
    return columns;
}

std::vector<int> range(int from, int to) {  // from to to - 1
    std::vector<int> numbers;
    for (int i = from; i < to; ++i) numbers.push_back(i);
    return numbers;
}

// translate(x,y) scale(a,b): the four numbers.
std::vector<double> transformOf(const Element& e) {
    std::vector<double> numbers;
    const std::string t = e["transform"];
    static const std::regex NUMBER(R"(-?[0-9]+(?:\.[0-9]+)?)");
    for (auto n = std::sregex_iterator(t.begin(), t.end(), NUMBER); n != std::sregex_iterator(); ++n)
        numbers.push_back(std::stod(n->str()));
    return numbers;
}

// Where gametic g stands in a picture of `span` gametics.
double gameticX(double g, double span) { return PLOT_LEFT + g * PLOT_WIDTH / span; }

// Whether a command is installed; the tests that need it skip without.
bool installed(const ScratchDir& dir, const std::string& command) {
    return dir.runCommand({"sh", "-c", "command -v " + command}).exitStatus == 0;
}

// Players 1 and 3 (Green and Brown), 700 gametics (20 seconds) of known
// inputs: Green walks (25) with a turbo stretch (60) in gametics 100 to
// 199, fires in 0 to 69, pauses in 300, saves to slot 3 in 400 and changes
// weapon in 550; Brown runs (50), strafes left (24) in 600 to 649, turns
// right (5) then left, resumes in 350 and uses in 500, the last use.
Bytes knownDemo() {
    std::vector<TicCommand> commands;
    for (std::uint32_t g = 0; g < 700; ++g) {
        TicCommand green{static_cast<std::uint8_t>(g >= 100 && g < 200 ? 60 : 25), 0, 0,
                         static_cast<std::uint8_t>(g < 70 ? BTN_FIRE : 0)};
        if (g == 300) green.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (g == 400) green.buttons = 0x8A;  // save, slot 3
        if (g == 550) green.buttons = BTN_CHANGE;
        TicCommand brown{50, static_cast<std::uint8_t>(g >= 600 && g < 650 ? 0xE8 : 0),
                         static_cast<std::uint8_t>(g < 350 ? 5 : 0xFB), 0};
        if (g == 350) brown.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (g == 500) brown.buttons = BTN_USE;
        commands.push_back(green);
        commands.push_back(brown);
    }
    return demoBytes(headerWith({0, 2}), commands);
}

std::string drawn(const ScratchDir& dir, const std::string& arguments) {
    const RunResult run = dir.run(arguments);
    EXPECT_EQ(0, run.exitStatus) << run.out;
    EXPECT_EQ("\n\nDone!\n", editOutput(run.out)) << arguments;
    const Bytes picture = dir.read("picture.svg");
    return std::string(picture.begin(), picture.end());
}

// The pixels that the rectangles of a path in pixels ("M12.5,0h1v1h-1Z",
// translate(0,y) scale(1,h)) cover, from and to.
std::vector<std::pair<double, double>> pixelSpans(const Element& path) {
    std::vector<std::pair<double, double>> spans;
    EXPECT_EQ(0, transformOf(path)[0]) << path["transform"];
    EXPECT_EQ(1, transformOf(path)[2]) << path["transform"];
    double from = 0;
    for (const auto& [letter, numbers] : pathCommands(path["d"])) {
        if (letter == 'M') from = numbers[0];
        if (letter == 'h' && numbers[0] > 0) spans.push_back({from, from + numbers[0]});
    }
    return spans;
}

// `-stats -lastuse -svg picture.svg` on `demo` prints what `-stats -lastuse`
// does, its announcement and "Done!" on top.
void expectReportsAsWithoutIt(const ScratchDir& dir, const std::string& demo) {
    const std::string plain = dir.run("-stats -lastuse " + demo).out;
    const std::string announced = "--- Finding last 'USE' action and scanning LMP\n";
    std::string expected = plain;
    expected.insert(expected.find(announced) + announced.size(),
                    "--- Drawing the timeline into \"picture.svg\" and scanning LMP\n");
    const RunResult run = dir.run("-stats -lastuse -svg picture.svg " + demo);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(expected + "Done!\n", run.out);
}

// The picture `arguments` draw, as elements.
std::vector<Element> drawnElements(const ScratchDir& dir, const std::string& arguments) {
    return elementsOf(drawn(dir, arguments));
}

}  // namespace

TEST(Picture, MarksStandWhereTheKnownInputsAre) {
    ScratchDir dir;
    dir.write("known.lmp", knownDemo());
    const std::string svg = drawn(dir, "-svg picture.svg known.lmp");
    const std::vector<Element> elements = elementsOf(svg);
    const double span = 700;  // 700 columns of one gametic

    const Element title = oneWithClass(elements, "title");
    EXPECT_NE(std::string::npos, title.text.find("known.lmp")) << title.text;
    EXPECT_NE(std::string::npos, title.text.find("version 1.9")) << title.text;
    EXPECT_NE(std::string::npos, title.text.find("Green, Brown")) << title.text;
    EXPECT_NE(std::string::npos, title.text.find("0:20.00 (700 gametics)")) << title.text;
    std::vector<std::string> players;
    for (const Element& e : withClass(elements, "player")) players.push_back(e.text);
    EXPECT_EQ((std::vector<std::string>{"Green", "Brown"}), players);

    // Ticks every 2 seconds, 0:00 to 0:20, each at its time.
    const std::vector<Element> ticks = withClass(elements, "tick-label");
    ASSERT_EQ(11u, ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ((i < 5 ? "0:0" : "0:") + std::to_string(2 * i), ticks[i].text);
        EXPECT_NEAR(gameticX(70.0 * i, span), ticks[i].number("x"), 0.01);
    }

    // The pause from gametic 300 up to the resume in 350, drawn in gametics
    // from the plot's left; the save at 400 with its slot.
    const auto pauses = pixelSpans(oneWithClass(elements, "pauses"));
    ASSERT_EQ(1u, pauses.size());
    EXPECT_NEAR(gameticX(300, span), pauses[0].first, 0.01);
    EXPECT_NEAR(gameticX(350, span), pauses[0].second, 0.01);
    const auto saves = pixelSpans(oneWithClass(elements, "saves"));
    ASSERT_EQ(1u, saves.size());  // a mark a pixel wide
    EXPECT_NEAR(gameticX(400, span), saves[0].first, 0.01);
    EXPECT_NEAR(gameticX(400, span) + 1, saves[0].second, 0.01);
    std::map<std::string, double> spanLabels;
    for (const Element& e : withClass(elements, "span-label")) spanLabels[e.text] = e.number("x");
    ASSERT_EQ(2u, spanLabels.size());
    EXPECT_NEAR(gameticX(300, span), spanLabels["pause"], 0.01);
    EXPECT_NEAR(gameticX(400, span), spanLabels["save 3"], 0.01);

    // The last use: Brown's in gametic 500, 14.28 seconds in.
    const Element lastUse = oneWithClass(elements, "last-use");
    EXPECT_NEAR(gameticX(500, span), lastUse.number("x1"), 0.01);
    EXPECT_EQ(lastUse["x1"], lastUse["x2"]);
    EXPECT_EQ("last use: Brown, 0:14.28", oneWithClass(elements, "last-use-label").text);
    EXPECT_TRUE(withClass(elements, "damage").empty());
    EXPECT_TRUE(withClass(elements, "unread").empty());

    // The bands: means per column, each direction apart; the turbo stretch
    // beyond the usual 50, Brown's 50 not.
    const auto band = [&](const std::string& classes) { return columnValues(oneWithClass(elements, classes)["d"]); };
    std::vector<double> greenForward(700, 25);
    std::fill(greenForward.begin() + 100, greenForward.begin() + 200, 60);
    EXPECT_EQ(greenForward, band("band forward positive p0"));
    EXPECT_EQ(std::vector<double>(700, 50), band("band forward positive p1"));
    EXPECT_EQ(std::vector<double>(700, 0), band("band forward negative p0"));
    std::vector<double> brownStrafe(700, 0);
    std::fill(brownStrafe.begin() + 600, brownStrafe.begin() + 650, 24);
    EXPECT_EQ(brownStrafe, band("band strafe negative p1"));
    std::vector<double> brownRight(700, 0), brownLeft(700, 5);
    std::fill(brownRight.begin(), brownRight.begin() + 350, 5);
    std::fill(brownLeft.begin(), brownLeft.begin() + 350, 0);
    EXPECT_EQ(brownRight, band("band turn positive p1"));
    EXPECT_EQ(brownLeft, band("band turn negative p1"));
    EXPECT_EQ(range(100, 200), runColumns(oneWithClass(elements, "beyond forward positive p0")["d"]));
    EXPECT_TRUE(withClass(elements, "beyond p1").empty());

    // Fire as the share of gametics pressed, use and weapon change marks, as
    // the statistics count them: a pause counts as fire, a save as use.
    std::vector<double> greenFire(700, 0);
    std::fill(greenFire.begin(), greenFire.begin() + 70, 1);
    greenFire[300] = 1;
    EXPECT_EQ(greenFire, band("band fire p0"));
    EXPECT_EQ((std::vector<int>{400}), runColumns(oneWithClass(elements, "marks use p0")["d"]));
    EXPECT_EQ((std::vector<int>{500}), runColumns(oneWithClass(elements, "marks use p1")["d"]));
    EXPECT_EQ((std::vector<int>{550}), runColumns(oneWithClass(elements, "marks change p0")["d"]));
    EXPECT_TRUE(withClass(elements, "marks change p1").empty());
}

// The scan's damage as a red mark where it starts, what it did not read
// greyed: an end marker at gametic 650 of a 1000-gametic classic demo.
TEST(Picture, DamageWhereTheScanFindsIt) {
    ScratchDir dir;
    Bytes bytes = demoBytes(onePlayerHeader(), commandsOf(1000, [](std::uint32_t) { return TicCommand{25, 0, 0, 0}; }));
    bytes[HEADER_SIZE + 4 * 650] = END_MARKER;
    dir.write("damaged.lmp", bytes);
    const RunResult run = dir.run("-svg picture.svg damaged.lmp");
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_NE(std::string::npos, run.out.find("End LMP (=128) found before end of file!"));
    const Bytes picture = dir.read("picture.svg");
    const std::vector<Element> elements = elementsOf(std::string(picture.begin(), picture.end()));
    EXPECT_NEAR(gameticX(650, 1000), oneWithClass(elements, "damage").number("x1"), 0.01);
    EXPECT_EQ("damage: End LMP (=128) found before end of file!", oneWithClass(elements, "damage-label").text);
    EXPECT_NEAR(gameticX(650, 1000), oneWithClass(elements, "unread").number("x"), 0.01);
    std::vector<double> forward(650, 25);
    forward.resize(1000, 0);
    EXPECT_EQ(forward, columnValues(oneWithClass(elements, "band forward positive p0")["d"]));
}

// The reports print as they do without -svg; its announcement and "Done!"
// come on top.
TEST(Picture, ReportsAsWithoutIt) {
    ScratchDir dir;
    dir.write("known.lmp", knownDemo());
    expectReportsAsWithoutIt(dir, "known.lmp");
}

// Every layout, a demo without gametics and a name that XML must escape:
// a picture that xmllint takes and rsvg-convert renders.
TEST(Picture, ValidForEveryLayout) {
    ScratchDir dir;
    if (!installed(dir, "xmllint") || !installed(dir, "rsvg-convert"))
        GTEST_SKIP() << "needs xmllint and rsvg-convert (apt-get install libxml2-utils librsvg2-bin)";
    Files demos = {{"empty.lmp", demoBytes(onePlayerHeader(), {})},
                   {"a&b <\"c\"> \xff\x01.lmp", knownDemo()}};
    for (const Fixture& f : fixtures()) demos[f.file] = wholeDemo(f);
    for (const auto& [name, bytes] : demos) {
        SCOPED_TRACE(name);
        if (name.find('<') != std::string::npos &&
            skipRowUnderLauncher(name, "Windows names hold no <, >, \" or bytes that are not UTF-8"))
            continue;
        dir.write(name, bytes);
        const RunResult run = dir.run(std::vector<std::string>{"-svg", "picture.svg", name});
        ASSERT_EQ(0, run.exitStatus) << run.out;
        const RunResult lint = dir.runCommand({"xmllint", "--noout", "picture.svg"});
        EXPECT_EQ(0, lint.exitStatus) << lint.err;
        EXPECT_EQ("", lint.err);
        const RunResult render = dir.runCommand({"rsvg-convert", "-o", "picture.png", "picture.svg"});
        EXPECT_EQ(0, render.exitStatus) << render.err;
        EXPECT_GT(dir.read("picture.png").size(), 1000u);
    }
}

// A demo of four players that changes every lane every column of 1600, as
// the fullest picture does: with `interval` gametics a column, the band
// that goes beyond its limit takes turns with the other side from column
// to column (the means with a decimal when `interval` is above 2), fire in
// about half the gametics, use and change in turns, a pause and its resume
// and one to three saves in every column; `cut` gametics short of whole
// columns.
Bytes fullestDemo(std::uint32_t interval, std::uint32_t cut) {
    std::mt19937 random(11);
    const auto between = [&](std::uint32_t low, std::uint32_t high) { return low + random() % (high - low + 1); };
    const struct {
        std::uint32_t limit, scale;
    } lanes[] = {{50, 80}, {40, 64}, {0, 32}};
    std::vector<TicCommand> commands;
    const std::uint32_t big = std::max<std::uint32_t>(interval - 1, 1);  // commands of the side beyond
    for (std::uint32_t g = 0; g + cut < MAX_COLUMNS * interval; ++g) {
        const std::uint32_t column = g / interval, k = g % interval;
        for (std::uint32_t p = 0; p < 4; ++p) {
            const bool even = (column + p) % 2 == 0;
            std::uint8_t bytes[3];
            for (int lane = 0; lane < 3; ++lane) {
                const auto [limit, scale] = lanes[lane];
                std::uint32_t size = 0;
                bool positive = even;
                if (k < big || interval == 1) {
                    size = between(limit * interval / big + 1, std::min<std::uint32_t>(127, scale * interval / big - 1));
                } else {
                    size = between(1, std::min<std::uint32_t>(127, std::max<std::uint32_t>(limit, 32) * interval));
                    positive = !even;
                }
                bytes[lane] = static_cast<std::uint8_t>(positive ? size : 256 - size);
            }
            auto buttons = static_cast<std::uint8_t>(random() % 2);
            if (k == 0) buttons |= even ? BTN_USE : BTN_CHANGE;
            if (p == 0 && k < 2) buttons = BTN_SPECIAL | SPECIAL_PAUSE;
            if (p == 1 && k <= random() % 3) buttons = static_cast<std::uint8_t>(0x82 | (column % 8) << 2);
            commands.push_back({bytes[0], bytes[1], bytes[2], buttons});
        }
    }
    return demoBytes(headerWith({0, 1, 2, 3}), commands);
}

// The most a picture can hold, such demos: below 1 MiB.
TEST(Picture, BelowOneMebibyte) {
    const struct {
        std::uint32_t interval, cut;
    } cases[] = {{1, 0}, {3, 0}, {13, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " gametics a column");
        ScratchDir dir;
        dir.write("full.lmp", fullestDemo(c.interval, c.cut));
        const std::string svg = drawn(dir, "-svg picture.svg full.lmp");
        std::printf("%lu gametics a column: a picture of %lu bytes\n", static_cast<unsigned long>(c.interval),
                    static_cast<unsigned long>(svg.size()));
        EXPECT_LT(svg.size(), std::size_t{1} << 20);
        EXPECT_GT(svg.size(), std::size_t{1} << 18);  // it does hold all of that
        if (installed(dir, "xmllint")) {
            EXPECT_EQ(0, dir.runCommand({"xmllint", "--noout", "picture.svg"}).exitStatus);
        }
    }
}

// A demo of 2.9 million gametics: the pause near its end, the save, the
// last use and the ticks each at its gametic, to a hundredth of a pixel, and
// the labels over their marks.
TEST(Picture, MarksAtTheirGameticOnLongDemos) {
    constexpr std::uint32_t TICS = 2900000, PAUSE = 2800000, RESUME = 2850000, SAVE = 2700011, USE = 2880000;
    ScratchDir dir;
    dir.write("long.lmp", demoBytes(onePlayerHeader(), commandsOf(TICS, [](std::uint32_t g) {
                                        TicCommand c{25, 0, 0, 0};
                                        if (g == PAUSE || g == RESUME) c.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
                                        if (g == SAVE) c.buttons = 0x82;  // slot 1
                                        if (g == USE) c.buttons = BTN_USE;
                                        return c;
                                    })));
    const std::vector<Element> elements = drawnElements(dir, "-svg picture.svg long.lmp");
    const auto pauses = pixelSpans(oneWithClass(elements, "pauses"));
    ASSERT_EQ(1u, pauses.size());
    EXPECT_NEAR(gameticX(PAUSE, TICS), pauses[0].first, 0.01);
    EXPECT_NEAR(gameticX(RESUME, TICS), pauses[0].second, 0.01);
    const auto saves = pixelSpans(oneWithClass(elements, "saves"));
    ASSERT_EQ(1u, saves.size());
    EXPECT_NEAR(gameticX(SAVE, TICS), saves[0].first, 0.01);
    std::map<std::string, double> labels;
    for (const Element& e : withClass(elements, "span-label")) labels[e.text] = e.number("x");
    EXPECT_EQ(pauses[0].first, labels["pause"]);
    EXPECT_EQ(saves[0].first, labels["save 1"]);
    EXPECT_NEAR(gameticX(USE, TICS), oneWithClass(elements, "last-use").number("x1"), 0.01);
    for (const Element& tick : withClass(elements, "tick")) {
        const std::string label = "at " + tick["x1"];
        SCOPED_TRACE(label);
        const double x = tick.number("x1");
        const double hours = (x - PLOT_LEFT) * TICS / PLOT_WIDTH / 35 / 3600;
        EXPECT_NEAR(2 * std::round(hours / 2), hours, 1e-4);  // every two hours
    }
}

// Saves in a row of their own once they are more than the labels take: a
// strip above the axis with a bar in each column with saves, as high as
// their share of the most in a column (a third at least); fewer are marks a
// pixel wide across the panels, each labelled.
TEST(Picture, SavesStayReadable) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> saves;  // gametics, of 3200 in 1600 columns
        bool strip;
    } cases[] = {
        {"24 saves", [] {
             std::vector<std::uint32_t> g;
             for (std::uint32_t i = 0; i < 24; ++i) g.push_back(130 * i + 1);
             return g;
         }(), false},
        {"25 columns, ten with two saves", [] {
             std::vector<std::uint32_t> g;
             for (std::uint32_t i = 0; i < 25; ++i) g.push_back(100 * i);
             for (std::uint32_t i = 0; i < 10; ++i) g.push_back(100 * i + 1);
             return g;
         }(), true},
        {"a save in every other column", [] {
             std::vector<std::uint32_t> g;
             for (std::uint32_t i = 0; i < 3200; i += 4) g.push_back(i + 3);
             return g;
         }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("saves.lmp", demoBytes(onePlayerHeader(), commandsOf(3200, [&](std::uint32_t g) {
                                             const bool save = std::count(c.saves.begin(), c.saves.end(), g) > 0;
                                             return TicCommand{25, 0, 0, static_cast<std::uint8_t>(save ? 0x86 : 0)};
                                         })));
        const std::vector<Element> elements = drawnElements(dir, "-svg picture.svg saves.lmp");
        const std::vector<Element> saves = withClass(elements, "saves");
        ASSERT_EQ(1u, saves.size());
        if (!c.strip) {
            const auto marks = pixelSpans(saves[0]);
            ASSERT_EQ(c.saves.size(), marks.size());
            for (std::size_t i = 0; i < marks.size(); ++i) {
                EXPECT_NEAR(gameticX(c.saves[i], 3200), marks[i].first, 0.01);
                EXPECT_NEAR(1, marks[i].second - marks[i].first, 0.01);
            }
            EXPECT_EQ(c.saves.size(), withClass(elements, "span-label").size());
            continue;
        }
        EXPECT_EQ("saves strip", saves[0]["class"]);
        const std::vector<double> t = transformOf(saves[0]);
        EXPECT_EQ((std::vector<double>{PLOT_LEFT, 80, 1, -12}), t);  // above the axis' labels
        std::vector<double> expected(1600, 0);
        std::vector<int> perColumn(1600, 0);
        for (std::uint32_t g : c.saves) ++perColumn[g / 2];
        const int most = *std::max_element(perColumn.begin(), perColumn.end());
        for (std::size_t i = 0; i < 1600; ++i)
            if (perColumn[i] > 0) expected[i] = std::round(100 * std::max(1.0 / 3, double(perColumn[i]) / most)) / 100;
        EXPECT_EQ(expected, columnValues(saves[0]["d"]));
        EXPECT_TRUE(withClass(elements, "span-label").empty());
        EXPECT_EQ("saves", oneWithClass(elements, "strip-label").text);
    }
}

// The title line keeps the players and the length whole within the
// picture's width: the demo's name loses its folders from the first on and
// then the middle of its file name, the engine its end.
TEST(PictureTitle, KeepsThePlayersAndTheLength) {
    const std::string folders = "recordings-of-the-whole-season/the-second-episode-only/";
    const std::string longName = std::string(230, 'w') + ".lmp";
    const std::string longEngine = "Engine " + std::string(190, 'W');
    const double width = PICTURE_WIDTH - 24;
    const struct {
        const char* name;
        std::string demoName, engine;
        std::vector<std::uint16_t> players;
        std::uint32_t tics;
        std::string shownName, shownEngine;  // a "..." at the start, in the middle or at the end
    } cases[] = {
        {"whole, one gametic", "demo.lmp", "Engine 1.2.3", {1}, 1, "demo.lmp", "Engine 1.2.3"},
        {"without an engine", "demo.lmp", "", {0, 1, 2, 3}, 35 * 3600 * 10 + 28, "demo.lmp", ""},
        {"long folders", folders + folders + folders + "run.lmp", "Engine 1.2.3", {0}, 700,
         "..." + folders.substr(folders.size() - 1) + folders + "run.lmp", "Engine 1.2.3"},
        {"a long file name", folders + longName, "", {0}, 700, ".../w...w.lmp", ""},
        {"a long engine", "demo.lmp", longEngine, {0, 1, 2, 3}, 700, "demo.lmp", "Engine W..."},
        {"both long", folders + longName, longEngine, {0, 1, 2, 3}, 35 * 3600 * 600 + 28, ".../w...w.lmp",
         "Engine W..."},
        {"not UTF-8", "d\xff\x01mo.lmp", "", {0}, 700, "d??mo.lmp", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureTitle title{c.demoName, "version 1.9", c.engine, "skill 4 = Ultra-Violence!", "episode 1, map 1"};
        const std::string line = titleLine(title, c.players, c.tics, width, 16);
        EXPECT_LE(textWidth(line, 16), width);
        std::string players;
        for (const std::uint16_t p : c.players) players += (players.empty() ? "" : ", ") + colourName(p);
        const std::string length = preciseClockText(c.tics) + " (" + std::to_string(c.tics) +
                                   (c.tics == 1 ? " gametic)" : " gametics)");
        const std::string dot = std::string(TITLE_SEPARATOR);
        const std::string rest = dot + "skill 4 = Ultra-Violence!" + dot + "episode 1, map 1" + dot + players + dot + length;
        const std::string engine = c.engine.empty() ? "" : dot + c.shownEngine;
        // "w...w" stands for some w, "...", some w; "W..." for some W and "...".
        const auto matches = [](const std::string& got, const std::string& pattern) {
            std::string re;
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                if (pattern.compare(i, 5, "w...w") == 0) {
                    re += "w+\\.\\.\\.w+";
                    i += 4;
                } else if (pattern.compare(i, 4, "W...") == 0) {
                    re += "W+\\.\\.\\.";
                    i += 3;
                } else {
                    re += std::string(std::strchr(".?()/\\[]*+", pattern[i]) != nullptr ? "\\" : "") + pattern[i];
                }
            }
            return std::regex_match(got, std::regex(re));
        };
        const std::string head = line.substr(0, line.size() - rest.size());
        EXPECT_EQ(rest, line.substr(line.size() - rest.size()));
        EXPECT_TRUE(matches(head, c.shownName + dot + "version 1.9" + engine)) << head;
        // Nothing is shortened that fits.
        if (c.shownName == c.demoName && c.shownEngine == c.engine) {
            EXPECT_EQ(line, titleLine(title, c.players, c.tics, 0, 16));
        }
    }
    EXPECT_EQ("demo.lmp  \xC2\xB7  version 1.9  \xC2\xB7  Engine 1.2.3  \xC2\xB7  skill 4 = Ultra-Violence!  \xC2\xB7  "
              "episode 1, map 1  \xC2\xB7  Indigo  \xC2\xB7  0:00.02 (1 gametic)",
              titleLine(PictureTitle{"demo.lmp", "version 1.9", "Engine 1.2.3", "skill 4 = Ultra-Violence!",
                                     "episode 1, map 1"},
                        {1}, 1, width, 16));
}

// The same end to end: a long name and engine drawn short, whole in the
// document's title.
TEST(Picture, TitleWithinTheWidth) {
    ScratchDir dir;
    const std::string folder = "recordings-of-the-whole-season-in-one-folder";
    const std::string name = folder + "/the-longest-run-of-them-all-recorded-twice-on-one-sunday.lmp";
    const std::string engine = "Wonderful Engine " + std::string(150, 'M');
    dir.runCommand({"mkdir", folder});
    dir.write(name, knownDemo() + textBytes(engine + "\n-data game.dat -record demo\n"));
    const std::vector<Element> elements = drawnElements(dir, "-svg picture.svg " + name);
    const std::string line = oneWithClass(elements, "title").text;
    EXPECT_LE(textWidth(line, 16), PICTURE_WIDTH - 24) << line;
    EXPECT_EQ(0u, line.find(".../the-longest-run")) << line;
    EXPECT_NE(std::string::npos, line.find("Wonderful Engine MMM")) << line;
    EXPECT_NE(std::string::npos, line.find("M...  \xC2\xB7  skill 3")) << line;
    EXPECT_NE(std::string::npos, line.find("Green, Brown  \xC2\xB7  0:20.00 (700 gametics)")) << line;
    std::string whole;
    for (const Element& e : elements)
        if (e.name == "title") whole = e.text;
    EXPECT_EQ(0u, whole.find(name + "  \xC2\xB7  version 1.9  \xC2\xB7  " + engine + "  \xC2\xB7  ")) << whole;
}

// Damage messages that start at one gametic: one line, one mark and one
// label that joins them, all inside the plot; those of a prefix's two
// wrong figures too, at the demo's end.
TEST(Picture, DamageAtOneSpotIsOneLabelInsideThePlot) {
    Bytes middle = demoBytes(twoPlayerHeader(), commandsOf(2000, [](std::uint32_t) { return TicCommand{25, 0, 0, 0}; }));
    middle[HEADER_SIZE + 4 * (2 * 650 + 1)] = END_MARKER;
    Fixture prefixed = prefixedClassicFixture("prefixed.lmp", actionBytesPrefix(3, 0, 0), true, {});
    prefixed.storedFigures = false;  // both left at 0
    const struct {
        const char* name;
        Bytes demo;
        double x;  // where the damage stands
        std::string label;
    } cases[] = {
        {"an end marker inside a gametic, before the file's end", middle, gameticX(650, 1000),
         "damage: End LMP (=128) in middle of a gametic!; End LMP (=128) found before end of file!"},
        {"both figures of the prefix wrong", wholeDemo(prefixed), PLOT_LEFT + PLOT_WIDTH,
         "damage: End marker offset in the header (=0) is not where the end marker stands (=" +
             std::to_string(wholeDemo(prefixed).size() - 1) +
             "); Gametic count in the header (=0) is not the LMP's (=4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("damaged.lmp", c.demo);
        const RunResult run = dir.run("-svg picture.svg damaged.lmp");
        ASSERT_EQ(0, run.exitStatus) << run.out;
        const Bytes bytes = dir.read("picture.svg");
        const std::vector<Element> elements = elementsOf(std::string(bytes.begin(), bytes.end()));
        EXPECT_NEAR(c.x, oneWithClass(elements, "damage").number("x1"), 0.01);
        EXPECT_EQ(1u, withClass(elements, "damage-mark").size());
        const Element label = oneWithClass(elements, "damage-label");
        EXPECT_EQ(c.label, label.text);
        EXPECT_EQ("start", label["text-anchor"]);
        EXPECT_GE(label.number("x"), PLOT_LEFT);
        EXPECT_LE(label.number("x") + textWidth(label.text, 12), PLOT_LEFT + PLOT_WIDTH + 0.01);
    }
}

// A 2.21 demo with a footer of 4 MiB: its columns are cut for its own
// gametics, once the end marker is known, not for the most the file could
// hold; the axis ends at its length; the counts are those of its commands,
// and the reports those without the picture.
TEST(Picture, ColumnsCutForTheDemosLength) {
    const struct {
        std::uint32_t tics, interval, columns;
        const char* lastTick;
    } cases[] = {
        {700, 1, 700, "0:20"},
        {700000, 456, 1536, "5:30:00"},  // whole blocks: 438 made 19 blocks of 24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tics);
        ScratchDir dir;
        const auto forward = [&](std::uint32_t g) { return static_cast<std::uint8_t>(g < c.tics / 3 ? 25 : 50); };
        dir.write("footer.lmp", layoutHeader(Layout::V221, onePlayerHeader()) +
                                    asLongTurns(commandsOf(c.tics, [&](std::uint32_t g) {
                                        return TicCommand{forward(g), 0, 0, 0};
                                    })) +
                                    Bytes{END_MARKER} + Bytes(std::size_t{4} << 20, 'x'));
        expectReportsAsWithoutIt(dir, "footer.lmp");
        const Bytes bytes = dir.read("picture.svg");
        const std::string svg(bytes.begin(), bytes.end());
        const std::vector<Element> elements = elementsOf(svg);
        EXPECT_NE(std::string::npos, svg.find("<desc>The inputs of a demo over time: " + std::to_string(c.columns) +
                                              " columns of " + std::to_string(c.interval) +
                                              (c.interval == 1 ? " gametic" : " gametics") + " each.</desc>"));
        const std::vector<Element> ticks = withClass(elements, "tick-label");
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(c.lastTick, ticks.back().text);
        EXPECT_LE(ticks.back().number("x"), PLOT_LEFT + PLOT_WIDTH);
        const Element band = oneWithClass(elements, "band forward positive p0");
        EXPECT_NEAR(double(c.interval) * PLOT_WIDTH / c.tics, transformOf(band)[2], 1e-6);
        std::vector<double> expected;
        for (std::uint32_t column = 0; column < c.columns; ++column) {
            double sum = 0;
            const std::uint32_t end = std::min((column + 1) * c.interval, c.tics);
            for (std::uint32_t g = column * c.interval; g < end; ++g) sum += forward(g);
            expected.push_back(std::round(10 * sum / (end - column * c.interval)) / 10);
        }
        EXPECT_EQ(expected, columnValues(band["d"]));
    }
}

namespace {

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string lastLine;  // on standard output, or standard error for -dump
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const std::string EDITS = "Error: -svg does not go with -view, -copy, -append, -cut or -unpause; nothing was written\n";

const RefusalCase REFUSALS[] = {
    {"with_cut", {"-svg", "out.svg", "-cut", "1", "2", "one.lmp"}, EDITS},
    {"with_view", {"-view", "1", "-svg", "out.svg", "one.lmp"}, EDITS},
    {"with_copy", {"-svg", "out.svg", "-copy", "0", "1", "copy.lmp", "one.lmp"}, EDITS},
    {"with_append", {"-svg", "out.svg", "-append", "two.lmp", "one.lmp"}, EDITS},
    {"with_unpause", {"-unpause", "-svg", "out.svg", "one.lmp"}, EDITS},
    {"the_demo_itself", {"-svg", "./one.lmp", "one.lmp"},
     "Error: \"./one.lmp\" is the LMP itself; draw the picture into another file\n"},
    {"two_demos", {"-svg", "out.svg", "one.lmp", "two.lmp"},
     "Error: -svg writes a file for one demo, and 2 were given; nothing was opened\n"},
    {"with_json", {"-json", "-svg", "out.svg", "one.lmp"},
     "{\"error\":\"-json reports on demos and does not go with -svg; nothing was opened\"}\n"},
    {"with_dump", {"-dump", "-svg", "out.svg", "one.lmp"},
     "Error: -dump goes with no other option: tikvor -dump <lmpfile.lmp>\n"},
    {"with_compile", {"-compile", "one.txt", "new.lmp", "-svg", "out.svg"},
     "Error: -compile goes with no other option: tikvor -compile <text> <new.lmp>\n"},
    {"twice", {"-svg", "out.svg", "-svg", "other.svg", "one.lmp"}, "Error: -svg is given twice; give it once\n"},
    {"no_folder", {"-svg", "nowhere/out.svg", "one.lmp"},
     "Error: can't open \"nowhere/out.svg\" for writing (No such file or directory); no picture was written\n"},
    {"no_player", {"-svg", "out.svg", "noplayer.lmp"},
     "Error: no player in game in \"noplayer.lmp\", nothing to scan or edit\n"},
    {"no_name", {"-svg", "one.lmp"}, "Error: -svg needs an output file <out.svg> before the demo name\n"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Each refusal: exit status 1, its message last, and no file written or
// changed, no temporary file left.
TEST_P(Refusal, LeavesEveryFileAsItWas) {
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    const Files before = {{"one.lmp", knownDemo()},
                          {"two.lmp", demoBytes(onePlayerHeader(), numbered(1, 5))},
                          {"one.txt", textBytes("tikvor-demo 1\n")},
                          {"noplayer.lmp", demoBytes(headerWith({}), {})}};
    writeFiles(dir, before);
    const RunResult run = dir.run(c.arguments);
    EXPECT_EQ(1, run.exitStatus);
    const std::string& out = std::string(c.name) == "with_dump" ? run.err : run.out;
    ASSERT_GE(out.size(), c.lastLine.size()) << out;
    EXPECT_EQ(c.lastLine, out.substr(out.size() - c.lastLine.size())) << out;
    expectFiles(dir, before);
}

INSTANTIATE_TEST_SUITE_P(Svg, Refusal, ::testing::ValuesIn(REFUSALS),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Four players, 700 gametics (20 seconds) of inputs that change from
// gametic to gametic; `change` makes Brown's command at that gametic
// another.
std::vector<TicCommand> fourPlayerMoves(std::uint32_t gametics, std::int64_t change = -1) {
    std::vector<TicCommand> commands;
    for (std::uint32_t g = 0; g < gametics; ++g)
        for (std::uint8_t p = 0; p < 4; ++p) {
            TicCommand c{static_cast<std::uint8_t>(g % 3 == 0 ? 25 : 50), static_cast<std::uint8_t>(p == 1 ? 0xE8 : 0),
                         static_cast<std::uint8_t>(g % 7 + p), static_cast<std::uint8_t>(g % 5 == 0 ? BTN_FIRE : 0)};
            if (p == 2 && g == change) c.forward = 0x81;
            commands.push_back(c);
        }
    return commands;
}

// `-diff a.lmp b.lmp -svg picture.svg`: the report as without -svg, then
// "Done!"; the picture's elements.
std::vector<Element> drawnDiff(const ScratchDir& dir, int status) {
    const RunResult plain = dir.run("-diff a.lmp b.lmp");
    const RunResult run = dir.run("-diff a.lmp b.lmp -svg picture.svg");
    EXPECT_EQ(status, run.exitStatus);
    EXPECT_EQ(plain.out + "Done!\n", run.out);
    const Bytes picture = dir.read("picture.svg");
    return elementsOf(std::string(picture.begin(), picture.end()));
}

}  // namespace

// The picture of two demos: for each player of four the lanes of both, the
// columns where they differ in a band of their own (a column a gametic
// here), the first difference named with its time, and grey past the
// shorter demo's end.
TEST(DiffPicture, MarksWhereTheCommandsPart) {
    constexpr std::uint32_t TICS = 700;
    const struct {
        const char* name;
        Bytes b;
        std::vector<int> differing;               // Brown's columns with a difference
        std::optional<std::uint32_t> difference;  // the first, for every player that differs there
        std::vector<int> players;                 // those whose first difference it is
        std::uint32_t gameticsB;
        int status;
    } cases[] = {
        {"one command changed in the middle", demoBytes(headerWith({0, 1, 2, 3}), fourPlayerMoves(TICS, 350)), {350},
         350, {2}, TICS, 1},
        {"the same", demoBytes(headerWith({0, 1, 2, 3}), fourPlayerMoves(TICS)), {}, std::nullopt, {}, TICS, 0},
        {"a cut of the other", demoBytes(headerWith({0, 1, 2, 3}), fourPlayerMoves(500)), {}, 500, {0, 1, 2, 3},
         500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("a.lmp", demoBytes(headerWith({0, 1, 2, 3}), fourPlayerMoves(TICS)));
        dir.write("b.lmp", c.b);
        const std::vector<Element> elements = drawnDiff(dir, c.status);
        // The lanes of both demos for every player, each demo's columns
        // to its own end on the one axis of the longer.
        for (int p = 0; p < 4; ++p) {
            const std::string player = " p" + std::to_string(p);
            const Element a = oneWithClass(elements, "band forward positive a" + player);
            const Element b = oneWithClass(elements, "band forward positive b" + player);
            EXPECT_EQ(TICS, columnValues(a["d"]).size());
            EXPECT_EQ(c.gameticsB, columnValues(b["d"]).size());
            EXPECT_NEAR(double(PLOT_WIDTH) / TICS, transformOf(b)[2], 1e-6);
            EXPECT_GT(transformOf(b)[1], transformOf(a)[1]);  // B below A
            const std::vector<Element> marks = withClass(elements, "marks differ" + player);
            if (p == 2 && !c.differing.empty()) {
                ASSERT_EQ(1u, marks.size());
                EXPECT_EQ(c.differing, runColumns(marks[0]["d"]));
                EXPECT_EQ(PLOT_LEFT, transformOf(marks[0])[0]);
            } else {
                EXPECT_TRUE(marks.empty()) << marks.size();
            }
            const Element label = oneWithClass(elements, "difference-label" + player);
            const bool differs = std::find(c.players.begin(), c.players.end(), p) != c.players.end();
            if (!differs) {
                EXPECT_EQ("no difference", label.text);
                EXPECT_TRUE(withClass(elements, "first-difference" + player).empty());
                continue;
            }
            const double x = gameticX(*c.difference, TICS);
            EXPECT_EQ("first difference: " + preciseClockText(*c.difference) + " (gametic " +
                          std::to_string(*c.difference) + ")",
                      label.text);
            EXPECT_NEAR(x + 6, label.number("x"), 0.01);  // beside its line
            EXPECT_EQ("start", label["text-anchor"]);
            EXPECT_NEAR(x, oneWithClass(elements, "first-difference" + player).number("x1"), 0.01);
        }
        const std::vector<Element> first = withClass(elements, "first-difference-label");
        const Element title = oneWithClass(elements, "title");
        if (c.difference) {
            ASSERT_EQ(1u, first.size());
            EXPECT_EQ("first difference: " + preciseClockText(*c.difference) + " (gametic " +
                          std::to_string(*c.difference) + ")",
                      first[0].text);
            EXPECT_NE(std::string::npos, title.text.find("first difference at " + preciseClockText(*c.difference)));
        } else {
            EXPECT_TRUE(first.empty());
            EXPECT_TRUE(withClass(elements, "marks differ").empty());
            EXPECT_NE(std::string::npos, title.text.find("the same inputs"));
        }
        // Past the shorter demo's end: B's lanes and every band grey from there.
        const std::vector<Element> ended = withClass(elements, "ended");
        if (c.gameticsB < TICS) {
            ASSERT_EQ(8u, ended.size());
            for (const Element& e : ended) EXPECT_NEAR(gameticX(c.gameticsB, TICS), e.number("x"), 0.01);
        } else {
            EXPECT_TRUE(ended.empty());
        }
    }
}

// Long demos, whose intervals hold whole blocks counted in vectors, of
// 4-byte and of 5-byte commands (a column cut at the shorter's end): each
// lane's means per column as counted command by command.
TEST(DiffPicture, LanesOfLongDemosAsTheScanCountsThem) {
    constexpr std::uint32_t TICS = 100003, SHORTER = 77777;
    const auto forward = [](std::uint32_t g, std::uint32_t p) { return static_cast<std::uint8_t>(p * 30 + g / 50 % 20); };
    const auto moves = [&](std::uint32_t tics) {
        std::vector<TicCommand> commands;
        for (std::uint32_t g = 0; g < tics; ++g)
            for (std::uint32_t p = 0; p < 3; ++p) commands.push_back({forward(g, p), 0, 0, 0});
        return commands;
    };
    ScratchDir dir;
    dir.write("a.lmp", demoBytes(headerWith({0, 1, 3}), moves(TICS)));
    dir.write("b.lmp", layoutHeader(Layout::V111, headerWith({0, 1, 3})) + asLongTurns(moves(SHORTER)) +
                           Bytes{END_MARKER});
    const std::vector<Element> elements = drawnDiff(dir, 1);
    const std::uint32_t interval = (TICS + DIFF_COLUMNS - 1) / DIFF_COLUMNS;
    const std::uint32_t players[] = {0, 1, 3};
    for (std::uint32_t position = 0; position < 3; ++position)
        for (const auto& [demo, tics] : {std::pair{"a", TICS}, std::pair{"b", SHORTER}}) {
            SCOPED_TRACE(std::string(demo) + " p" + std::to_string(players[position]));
            std::vector<double> expected;
            for (std::uint32_t from = 0; from < tics; from += interval) {
                double sum = 0;
                const std::uint32_t to = std::min(from + interval, tics);
                for (std::uint32_t g = from; g < to; ++g) sum += forward(g, position);
                expected.push_back(std::round(10 * sum / (to - from)) / 10);
            }
            const Element band = oneWithClass(
                elements, "band forward positive " + std::string(demo) + " p" + std::to_string(players[position]));
            EXPECT_EQ(expected, columnValues(band["d"]));
        }
}

// A player in one demo only: "not in game" in the other, its lanes in the
// one; the refusals of -svg's target as -svg gives them, exit status 2, no
// file left; a target that cannot be written fails after the report.
TEST(DiffPicture, PlayersOfOneDemoAndRefusedTargets) {
    ScratchDir dir;
    dir.write("a.lmp", demoBytes(headerWith({0, 1, 2, 3}), fourPlayerMoves(70)));
    dir.write("b.lmp", demoBytes(headerWith({0, 2}), commandsOf(140, [](std::uint32_t i) {
                                     return TicCommand{static_cast<std::uint8_t>(i % 50), 0, 0, 0};
                                 })));
    const std::vector<Element> elements = drawnDiff(dir, 1);
    for (int p = 0; p < 4; ++p) {
        const std::string player = " p" + std::to_string(p);
        EXPECT_EQ(1u, withClass(elements, "band forward positive a" + player).size());
        EXPECT_EQ(p == 0 || p == 2 ? 1u : 0u, withClass(elements, "band forward positive b" + player).size());
    }
    EXPECT_EQ(2u, withClass(elements, "not-in-game").size());

    const Files before = {{"a.lmp", dir.read("a.lmp")}, {"b.lmp", dir.read("b.lmp")}};
    std::remove((dir.path() + "/picture.svg").c_str());
    const std::string itself = "is the LMP itself; draw the picture into another file\n";
    const struct {
        std::vector<std::string> arguments;
        std::string lastLine;
    } cases[] = {
        {{"-diff", "a.lmp", "b.lmp", "-svg", "./a.lmp"}, "Error: \"./a.lmp\" " + itself},
        {{"-diff", "a.lmp", "b.lmp", "-svg", "./b.lmp"}, "Error: \"./b.lmp\" " + itself},
        {{"-json", "-diff", "a.lmp", "b.lmp", "-svg", "b.lmp"},
         R"({"file":"b.lmp","error":"\"b.lmp\" is the LMP itself; draw the picture into another file"})" "\n"},
        {{"-diff", "a.lmp", "b.lmp", "-svg", std::string(MAX_FILE_NAME - 3, 'x') + ".svg"},
         "for writing (File name too long); no picture was written\n"},
        {{"-diff", "a.lmp", "b.lmp", "-svg", "/dev/stdout"},
         "TIKVOR v" TIKVOR_VERSION "\n\nError: \"/dev/stdout\" is the run's standard output; no picture was written\n"},
        {{"-diff", "a.lmp", "b.lmp", "-svg", "nowhere/out.svg"},
         "The demos differ\nError: can't open \"nowhere/out.svg\" for writing (No such file or directory); no "
         "picture was written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        if (c.arguments.back() == "/dev/stdout" && skipRowUnderLauncher("/dev/stdout", "Windows has no /dev/stdout"))
            continue;
        const RunResult run = dir.run(c.arguments);
        EXPECT_EQ(2, run.exitStatus);
        EXPECT_NE(std::string::npos, run.out.find(c.lastLine)) << run.out;
        expectFiles(dir, before);
    }
    // With -json, the report's object alone, and no "Done!"; with a
    // picture that cannot be written, then the failure's.
    const std::string plain = dir.run("-json -diff a.lmp b.lmp").out;
    const RunResult drawn = dir.run("-json -diff a.lmp b.lmp -svg picture.svg");
    EXPECT_EQ(1, drawn.exitStatus);
    EXPECT_EQ(plain, drawn.out);
    EXPECT_TRUE(dir.exists("picture.svg"));
    const RunResult json = dir.run("-json -diff a.lmp b.lmp -svg nowhere/out.svg");
    EXPECT_EQ(2, json.exitStatus);
    EXPECT_EQ(plain + R"({"file":"nowhere/out.svg","error":"can't open \"nowhere/out.svg\" for writing (No such )"
                      R"(file or directory); no picture was written"})" "\n",
              json.out);
}

// Pairs of other layouts, players and lengths, and the fullest pairs: a
// picture that xmllint takes and rsvg-convert renders, below 1 MiB.
TEST(DiffPicture, ValidForPairs) {
    ScratchDir dir;
    const bool tools = installed(dir, "xmllint") && installed(dir, "rsvg-convert");
    const std::vector<TicCommand> moves = fourPlayerMoves(900);
    Bytes changed = fullestDemo(3, MAX_COLUMNS * 3 / 2);
    const Bytes fullest = changed;
    // A difference in every other column of 3 gametics.
    for (std::uint32_t column = 0; column < DIFF_COLUMNS; column += 2)
        changed[HEADER_SIZE + std::size_t{column} * 3 * 16 + 3] ^= BTN_FIRE;
    const struct {
        const char* name;
        Bytes a, b;
    } cases[] = {
        {"4-byte and 5-byte commands", demoBytes(headerWith({0, 1, 2, 3}), moves),
         layoutHeader(Layout::V111, headerWith({0, 1, 2, 3})) + asLongTurns(moves) + Bytes{END_MARKER}},
        {"two players and four", demoBytes(headerWith({1, 3}), commandsOf(60, [](std::uint32_t i) {
                                               return TicCommand{static_cast<std::uint8_t>(i), 0, 0, 0};
                                           })),
         demoBytes(headerWith({0, 1, 2, 3}), moves)},
        {"ended within a gametic", demoBytes(headerWith({0, 1, 2, 3}), moves),
         demoBytes(headerWith({0, 1, 2, 3}), std::vector<TicCommand>(moves.begin(), moves.begin() + 1001))},
        {"no gametics", demoBytes(headerWith({0}), {}), demoBytes(headerWith({0}), {})},
        {"the fullest", fullest, changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("a.lmp", c.a);
        dir.write("b.lmp", c.b);
        const RunResult run = dir.run("-diff a.lmp b.lmp -svg picture.svg");
        EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.out;
        EXPECT_EQ("Done!\n", run.out.substr(run.out.size() - 6));
        const Bytes svg = dir.read("picture.svg");
        EXPECT_LT(svg.size(), std::size_t{1} << 20);
        if (!tools) continue;
        EXPECT_EQ(0, dir.runCommand({"xmllint", "--noout", "picture.svg"}).exitStatus);
        EXPECT_EQ(0, dir.runCommand({"rsvg-convert", "-o", "picture.png", "picture.svg"}).exitStatus);
    }
    if (!tools) GTEST_SKIP() << "needs xmllint and rsvg-convert (apt-get install libxml2-utils librsvg2-bin)";
}

// Ticks a round time apart, at most MAX_TICKS from 0 to the end, from a
// demo of a second to one of a day and more.
TEST(TimeAxis, TicksForAnyLength) {
    const struct {
        std::uint64_t gametics, stepSeconds;
    } cases[] = {
        {0, 1},           {35, 1},           {350, 1},          {420, 1},          {455, 2},
        {700, 2},         {2100, 5},         {4200, 10},        {35 * 600, 60},    {35 * 3600, 300},
        {35 * 7200, 600}, {35 * 7800, 900},  {35 * 86400, 7200}, {35 * 2000000ull, 172800},
    };
    for (const auto& c : cases) {
        const std::uint64_t step = tickStep(c.gametics);
        EXPECT_EQ(c.stepSeconds * 35, step) << c.gametics << " gametics";
        EXPECT_LE(c.gametics / step + 1, MAX_TICKS) << c.gametics << " gametics";
    }
    EXPECT_EQ("0:00", clockText(0));
    EXPECT_EQ("0:09", clockText(34 + 35 * 9));
    EXPECT_EQ("1:05", clockText(35 * 65));
    EXPECT_EQ("59:59", clockText(35 * 3599));
    EXPECT_EQ("1:00:00", clockText(35 * 3600));
    EXPECT_EQ("532:25:05", clockText(35ull * (532 * 3600 + 25 * 60 + 5)));
    EXPECT_EQ("2:28.34", preciseClockText(5192));
    EXPECT_EQ("59:59.97", preciseClockText(35 * 3600 - 1));
    EXPECT_EQ("1:15:00.00", preciseClockText(35 * 4500));
    EXPECT_EQ("600:00:00.80", preciseClockText(35 * 3600 * 600 + 28));
}

TEST(SvgText, EscapesAndCleans) {
    const struct {
        std::string text, xml;
    } cases[] = {
        {"plain.lmp", "plain.lmp"},
        {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},  // kept
        {"\xFF\xFE", "??"},
        {"a\x01\x1F\x7F\tb", "a???\tb"},
        {"\xC0\xAF", "??"},             // overlong
        {"\xED\xA0\x80", "???"},        // a surrogate
        {"\xF4\x90\x80\x80", "????"},   // above U+10FFFF
        {"\xE2\x82", "??"},             // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(c.xml, xmlText(c.text)) << c.text;
    EXPECT_EQ("ab\xC3\xA9...", xmlText("ab\xC3\xA9" "def", 3));
    EXPECT_EQ("abc", xmlText("abc", 3));
}

TEST(SvgText, Numbers) {
    const struct {
        double value;
        int places;
        const char* text;
    } cases[] = {
        {12.5, 2, "12.5"},   {3.0, 2, "3"},        {-0.25, 2, "-0.25"}, {0.004, 2, "0"},  {-0.004, 2, "0"},
        {0.05, 2, "0.05"},   {1234.5678, 2, "1234.57"}, {1262.857142, 2, "1262.86"}, {7, 0, "7"},
        {0.5, 0, "1"},       {100, 1, "100"},      {2.285714, 6, "2.285714"}, {1e20, 1, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, svgNumber(c.value, c.places)) << c.value;
}
