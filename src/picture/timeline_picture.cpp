#include "picture/timeline_picture.h"

#include <algorithm>
#include <cmath>

#include "demo/outcome.h"
#include "picture/svg_text.h"
#include "picture/time_axis.h"

namespace tikvor {

namespace {

using namespace plot;

// The rows of the events' labels, above the axis; saves in most columns
// take the row of the spans' labels, which are left out then.
constexpr int DAMAGE_LABEL_Y = 48, LAST_USE_LABEL_Y = 62, SPAN_LABEL_Y = 77;
constexpr int SAVE_STRIP_BOTTOM = 80, SAVE_STRIP_HEIGHT = 12;
// Labels of pauses and saves are left out when there are more; columns
// with saves beyond it make the strip of saves.
constexpr std::size_t MAX_SPAN_LABELS = 24;
constexpr std::size_t DAMAGE_TEXT_LIMIT = 90;
constexpr int DAMAGE_SIZE = LABEL_SIZE + 1;
// A column with saves in the strip is at least this share of its height.
constexpr double LEAST_SAVE_SHARE = 1.0 / 3;

const char* const DAMAGE_COLOUR = "#e00000";
const char* const PAUSE_COLOUR = "#f2c230";
const char* const SAVE_COLOUR = "#3a8fd6";
const char* const UNREAD_COLOUR = "#d0d0d0";

// The pauses as spans of gametics [from, to): each column's marks say how
// often the state changed in it and where first and last, so that a span
// is exact where no column holds more than one pause's start and end.
struct Span {
    std::uint32_t from, to;
};
std::vector<Span> pauseSpans(const Timeline& timeline, std::uint32_t totalTics) {
    std::vector<Span> spans;
    bool paused = false;
    std::uint32_t from = 0;
    for (std::uint32_t c = 0; c < timeline.columns(); ++c) {
        const SpecialMarks& m = timeline.marks(c);
        if (m.pauses == 0) continue;
        if (!paused) from = m.firstPause;
        paused = paused != ((m.pauses & 1) != 0);
        if (!paused) spans.push_back({from, m.lastPause});
    }
    if (paused) spans.push_back({from, std::max(totalTics, from + 1)});
    return spans;
}

// The labels of pauses and saves in one row, left out where they would run
// into the one before.
struct SpanLabel {
    double x;
    std::string text;
    const char* colour;
};

// Rectangles in pixels from the plot's left, as high as the panels from the
// axis: `d` of pixel columns, each from x one unit high.
void addSpanPath(std::string& svg, const Frame& frame, const char* cls, const char* fill, const char* opacity,
                 const std::string& d) {
    std::string attributes;
    appendFormatted(attributes, "class=\"%s\" transform=\"translate(0,%d) scale(1,%s)\" fill=\"%s\" fill-opacity=\"%s\"",
                    cls, AXIS_Y, number(frame.bottom - AXIS_Y).c_str(), fill, opacity);
    addPath(svg, attributes, d);
}

// The pauses, each from its gametic to the one that resumes, at least a pixel wide.
std::vector<Span> drawPauses(std::string& svg, const TimelinePicture& picture, const Frame& frame,
                             std::vector<SpanLabel>& labels) {
    std::string d;
    const std::vector<Span> spans = pauseSpans(*picture.timeline, picture.totalTics);
    for (const Span& s : spans) {
        const double from = frame.x(s.from);
        addRectangle(d, number(from), number(std::max(frame.x(s.to) - from, 1.0)));
        labels.push_back({from, "pause", "#9a7400"});
    }
    addSpanPath(svg, frame, "pauses", PAUSE_COLOUR, "0.35", d);
    return spans;
}

// The saves: each column's first as a mark a pixel wide across the panels,
// labelled, while they are few; in most columns, a strip of its own above
// the axis that shows how many each column holds. Returns the columns with
// saves.
std::size_t drawSaves(std::string& svg, const TimelinePicture& picture, const Frame& frame,
                      std::vector<SpanLabel>& labels) {
    const Timeline& timeline = *picture.timeline;
    std::size_t saveColumns = 0;
    std::uint32_t most = 0;
    for (std::uint32_t c = 0; c < frame.columns; ++c) {
        if (timeline.marks(c).saves > 0) ++saveColumns;
        most = std::max(most, timeline.marks(c).saves);
    }
    if (saveColumns > MAX_SPAN_LABELS) {
        addColumnPath(svg, frame, "saves strip", SAVE_STRIP_BOTTOM, -SAVE_STRIP_HEIGHT, SAVE_COLOUR,
                      stepPath(frame.columns, 1, 2, [&](std::uint32_t c) {
                          const std::uint32_t saves = timeline.marks(c).saves;
                          return saves == 0 ? 0.0 : std::max(LEAST_SAVE_SHARE, double(saves) / most);
                      }));
        addText(svg, "strip-label", PLOT_LEFT - 8, SAVE_STRIP_BOTTOM - 2, "end", 9, SAVE_COLOUR, "saves");
        return saveColumns;
    }
    std::string d;
    for (std::uint32_t c = 0; c < frame.columns; ++c) {
        const SpecialMarks& m = timeline.marks(c);
        if (m.saves == 0) continue;
        addRectangle(d, number(frame.x(m.firstSave)), "1");
        labels.push_back({frame.x(m.firstSave), "save " + std::to_string(m.lastSlot), SAVE_COLOUR});
    }
    addSpanPath(svg, frame, "saves", SAVE_COLOUR, "0.6", d);
    return saveColumns;
}

// Damage messages that start at one pixel, or whose labels would run into
// one another: one label, their texts joined, within the plot.
struct DamageLabel {
    double from, to;  // the pixels of its messages
    std::string text;  // clean UTF-8
    double left = 0;   // where it is drawn from

