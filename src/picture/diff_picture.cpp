#include "picture/diff_picture.h"

#include <algorithm>

#include "demo/outcome.h"
#include "picture/picture_title.h"
#include "picture/svg_text.h"
#include "picture/time_axis.h"

namespace tikvor {

namespace {

using namespace plot;

const char* const DIFFER_COLOUR = "#e00000";
const char* const ENDED_COLOUR = "#b8b8b8";
const char* const DEMO_LETTERS[2] = {"A", "B"};
// The row of the first difference's label, above the axis; that of a
// player's, within its band.
constexpr int FIRST_LABEL_Y = 62;
constexpr int PLAYER_LABEL_Y = DIFF_BAND_TOP + DIFF_BAND_HEIGHT + 15;
constexpr double LABEL_GAP = 6;  // pixels between a player's first difference and its label

int sectionTop(std::size_t index) { return PANELS_TOP + static_cast<int>(index) * DIFF_SECTION_HEIGHT; }

// "0:03.71 (gametic 130)"
std::string gameticTime(std::uint32_t gametic) {
    return preciseClockText(gametic) + " (gametic " + std::to_string(gametic) + ")";
}

// The title: both demos' names, shortened alike to fit the width when
// `width` is not 0, then the first difference or that their inputs are the
// same.
std::string diffTitle(const DiffPicture& picture, double width) {
    std::string rest = std::string(TITLE_SEPARATOR);
    if (picture.firstDifference)
        rest += "first difference at " + gameticTime(*picture.firstDifference);
    else
        rest += "the same inputs";
    std::string names[2];
    for (int n = 0; n < 2; ++n) names[n] = cleanText(picture.names[n]);
    const std::string between = std::string(TITLE_SEPARATOR) + "B: ";
    if (width > 0) {
        const double room = std::max(0.0, width - textWidth("A: " + between + rest, TITLE_SIZE)) / 2;
        for (std::string& name : names) name = shortenPath(name, room, TITLE_SIZE);
    }
    return "A: " + names[0] + between + names[1] + rest;
}

// What covers a panel, or the part of it, where a demo holds no commands.
void addEndedRect(std::string& svg, const std::string& cls, double from, int top, int height) {
    appendFormatted(svg, "<rect class=\"%s\" x=\"%s\" y=\"%d\" width=\"%s\" height=\"%d\" fill=\"%s\" fill-opacity=\"0.35\"/>\n",
                    cls.c_str(), number(from).c_str(), top, number(std::max(PLOT_RIGHT - from, 0.0)).c_str(), height,
                    ENDED_COLOUR);
}

// A player's section: the lanes of A and B, then its band of differences.
void drawSection(std::string& svg, const DiffPicture& picture, const Frame& frame, std::size_t index) {
    const DiffPicturePlayer& player = picture.players[index];
    const int top = sectionTop(index);
    const std::string p = " p" + std::to_string(player.player);
    const char* colour = PLAYER_COLOURS[player.player % MAX_PLAYERS];
    if (index > 0) addLine(svg, "separator", 0, top, PICTURE_WIDTH, top, "#bbbbbb", 1);
    const Timeline* demoTimelines[2] = {&picture.timelines->a, &picture.timelines->b};
    for (int n = 0; n < 2; ++n) {
        const int laneTop = top + n * PANEL_HEIGHT;
        const std::string label = colourName(player.player) + "  \xC2\xB7  " + DEMO_LETTERS[n] + ": " +
                                  xmlText(shortenPath(cleanText(picture.names[n]), PLOT_WIDTH / 2.0, 14));
        const std::string suffix = std::string(" ") + (n == 0 ? "a" : "b") + p;
        if (player.position[n] < 0) {
            appendFormatted(svg, "<text class=\"player\" x=\"%d\" y=\"%d\" font-size=\"14\" font-weight=\"bold\" fill=\"%s\">%s</text>\n",
                            PLOT_LEFT, laneTop + 15, colour, label.c_str());
            addEndedRect(svg, "ended" + suffix, PLOT_LEFT, laneTop + 22, PANEL_HEIGHT - 22);
            addText(svg, "not-in-game", PLOT_LEFT + PLOT_WIDTH / 2.0, laneTop + PANEL_HEIGHT / 2.0, "middle", 14,
                    "#555555", "not in game in " + std::string(DEMO_LETTERS[n]));
            continue;
        }
        drawLanes(svg, frame, *demoTimelines[n], static_cast<std::uint32_t>(player.position[n]), laneTop, label, colour,
                  suffix);
        if (picture.gametics[n] < frame.span)
            addEndedRect(svg, "ended" + suffix, frame.x(picture.gametics[n]), laneTop + 22, PANEL_HEIGHT - 22);
    }

    // The band: the columns with differing gametics, the gametics past the
    // shorter demo's end, and the player's first difference.
    const int band = top + DIFF_BAND_TOP;
    appendFormatted(svg, "<rect class=\"ground\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f4f4f4\"/>\n",
                    PLOT_LEFT, band, PLOT_WIDTH, DIFF_BAND_HEIGHT);
    addText(svg, "band-label", PLOT_LEFT - 8, band + 10, "end", LABEL_SIZE, "#333333", "differ");
    const DiffTimelines& timelines = *picture.timelines;
    addColumnPath(svg, frame, "marks differ" + p, band, DIFF_BAND_HEIGHT, DIFFER_COLOUR,
                  runsPath(std::min(frame.columns, timelines.columns()),
                           [&](std::uint32_t c) { return timelines.differing(c, index) > 0; }));
    const std::uint32_t shorter = std::min(picture.gametics[0], picture.gametics[1]);
    if (shorter < frame.span) addEndedRect(svg, "ended differ" + p, frame.x(shorter), band, DIFF_BAND_HEIGHT);
    if (!player.firstDifference) {
        addText(svg, "difference-label" + p, PLOT_LEFT, top + PLAYER_LABEL_Y, "start", LABEL_SIZE + 1, "#333333",
                "no difference");
        return;
    }
    const double x = frame.x(*player.firstDifference);
    addLine(svg, "first-difference" + p, x, top + 22, x, band + DIFF_BAND_HEIGHT, DIFFER_COLOUR, 1.5);
    // Beside the lines through it, on the side where the plot has room.
    const bool left = x > PLOT_LEFT + PLOT_WIDTH * 0.8;
    addText(svg, "difference-label" + p, left ? x - LABEL_GAP : x + LABEL_GAP, top + PLAYER_LABEL_Y,
            left ? "end" : "start", LABEL_SIZE + 1, DIFFER_COLOUR,
            "first difference: " + gameticTime(*player.firstDifference));
}

}  // namespace

std::string drawDiff(const DiffPicture& picture) {
    const DiffTimelines& timelines = *picture.timelines;
    const std::uint32_t span = std::max(picture.gametics[0], picture.gametics[1]);
    const Frame frame = plotFrame(timelines.columns(), timelines.a.interval(), span,
                                  sectionTop(picture.players.size()) - 6);
    const int height = frame.bottom + LEGEND_HEIGHT;

    std::string svg;
    svg.reserve(std::size_t{1} << 16);
    const std::string title = xmlText(diffTitle(picture, 0));
    const std::string line = xmlText(diffTitle(picture, PICTURE_WIDTH - 2 * TITLE_X));
    std::string desc;
    const std::uint32_t interval = timelines.a.interval();
    appendFormatted(desc, "The inputs of two demos over time, side by side: %lu columns of %lu gametic%s each.",
                    static_cast<unsigned long>(frame.columns), static_cast<unsigned long>(interval),
                    interval == 1 ? "" : "s");
    openDocument(svg, height, frame, title, desc, line);
    for (std::size_t i = 0; i < picture.players.size(); ++i)
        for (int n = 0; n < 2; ++n)
            if (picture.players[i].position[n] >= 0) drawLaneGrounds(svg, sectionTop(i) + n * PANEL_HEIGHT);
    drawAxis(svg, frame);
    for (std::size_t i = 0; i < picture.players.size(); ++i) drawSection(svg, picture, frame, i);
    if (picture.firstDifference) {
        const double x = frame.x(*picture.firstDifference);
        addLine(svg, "first-difference", x, FIRST_LABEL_Y + 3, x, frame.bottom, DIFFER_COLOUR, 1.5, "5 3");
        addText(svg, "first-difference-label", x, FIRST_LABEL_Y, anchorAt(x), LABEL_SIZE + 1, DIFFER_COLOUR,
                "first difference: " + gameticTime(*picture.firstDifference));
    }

    const int y = frame.bottom + 24;
    int x = drawLaneLegend(svg, 12, y);
    x = drawLegendItem(svg, x, y, DIFFER_COLOUR, "commands differ");
    drawLegendItem(svg, x, y, ENDED_COLOUR, "the demo has ended");
    addText(svg, "legend", PICTURE_WIDTH - 12, y, "end", LABEL_SIZE, "#555555",
            "means per column of " + std::to_string(interval) + (interval == 1 ? " gametic" : " gametics"));
    svg += "</svg>\n";
    return svg;
}

}  // namespace tikvor
