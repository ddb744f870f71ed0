// The plot that the pictures are drawn on, as SVG elements: its frame of
// columns along the time axis, the axis itself, the lanes of one player's
// inputs from a timeline (analysis/timeline.h), and the paths, lines and
// labels they are made of. The picture of a demo (picture/timeline_picture.h)
// and that of two demos side by side (picture/diff_picture.h) are drawn
// with them, on the same axis and lanes.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "analysis/timeline.h"
#include "demo/format.h"
#include "picture/svg_text.h"

namespace tikvor {


// Where things stand, in pixels. The plot: the gametics over PLOT_WIDTH
// from PLOT_LEFT, gametic g at PLOT_LEFT + g * PLOT_WIDTH / span, the
// intervals side by side from there (the last one cut at the plot's end).
constexpr int PICTURE_WIDTH = 1760;
constexpr int PLOT_LEFT = 120;
constexpr int PLOT_WIDTH = 1600;
constexpr int PLOT_RIGHT = PLOT_LEFT + PLOT_WIDTH;
constexpr int AXIS_Y = 98;
constexpr int PANELS_TOP = 104;
// The lanes of one player from a timeline, from the top of their panel:
// the name line, the bands and the marks; the legend below the panels.
constexpr int PANEL_HEIGHT = 362;  // one a player
constexpr int LEGEND_HEIGHT = 44;
constexpr int TITLE_X = 12, TITLE_Y = 26, TITLE_SIZE = 16;
// The labels of the ticks, above the axis.
constexpr int TICK_LABEL_Y = 92;
constexpr int LABEL_SIZE = 11;
// Roughly the width of a character of the labels, to keep them apart.
constexpr double LABEL_CHARACTER_WIDTH = 7;

}  // namespace tikvor

namespace tikvor::plot {

extern const char* const PLAYER_COLOURS[MAX_PLAYERS];
extern const char* const BEYOND_COLOUR;
extern const char* const FIRE_COLOUR;
extern const char* const USE_COLOUR;
extern const char* const CHANGE_COLOUR;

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

extern const Band BANDS[3];

// The plot's geometry: the columns of a timeline over the gametics it spans.
struct Frame {
    std::uint32_t columns = 0;
    double columnWidth = 0;  // pixels
    double span = 1;         // the gametics the plot spans
    bool cut = false;        // the last column reaches past the plot's end
    int bottom = 0;          // of the last panel

    double x(double gametic) const { return PLOT_LEFT + gametic * PLOT_WIDTH / span; }
};

// The frame of `columns` columns of `interval` gametics over `span` gametics
// (at least 1), down to `bottom`.
Frame plotFrame(std::uint32_t columns, std::uint32_t interval, std::uint32_t span, int bottom);

// What draws the columns is cut at the plot's end: the clip path that the
// document defines when the frame is cut.
inline constexpr const char* PLOT_CLIP = "plot";

// The document's start, up to its title line: the XML declaration, the svg
// element of the picture's width and `height`, `title` and `desc` (both
// escaped), a white ground, the clip path of a cut frame, and `line`
// (escaped) drawn as the title.
void openDocument(std::string& svg, int height, const Frame& frame, const std::string& title,
                  const std::string& desc, const std::string& line);

inline std::string number(double value) { return svgNumber(value); }

// The mean of a sum over a column's commands.
inline double mean(std::uint32_t sum, std::uint32_t commands) {
    return commands == 0 ? 0.0 : double(sum) / commands;
}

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
void addRectangle(std::string& d, const std::string& from, const std::string& width);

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
void addPath(std::string& svg, const std::string& attributes, const std::string& d);

// A path in column units from the plot's left at `y`, `height` pixels a
// unit (upwards when negative).
void addColumnPath(std::string& svg, const Frame& frame, const std::string& cls, double y, double height,
                   const char* fill, const std::string& d);

// A label: `anchor` start, middle or end; `text` escaped.
void addText(std::string& svg, const std::string& cls, double x, double y, const char* anchor, int size,
             const char* fill, const std::string& text);

void addLine(std::string& svg, const std::string& cls, double x1, double y1, double x2, double y2,
             const char* stroke, double width, const char* dash = nullptr);

// The anchor that keeps a label at `x` inside the plot.
const char* anchorAt(double x);

// The axis at AXIS_Y with its ticks and their labels, and the grid lines
// from it down to the frame's bottom.
void drawAxis(std::string& svg, const Frame& frame);

// The grounds of the bands of lanes whose panel starts at `top`, under the grid.
void drawLaneGrounds(std::string& svg, int top);

// The lanes of the commands at `position` of `timeline` (its columns on
// `frame`'s), in the panel from `top`: `label` (escaped) in `colour` on the
// name line, the movement bands with their limits and scales, fire, use and
// weapon change. Every path's class ends in `suffix` (" p0").
void drawLanes(std::string& svg, const Frame& frame, const Timeline& timeline, std::uint32_t position, int top,
               const std::string& label, const char* colour, const std::string& suffix);

// The legend's items of the lanes, from `x` on the line at `y`; returns
// where the next item may start.
int drawLaneLegend(std::string& svg, int x, int y);

// One item of the legend: a square of `colour` and `text`; returns where
// the next one may start.
int drawLegendItem(std::string& svg, int x, int y, const char* colour, const char* text);

}  // namespace tikvor::plot