    void place() {
        text = shortenText(text, PLOT_WIDTH, DAMAGE_SIZE, false);
        const double width = textWidth(text, DAMAGE_SIZE);
        left = std::clamp((from + to - width) / 2, double(PLOT_LEFT), std::max<double>(PLOT_LEFT, PLOT_RIGHT - width));
    }
    double right() const { return left + textWidth(text, DAMAGE_SIZE) + LABEL_CHARACTER_WIDTH; }
};

void drawDamage(std::string& svg, const Timeline& timeline, const Frame& frame) {
    std::vector<double> spots;  // pixels
    std::vector<DamageLabel> labels;
    for (const DamageMark& damage : timeline.damage()) {
        const double x = std::clamp(frame.x(damage.gametic), double(PLOT_LEFT), double(PLOT_RIGHT));
        const std::string text = cleanText(damage.text, DAMAGE_TEXT_LIMIT);
        if (!spots.empty() && std::fabs(x - spots.back()) < 1) {
            labels.back().text += "; " + text;
            continue;
        }
        spots.push_back(x);
        labels.push_back({x, x, "damage: " + text});
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        labels[i].place();
        // Joined with the one before while they would meet.
        for (; i > 0 && labels[i].left < labels[i - 1].right(); --i) {
            labels[i - 1].to = labels[i].to;
            labels[i - 1].text += "; " + labels[i].text.substr(std::char_traits<char>::length("damage: "));
            labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(i));
            labels[i - 1].place();
        }
    }
    for (const double x : spots) {
        addLine(svg, "damage", x, DAMAGE_LABEL_Y + 3, x, frame.bottom, DAMAGE_COLOUR, 2);
        appendFormatted(svg, "<path class=\"damage-mark\" d=\"M%s,%dl-6,-9h12Z\" fill=\"%s\"/>\n", number(x).c_str(),
                        AXIS_Y, DAMAGE_COLOUR);
    }
    for (const DamageLabel& label : labels)
        addText(svg, "damage-label", label.left, DAMAGE_LABEL_Y, "start", DAMAGE_SIZE, DAMAGE_COLOUR,
                xmlText(label.text));
}

void drawEvents(std::string& svg, const TimelinePicture& picture, const Frame& frame) {
    const Timeline& timeline = *picture.timeline;
    const double height = frame.bottom - AXIS_Y;

    // What the scan did not read, from after the last column with commands.
    std::uint32_t read = 0;
    for (std::uint32_t c = 0; c < frame.columns; ++c)
        for (std::uint32_t p = 0; p < timeline.playerCount(); ++p)
            if (timeline.sums(c, p).commands > 0) read = c + 1;
    if (frame.columns > 0 && read < frame.columns) {
        const double from = PLOT_LEFT + read * frame.columnWidth;
        appendFormatted(svg, "<rect class=\"unread\" x=\"%s\" y=\"%d\" width=\"%s\" height=\"%s\" fill=\"%s\" "
                             "fill-opacity=\"0.5\"/>\n",
                        number(from).c_str(), AXIS_Y, number(std::max(PLOT_RIGHT - from, 0.0)).c_str(),
                        number(height).c_str(), UNREAD_COLOUR);
    }

    std::vector<SpanLabel> labels;
    const std::size_t spans = drawPauses(svg, picture, frame, labels).size();
    const std::size_t saveColumns = drawSaves(svg, picture, frame, labels);
    if (spans + saveColumns <= MAX_SPAN_LABELS) {
        std::sort(labels.begin(), labels.end(), [](const SpanLabel& a, const SpanLabel& b) { return a.x < b.x; });
        double free = 0;  // where the row is free from
        for (const SpanLabel& label : labels) {
            if (label.x < free) continue;
            addText(svg, "span-label", label.x, SPAN_LABEL_Y, "start", LABEL_SIZE, label.colour, label.text);
            free = label.x + LABEL_CHARACTER_WIDTH * static_cast<double>(label.text.size() + 1);
        }
    }

    if (picture.lastUsePosition >= 0) {
        const double x = frame.x(picture.lastUseTic);
        addLine(svg, "last-use", x, LAST_USE_LABEL_Y + 3, x, frame.bottom, "#000000", 1.5, "5 3");
        const auto position = static_cast<std::size_t>(picture.lastUsePosition);
        const std::uint16_t player = position < picture.players.size() ? picture.players[position] : 0;
        addText(svg, "last-use-label", x, LAST_USE_LABEL_Y, anchorAt(x), LABEL_SIZE + 1, "#000000",
                "last use: " + colourName(player) + ", " + preciseClockText(picture.lastUseTic));
    }
    drawDamage(svg, timeline, frame);
}

void drawPanel(std::string& svg, const TimelinePicture& picture, const Frame& frame, std::uint32_t position) {
    const int top = PANELS_TOP + static_cast<int>(position) * PANEL_HEIGHT;
    const std::uint16_t player = picture.players[position];
    if (position > 0) addLine(svg, "separator", 0, top, PICTURE_WIDTH, top, "#bbbbbb", 1);
    drawLanes(svg, frame, *picture.timeline, position, top, colourName(player), PLAYER_COLOURS[player % MAX_PLAYERS],
              " p" + std::to_string(position));
}

void drawLegend(std::string& svg, const Frame& frame, std::uint32_t interval) {
    const int y = frame.bottom + 24;
    int x = drawLaneLegend(svg, 12, y);
    x = drawLegendItem(svg, x, y, PAUSE_COLOUR, "pause");
    x = drawLegendItem(svg, x, y, SAVE_COLOUR, "save");
    drawLegendItem(svg, x, y, DAMAGE_COLOUR, "damage");
    std::string columns = "means per column of " + std::to_string(interval) + (interval == 1 ? " gametic" : " gametics");
    addText(svg, "legend", PICTURE_WIDTH - 12, y, "end", LABEL_SIZE, "#555555", columns);
}

}  // namespace

