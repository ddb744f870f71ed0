/*
 * Turns timeline columns into SVG text, appended piece by piece to one string. A Frame from
 * plotFrame carries the horizontal scale and the cut at the plot's end, and the document's start,
 * the axis and the lanes must all get the same one. Lane paths are built in units of columns and
 * values, and addColumnPath scales them to pixels. SVG paints in document order, so grounds go in
 * before the axis grid, and the grid before the lanes. openDocument leaves the svg element open
 * for its caller to close.
 */
#include "picture/plot.h"

#include <cstdio>

#include "demo/outcome.h"
#include "picture/time_axis.h"

namespace tikvor::plot {

namespace {

constexpr int TICK_LENGTH = 5;
// Within a panel.
constexpr int NAME_Y = 15;
// The rows must not overlap within PANEL_HEIGHT: the last band ends at 214 + 2 * 40 = 294, fire
// takes 300 to 320, use 326 to 334 and weapon changes 338 to 346.
constexpr int FIRE_TOP = 300, FIRE_HEIGHT = 20;
constexpr int USE_TOP = 326, CHANGE_TOP = 338, MARK_HEIGHT = 8;

}  // namespace

const char* const PLAYER_COLOURS[MAX_PLAYERS] = {"#1e8a3c", "#4b3ca8", "#8b5a2b", "#c0392b"};
const char* const BEYOND_COLOUR = "#ff5a00";
const char* const FIRE_COLOUR = "#b03a48";
const char* const USE_COLOUR = "#6a3d9a";
const char* const CHANGE_COLOUR = "#2f8f2f";

// The member pointers let drawLanes treat the three bands in one loop. The order matters:
// drawLaneLegend picks its colours by index. Limits of 0 give turning neither limit lines nor a
// path beyond them.
const Band BANDS[3] = {
    {"forward", "forward", "backward", &ColumnSums::forward, &ColumnSums::backward, 22, 50, 80, {25, 50},
     "#3b73b9", "#8fb3e0"},
    {"strafe", "strafe right", "strafe left", &ColumnSums::strafeRight, &ColumnSums::strafeLeft, 128, 40, 64,
     {24, 40}, "#21897e", "#86cfc4"},
    {"turn", "turn right", "turn left", &ColumnSums::turnRight, &ColumnSums::turnLeft, 214, 40, 32, {0, 0},
     "#c8782a", "#e9bb86"},
};

Frame plotFrame(std::uint32_t columns, std::uint32_t interval, std::uint32_t span, int bottom) {
    Frame frame;
    frame.columns = columns;
    // At least 1, as every x is divided by it, even for a demo without gametics.
    frame.span = std::max<double>(1, span);
    frame.columnWidth = interval * PLOT_WIDTH / frame.span;
    // Widened to 64 bits so that the product cannot wrap. Three columns of 35 gametics over a span
    // of 90 reach 105, so the last one is cut.
    frame.cut = std::uint64_t{columns} * interval > span;
    frame.bottom = bottom;
    return frame;
}

void openDocument(std::string& svg, int height, const Frame& frame, const std::string& title,
                  const std::string& desc, const std::string& line) {
    appendFormatted(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" "
                         "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\">\n"
                         "<title>%s</title>\n"
                         "<desc>%s</desc>\n"
                         "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                    PICTURE_WIDTH, height, PICTURE_WIDTH, height, title.c_str(), desc.c_str(), PICTURE_WIDTH, height);
    // addColumnPath refers to this clip path by the same flag, so a frame with another `cut` would
    // point at an id that is not defined.
    if (frame.cut)
        appendFormatted(svg, "<defs><clipPath id=\"%s\"><rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\"/></clipPath></defs>\n",
                        PLOT_CLIP, PLOT_LEFT, PLOT_WIDTH, height);
    appendFormatted(svg, "<text class=\"title\" x=\"%d\" y=\"%d\" font-size=\"%d\" font-weight=\"bold\">%s</text>\n",
                    TITLE_X, TITLE_Y, TITLE_SIZE, line.c_str());
}

// From "3" with width "2" comes "M3,0h2v1h-2Z", columns 3 and 4. The width is also written after a
// minus sign, so it must not carry a sign itself.
void addRectangle(std::string& d, const std::string& from, const std::string& width) {
    d += 'M';
    d += from;
    d += ",0h";
    d += width;
    d += "v1h-";
    d += width;
    d += 'Z';
}

void addPath(std::string& svg, const std::string& attributes, const std::string& d) {
    if (d.empty()) return;
    svg += "<path " + attributes + " d=\"";
    svg += d;
    svg += "\"/>\n";
}

void addColumnPath(std::string& svg, const Frame& frame, const std::string& cls, double y, double height,
                   const char* fill, const std::string& d) {
    std::string attributes;
    // The column width keeps six decimals because its rounding error is multiplied by the column
    // number: over 1600 columns it stays below a thousandth of a pixel.
    appendFormatted(attributes, "class=\"%s\" transform=\"translate(%d,%s) scale(%s,%s)\" fill=\"%s\"", cls.c_str(),
                    PLOT_LEFT, number(y).c_str(), svgNumber(frame.columnWidth, 6).c_str(), svgNumber(height, 4).c_str(),
                    fill);
    if (d.empty()) return;
    // Cut in the picture's own units, not the path's.
    if (frame.cut) appendFormatted(svg, "<g clip-path=\"url(#%s)\">", PLOT_CLIP);
    addPath(svg, attributes, d);
    // addPath has just ended its element with a newline, since `d` is not empty here; the closing
    // tag goes in before it.
    if (frame.cut) svg.insert(svg.size() - 1, "</g>");
}

void addText(std::string& svg, const std::string& cls, double x, double y, const char* anchor, int size,
             const char* fill, const std::string& text) {
    appendFormatted(svg, "<text class=\"%s\" x=\"%s\" y=\"%s\" text-anchor=\"%s\" font-size=\"%d\" fill=\"%s\">%s</text>\n",
                    cls.c_str(), number(x).c_str(), number(y).c_str(), anchor, size, fill, text.c_str());
}

void addLine(std::string& svg, const std::string& cls, double x1, double y1, double x2, double y2,
             const char* stroke, double width, const char* dash) {
    appendFormatted(svg, "<line class=\"%s\" x1=\"%s\" y1=\"%s\" x2=\"%s\" y2=\"%s\" stroke=\"%s\" stroke-width=\"%s\"%s%s%s/>\n",
                    cls.c_str(), number(x1).c_str(), number(y1).c_str(), number(x2).c_str(), number(y2).c_str(),
                    stroke, number(width).c_str(), dash != nullptr ? " stroke-dasharray=\"" : "",
                    dash != nullptr ? dash : "", dash != nullptr ? "\"" : "");
}

const char* anchorAt(double x) {
    // A tenth of the plot at each end, x below 280 or above 1560, has its labels grow inwards.
    if (x < PLOT_LEFT + PLOT_WIDTH * 0.1) return "start";
    if (x > PLOT_LEFT + PLOT_WIDTH * 0.9) return "end";
    return "middle";
}

void drawAxis(std::string& svg, const Frame& frame) {
    addLine(svg, "axis", PLOT_LEFT, AXIS_Y, PLOT_LEFT + PLOT_WIDTH, AXIS_Y, "#000000", 1);
    const auto span = static_cast<std::uint64_t>(frame.span);
    const std::uint64_t step = tickStep(span);
    // Ends only because the step is above 0, which tickStep must provide. The first label starts
    // at the axis instead of being centred, so it does not reach left of the plot.
    for (std::uint64_t t = 0; t <= span; t += step) {
        const double x = frame.x(static_cast<double>(t));
        addLine(svg, "grid", x, AXIS_Y, x, frame.bottom, "#e4e4e4", 1);
        addLine(svg, "tick", x, AXIS_Y, x, AXIS_Y + TICK_LENGTH, "#000000", 1);
        addText(svg, "tick-label", x, TICK_LABEL_Y, t == 0 ? "start" : "middle", LABEL_SIZE, "#000000",
                clockText(t));
    }
}

void drawLaneGrounds(std::string& svg, int top) {
    const auto ground = [&](int y, int height) {
        appendFormatted(svg, "<rect class=\"ground\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f4f4f4\"/>\n",
                        PLOT_LEFT, y, PLOT_WIDTH, height);
    };
    for (const Band& band : BANDS) ground(top + band.top, 2 * band.halfHeight);
    ground(top + FIRE_TOP, FIRE_HEIGHT);
}

void drawLanes(std::string& svg, const Frame& frame, const Timeline& timeline, std::uint32_t position, int top,
               const std::string& label, const char* colour, const std::string& suffix) {
    const std::string& p = suffix;
    // A timeline shorter than the frame, as when one of two demos ends first, leaves the columns
    // after its end blank, and its sums are not read past their count.
    const std::uint32_t columns = std::min(frame.columns, timeline.columns());
    appendFormatted(svg, "<text class=\"player\" x=\"%d\" y=\"%d\" font-size=\"14\" font-weight=\"bold\" fill=\"%s\">%s</text>\n",
                    PLOT_LEFT, top + NAME_Y, colour, label.c_str());
    const auto sums = [&](std::uint32_t c) -> const ColumnSums& { return timeline.sums(c, position); };

    for (const Band& band : BANDS) {
        const double zero = top + band.top + band.halfHeight;
        // For the forward band 50 / 80 = 0.625 pixels, so a mean of 40 stands 25 pixels from the
        // zero line.
        const double unit = band.halfHeight / band.scale;  // pixels a unit of the mean
        for (int side = 0; side < 2; ++side) {
            const auto field = side == 0 ? band.positive : band.negative;
            const auto value = [&](std::uint32_t c) { return mean(sums(c).*field, sums(c).commands); };
            // SVG's y grows downwards, so the positive side needs a negative height to stand above
            // the zero line.
            const double direction = side == 0 ? -1 : 1;
            const std::string cls = std::string(band.name) + (side == 0 ? " positive" : " negative") + p;
            addColumnPath(svg, frame, "band " + cls, zero, direction * unit, side == 0 ? band.positiveColour : band.negativeColour,
                          stepPath(columns, band.scale, 1, value));
            // Painted after the band's own path and so over it: a forward mean of 60 is recoloured
            // from the limit of 50 up to 60, the part below keeping the band's colour.
            if (band.limits[1] > 0)
                addColumnPath(svg, frame, "beyond " + cls, zero, direction * unit, BEYOND_COLOUR,
                              beyondPath(columns, band.limits[1], band.scale, value));
            for (double limit : band.limits) {
                if (limit <= 0) continue;
                const double y = zero + direction * limit * unit;
                addLine(svg, "limit", PLOT_LEFT, y, PLOT_LEFT + PLOT_WIDTH, y, "#555555", 0.6, "3 3");
                addText(svg, "limit-label", PLOT_LEFT + PLOT_WIDTH + 4, y + 3, "start", 9, "#555555",
                        number(limit));
            }
            // The band's scale at its edge.
            const double edge = zero + direction * band.halfHeight;
            // The offsets put both scale labels just inside the band: the upper baseline 8 pixels
            // below its edge, the lower one 2 above.
            addText(svg, "scale-label", PLOT_LEFT + PLOT_WIDTH + 4, edge + (side == 0 ? 8 : -2), "start", 9, "#999999",
                    number(band.scale));
            addText(svg, "band-label", PLOT_LEFT - 8, side == 0 ? top + band.top + 11 : top + band.top + 2 * band.halfHeight - 3,
                    "end", LABEL_SIZE, "#333333", side == 0 ? band.positiveLabel : band.negativeLabel);
        }
        // Added after both sides so that their fills do not cover it.
        addLine(svg, "zero", PLOT_LEFT, zero, PLOT_LEFT + PLOT_WIDTH, zero, "#999999", 0.5);
    }

    // Drawn upwards from the lane's lower edge, where 1 is fire in every command. Two decimals,
    // since one would move in steps of 2 pixels: 9 of 35 commands give 0.26, or 5.2 pixels.
    addColumnPath(svg, frame, "band fire" + p, top + FIRE_TOP + FIRE_HEIGHT, -FIRE_HEIGHT, FIRE_COLOUR,
                  stepPath(columns, 1, 2, [&](std::uint32_t c) { return mean(sums(c).fireTics, sums(c).commands); }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + FIRE_TOP + 14, "end", LABEL_SIZE, "#333333", "fire");
    // One gametic of use marks its whole column, however long the interval; neighbouring marked
    // columns join into one rectangle.
    addColumnPath(svg, frame, "marks use" + p, top + USE_TOP, MARK_HEIGHT, USE_COLOUR,
                  runsPath(columns, [&](std::uint32_t c) { return sums(c).useTics > 0; }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + USE_TOP + 8, "end", 9, "#333333", "use");
    addColumnPath(svg, frame, "marks change" + p, top + CHANGE_TOP, MARK_HEIGHT, CHANGE_COLOUR,
                  runsPath(columns, [&](std::uint32_t c) { return sums(c).changeTics > 0; }));
    addText(svg, "band-label", PLOT_LEFT - 8, top + CHANGE_TOP + 8, "end", 9, "#333333", "weapon");
}

int drawLegendItem(std::string& svg, int x, int y, const char* colour, const char* text) {
    appendFormatted(svg, "<rect class=\"legend\" x=\"%d\" y=\"%d\" width=\"10\" height=\"10\" fill=\"%s\"/>\n", x,
                    y - 9, colour);
    addText(svg, "legend", x + 14, y, "start", LABEL_SIZE, "#000000", text);
    // The 22 pixels are the square of 10, a gap of 4 and 8 before the next item: "use" advances x
    // by 22 + 3 * 7 = 43. The length counts bytes, which equals characters only for ASCII texts.
    return x + 22 + static_cast<int>(LABEL_CHARACTER_WIDTH * static_cast<double>(std::char_traits<char>::length(text)));
}

int drawLaneLegend(std::string& svg, int x, int y) {
    // One entry a band, in the colour of its positive side; the paler negative shade has none. A
    // change to the order of BANDS must be made here too.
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
    };
    for (const auto& item : items) x = drawLegendItem(svg, x, y, item.colour, item.text);
    return x;
}

}  // namespace tikvor::plot
