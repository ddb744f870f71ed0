#include "picture/timeline_picture.h"

#include <algorithm>
#include <cmath>

#include "demo/outcome.h"
#include "picture/svg_text.h"
#include "picture/time_axis.h"

namespace tikvor {

namespace {

constexpr int TITLE_X = 12, TITLE_Y = 26, TITLE_SIZE = 16;
constexpr int PLOT_RIGHT = PLOT_LEFT + PLOT_WIDTH;
// The rows of the events' labels, above the axis; saves in most columns
// take the row of the spans' labels, which are left out then.
constexpr int DAMAGE_LABEL_Y = 48, LAST_USE_LABEL_Y = 62, SPAN_LABEL_Y = 77, TICK_LABEL_Y = 92;
constexpr int SAVE_STRIP_BOTTOM = 80, SAVE_STRIP_HEIGHT = 12;
constexpr int TICK_LENGTH = 5;
// Within a panel.
constexpr int NAME_Y = 15;
constexpr int FIRE_TOP = 300, FIRE_HEIGHT = 20;
constexpr int USE_TOP = 326, CHANGE_TOP = 338, MARK_HEIGHT = 8;
constexpr int LABEL_SIZE = 11;
// Labels of pauses and saves are left out when there are more; columns
// with saves beyond it make the strip of saves.
constexpr std::size_t MAX_SPAN_LABELS = 24;
constexpr std::size_t DAMAGE_TEXT_LIMIT = 90;
constexpr int DAMAGE_SIZE = LABEL_SIZE + 1;
// A column with saves in the strip is at least this share of its height.
constexpr double LEAST_SAVE_SHARE = 1.0 / 3;
// Roughly the width of a character of the labels, to keep them apart.
constexpr double LABEL_CHARACTER_WIDTH = 7;

const char* const PLAYER_COLOURS[MAX_PLAYERS] = {"#1e8a3c", "#4b3ca8", "#8b5a2b", "#c0392b"};
const char* const BEYOND_COLOUR = "#ff5a00";
const char* const DAMAGE_COLOUR = "#e00000";
const char* const PAUSE_COLOUR = "#f2c230";
const char* const SAVE_COLOUR = "#3a8fd6";
const char* const UNREAD_COLOUR = "#d0d0d0";
const char* const FIRE_COLOUR = "#b03a48";
const char* const USE_COLOUR = "#6a3d9a";
const char* const CHANGE_COLOUR = "#2f8f2f";

// A band of one kind of movement: the mean per interval of its positive
// moves above the zero line, of its negative ones below.
struct Band {
    const char* name;  // the class of its paths
    const char* positiveLabel;
    const char* negativeLabel;
    std::uint32_t ColumnSums::*positive;
    std::uint32_t ColumnSums::*negative;
    int top;         // within the panel
    int halfHeight;  // each side of the zero line
    double scale;    // the mean at the band's edges; more is drawn at the edge
    double limits[2];  // the usual speeds, drawn as thin lines; 0 for none
    const char* positiveColour;
    const char* negativeColour;
};

constexpr Band BANDS[] = {
    {"forward", "forward", "backward", &ColumnSums::forward, &ColumnSums::backward, 22, 50, 80, {25, 50},
     "#3b73b9", "#8fb3e0"},
    {"strafe", "strafe right", "strafe left", &ColumnSums::strafeRight, &ColumnSums::strafeLeft, 128, 40, 64,
     {24, 40}, "#21897e", "#86cfc4"},
    {"turn", "turn right", "turn left", &ColumnSums::turnRight, &ColumnSums::turnLeft, 214, 40, 32, {0, 0},
     "#c8782a", "#e9bb86"},
};

// The plot's geometry for this timeline.
struct Frame {
    std::uint32_t columns = 0;
    double columnWidth = 0;  // pixels
    double span = 1;         // the gametics the plot spans: the demo's
    bool cut = false;        // the last column reaches past the demo's end
    int bottom = 0;          // of the last panel