std::string drawTimeline(const TimelinePicture& picture) {
    const Timeline& timeline = *picture.timeline;
    const auto players = static_cast<std::uint32_t>(std::min(picture.players.size(), std::size_t{timeline.playerCount()}));
    const Frame frame = plotFrame(timeline.columns(), timeline.interval(), picture.totalTics,
                                  PANELS_TOP + static_cast<int>(players) * PANEL_HEIGHT);
    const int height = frame.bottom + LEGEND_HEIGHT;

    std::string svg;
    svg.reserve(std::size_t{1} << 16);
    // The document's title whole, the line drawn within the picture's width.
    const std::string title = xmlText(titleLine(picture.title, picture.players, picture.totalTics, 0, TITLE_SIZE));
    const std::string line = xmlText(
        titleLine(picture.title, picture.players, picture.totalTics, PICTURE_WIDTH - 2 * TITLE_X, TITLE_SIZE));
    std::string desc;
    appendFormatted(desc, "The inputs of a demo over time: %lu columns of %lu gametic%s each.",
                    static_cast<unsigned long>(frame.columns), static_cast<unsigned long>(timeline.interval()),
                    timeline.interval() == 1 ? "" : "s");
    openDocument(svg, height, frame, title, desc, line);
    for (std::uint32_t position = 0; position < players; ++position)
        drawLaneGrounds(svg, PANELS_TOP + static_cast<int>(position) * PANEL_HEIGHT);
    drawAxis(svg, frame);
    for (std::uint32_t position = 0; position < players; ++position) drawPanel(svg, picture, frame, position);
    drawEvents(svg, picture, frame);
    drawLegend(svg, frame, timeline.interval());
    svg += "</svg>\n";
    return svg;
}

}  // namespace tikvor