    double x(double gametic) const { return PLOT_LEFT + gametic * PLOT_WIDTH / span; }
};

// What draws the columns is cut at the plot's end.
const char* const PLOT_CLIP = "plot";

std::string number(double value) { return svgNumber(value); }

// The mean of a sum over a column's commands.
double mean(std::uint32_t sum, std::uint32_t commands) { return commands == 0 ? 0.0 : double(sum) / commands; }

// A step path of one value a column, from column 0 at 0 and back: each
// column's value (one decimal, at most `top`), runs of equal values merged.
template <typename Value>
std::string stepPath(std::uint32_t columns, double top, int places, Value value) {
    std::string d = "M0,0";
    std::string v, last = "0";
    std::uint32_t run = 0;
    for (std::uint32_t c = 0; c < columns; ++c) {
        v.clear();
        appendSvgNumber(v, std::min(value(c), top), places);
        if (v != last) {
            if (run > 0) d += "h" + std::to_string(run);
            d += 'V';
            d += v;
            std::swap(last, v);
            run = 0;
        }
        ++run;
    }
    if (run > 0) d += "h" + std::to_string(run);
    return d + "V0Z";
}

// The columns whose value is above `limit`, each from the limit to its
// value (at most `top`), one subpath a run of such columns.
template <typename Value>
std::string beyondPath(std::uint32_t columns, double limit, double top, Value value) {
    std::string d;
    bool open = false;
    const std::string base = number(limit);
    for (std::uint32_t c = 0; c < columns; ++c) {
        const double v = value(c);
        if (v > limit) {
            if (!open) d += "M" + std::to_string(c) + "," + base;
            d += 'V';
            appendSvgNumber(d, std::min(v, top), 1);
            d += "h1";
            open = true;
        } else if (open) {
            d += "V" + base + "Z";
            open = false;
        }
    }
    if (open) d += "V" + base + "Z";
    return d;
}

// A rectangle one unit high from `from` on, `width` wide, added to path `d`.
void addRectangle(std::string& d, const std::string& from, const std::string& width) {
    d += 'M';
    d += from;
    d += ",0h";
    d += width;
    d += "v1h-";
    d += width;
    d += 'Z';
}

// The runs of columns where `marked` holds, as rectangles one unit high.
template <typename Marked>
std::string runsPath(std::uint32_t columns, Marked marked) {
    std::string d;
    for (std::uint32_t c = 0; c < columns;) {
        if (!marked(c)) {
            ++c;
            continue;
        }
        std::uint32_t end = c;
        while (end < columns && marked(end)) ++end;
        addRectangle(d, std::to_string(c), std::to_string(end - c));
        c = end;
    }
    return d;
}

// A path with `attributes`, when `d` draws anything; `d` may be long.
void addPath(std::string& svg, const std::string& attributes, const std::string& d) {
    if (d.empty()) return;
    svg += "<path " + attributes + " d=\"";
    svg += d;
    svg += "\"/>\n";
}

// A path in column units from the plot's left at `y`, `height` pixels a
// unit (upwards when negative).
void addColumnPath(std::string& svg, const Frame& frame, const std::string& cls, double y, double height,
                   const char* fill, const std::string& d) {
    std::string attributes;
    appendFormatted(attributes, "class=\"%s\" transform=\"translate(%d,%s) scale(%s,%s)\" fill=\"%s\"", cls.c_str(),
                    PLOT_LEFT, number(y).c_str(), svgNumber(frame.columnWidth, 6).c_str(), svgNumber(height, 4).c_str(),
                    fill);
    if (d.empty()) return;
    // Cut in the picture's own units, not the path's.
    if (frame.cut) appendFormatted(svg, "<g clip-path=\"url(#%s)\">", PLOT_CLIP);
    addPath(svg, attributes, d);
    if (frame.cut) svg.insert(svg.size() - 1, "</g>");
}

// A label: `anchor` start, middle or end.
void addText(std::string& svg, const std::string& cls, double x, double y, const char* anchor, int size,
             const char* fill, const std::string& text) {
    appendFormatted(svg, "<text class=\"%s\" x=\"%s\" y=\"%s\" text-anchor=\"%s\" font-size=\"%d\" fill=\"%s\">%s</text>\n",
                    cls.c_str(), number(x).c_str(), number(y).c_str(), anchor, size, fill, text.c_str());
}

void addLine(std::string& svg, const std::string& cls, double x1, double y1, double x2, double y2,
             const char* stroke, double width, const char* dash = nullptr) {
    appendFormatted(svg, "<line class=\"%s\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"%s\"%s%s%s/>\n",
                    cls.c_str(), number(x1).c_str(), number(y1).c_str(), number(x2).c_str(), number(y2).c_str(),
                    stroke, number(width).c_str(), dash != nullptr ? " stroke-dasharray=\"" : "",
                    dash != nullptr ? dash : "", dash != nullptr ? "\"" : "");
}

// The anchor that keeps a label at `x` inside the plot.
const char* anchorAt(double x) {
    if (x < PLOT_LEFT + PLOT_WIDTH * 0.1) return "start";
    if (x > PLOT_LEFT + PLOT_WIDTH * 0.9) return "end";
    return "middle";
}

void drawAxis(std::string& svg, const Frame& frame) {
    addLine(svg, "axis", PLOT_LEFT, AXIS_Y, PLOT_LEFT + PLOT_WIDTH, AXIS_Y, "#000000", 1);
    const auto span = static_cast<std::uint64_t>(frame.span);
    const std::uint64_t step = tickStep(span);
    for (std::uint64_t t = 0; t <= span; t += step) {
        const double x = frame.x(static_cast<double>(t));
        addLine(svg, "grid", x, AXIS_Y, x, frame.bottom, "#e4e4e4", 1);
        addLine(svg, "tick", x, AXIS_Y, x, AXIS_Y + TICK_LENGTH, "#000000", 1);
        addText(svg, "tick-label", x, TICK_LABEL_Y, t == 0 ? "start" : "middle", LABEL_SIZE, "#000000",
                clockText(t));
    }
}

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

// The grounds of a panel's bands, under the grid.
void drawGrounds(std::string& svg, std::uint32_t position) {
    const int top = PANELS_TOP + static_cast<int>(position) * PANEL_HEIGHT;
    const auto ground = [&](int y, int height) {
        appendFormatted(svg, "<rect class=\"ground\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f4f4f4\"/>\n",
                        PLOT_LEFT, y, PLOT_WIDTH, height);
    };
    for (const Band& band : BANDS) ground(top + band.top, 2 * band.halfHeight);
    ground(top + FIRE_TOP, FIRE_HEIGHT);
}

void drawPanel(std::string& svg, const TimelinePicture& picture, const Frame& frame, std::uint32_t position) {
    const Timeline& timeline = *picture.timeline;
    const int top = PANELS_TOP + static_cast<int>(position) * PANEL_HEIGHT;
    const std::uint16_t player = picture.players[position];
    const std::string p = " p" + std::to_string(position);
    if (position > 0) addLine(svg, "separator", 0, top, PICTURE_WIDTH, top, "#bbbbbb", 1);
    appendFormatted(svg, "<text class=\"player\" x=\"%d\" y=\"%d\" font-size=\"14\" font-weight=\"bold\" fill=\"%s\">%s</text>\n",
                    PLOT_LEFT, top + NAME_Y, PLAYER_COLOURS[player % MAX_PLAYERS], colourName(player).c_str());
    const auto sums = [&](std::uint32_t c) -> const ColumnSums& { return timeline.sums(c, position); };

    for (const Band& band : BANDS) {
        const double zero = top + band.top + band.halfHeight;
        const double unit = band.halfHeight / band.scale;  // pixels a unit of the mean
        for (int side = 0; side < 2; ++side) {
            const auto field = side == 0 ? band.positive : band.negative;
            const auto value = [&](std::uint32_t c) { return mean(sums(c).*field, sums(c).commands); };
            const double direction = side == 0 ? -1 : 1;
            const std::string cls = std::string(band.name) + (side == 0 ? " positive" : " negative") + p;
            addColumnPath(svg, frame, "band " + cls, zero, direction * unit, side == 0 ? band.positiveColour : band.negativeColour,
                          stepPath(frame.columns, band.scale, 1, value));
            if (band.limits[1] > 0)
                addColumnPath(svg, frame, "beyond " + cls, zero, direction * unit, BEYOND_COLOUR,
                              beyondPath(frame.columns, band.limits[1], band.scale, value));
            for (double limit : band.limits) {
                if (limit <= 0) continue;
                const double y = zero + direction * limit * unit;
                addLine(svg, "limit", PLOT_LEFT, y, PLOT_LEFT + PLOT_WIDTH, y, "#555555", 0.6, "3 3");
                addText(svg, "limit-label", PLOT_LEFT + PLOT_WIDTH + 4, y + 3, "start", 9, "#555555",
                        number(limit));
            }
            // The band's scale at its edge.
            const double edge = zero + direction * band.halfHeight;
            addText(svg, "scale-label", PLOT_LEFT + PLOT_WIDTH + 4, edge + (side == 0 ? 8 : -2), "start", 9, "#999999",
                    number(band.scale));
            addText(svg, "band-label", PLOT_LEFT - 8, side == 0 ? top + band.top + 11 : top + band.top + 2 * band.halfHeight - 3,
                    "end", LABEL_SIZE, "#333333", side == 0 ? band.positiveLabel : band.negativeLabel);
        }
        addLine(svg, "zero", PLOT_LEFT, zero, PLOT_LEFT + PLOT_WIDTH, zero, "#999999", 0.5);
    }

    addColumnPath(svg, frame, "band fire" + p, top + FIRE_TOP + FIRE_HEIGHT, -FIRE_HEIGHT, FIRE_COLOUR,
                  stepPath(frame.columns, 1, 2, [&](std::uint32_t c) { return mean(sums(c).fireTics, sums(c).commands); }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + FIRE_TOP + 14, "end", LABEL_SIZE, "#333333", "fire");
    addColumnPath(svg, frame, "marks use" + p, top + USE_TOP, MARK_HEIGHT, USE_COLOUR,
                  runsPath(frame.columns, [&](std::uint32_t c) { return sums(c).useTics > 0; }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + USE_TOP + 8, "end", 9, "#333333", "use");
    addColumnPath(svg, frame, "marks change" + p, top + CHANGE_TOP, MARK_HEIGHT, CHANGE_COLOUR,
                  runsPath(frame.columns, [&](std::uint32_t c) { return sums(c).changeTics > 0; }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + CHANGE_TOP + 8, "end", 9, "#333333", "weapon");
}

void drawLegend(std::string& svg, const Frame& frame, std::uint32_t interval) {
    const int y = frame.bottom + 24;
    const struct {
        const char* colour;
        const char* text;
    } items[] = {
        {BANDS[0].positiveColour, "forward / backward"},
        {BANDS[1].positiveColour, "strafe"},
        {BANDS[2].positiveColour, "turning"},
        {BEYOND_COLOUR, "beyond the usual limit"},
        {FIRE_COLOUR, "fire (share of gametics)"},
        {USE_COLOUR, "use"},
        {CHANGE_COLOUR, "weapon change"},
        {PAUSE_COLOUR, "pause"},
        {SAVE_COLOUR, "save"},
        {DAMAGE_COLOUR, "damage"},
    };
    int x = 12;
    for (const auto& item : items) {
        appendFormatted(svg, "<rect class=\"legend\" x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"%s\"/>\n", x,
                        y - 9, item.colour);
        addText(svg, "legend", x + 14, y, "start", LABEL_SIZE, "#000000", item.text);
        x += 22 + static_cast<int>(LABEL_CHARACTER_WIDTH *
                                   static_cast<double>(std::char_traits<char>::length(item.text)));
    }
    std::string columns = "means per column of " + std::to_string(interval) + (interval == 1 ? " gametic" : " gametics");
    addText(svg, "legend", PICTURE_WIDTH - 12, y, "end", LABEL_SIZE, "#555555", columns);
}

}  // namespace

std::string drawTimeline(const TimelinePicture& picture) {
    const Timeline& timeline = *picture.timeline;
    Frame frame;
    frame.columns = timeline.columns();
    frame.span = std::max<double>(1, picture.totalTics);
    frame.columnWidth = timeline.interval() * PLOT_WIDTH / frame.span;
    frame.cut = std::uint64_t{frame.columns} * timeline.interval() > picture.totalTics;
    const auto players = static_cast<std::uint32_t>(std::min(picture.players.size(), std::size_t{timeline.playerCount()}));
    frame.bottom = PANELS_TOP + static_cast<int>(players) * PANEL_HEIGHT;
    const int height = frame.bottom + LEGEND_HEIGHT;

    std::string svg;
    svg.reserve(std::size_t{1} << 16);
    // The document's title whole, the line drawn within the picture's width.
    const std::string title = xmlText(titleLine(picture.title, picture.players, picture.totalTics, 0, TITLE_SIZE));
    const std::string line = xmlText(
        titleLine(picture.title, picture.players, picture.totalTics, PICTURE_WIDTH - 2 * TITLE_X, TITLE_SIZE));
    appendFormatted(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" "
                         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\">\n"
                         "<title>%s</title>\n"
                         "<desc>The inputs of a demo over time: %lu columns of %lu gametic%s each.</desc>\n"
                         "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                    PICTURE_WIDTH, height, PICTURE_WIDTH, height, title.c_str(),
                    static_cast<unsigned long>(frame.columns), static_cast<unsigned long>(timeline.interval()),
                    timeline.interval() == 1 ? "" : "s", PICTURE_WIDTH, height);
    if (frame.cut)
        appendFormatted(svg, "<defs><clipPath id=\"%s\"><rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\"/></clipPath></defs>\n",
                        PLOT_CLIP, PLOT_LEFT, PLOT_WIDTH, height);
    appendFormatted(svg, "<text class=\"title\" x=\"%d\" y=\"%d\" font-size=\"%d\" font-weight=\"bold\">%s</text>\n",
                    TITLE_X, TITLE_Y, TITLE_SIZE, line.c_str());
    for (std::uint32_t position = 0; position < players; ++position) drawGrounds(svg, position);
    drawAxis(svg, frame);
    for (std::uint32_t position = 0; position < players; ++position) drawPanel(svg, picture, frame, position);
    drawEvents(svg, picture, frame);
    drawLegend(svg, frame, timeline.interval());
    svg += "</svg>\n";
    return svg;
}

}  // namespace tikvor
