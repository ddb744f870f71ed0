/*
 * Fits the title of a picture into a width in pixels, as textWidth estimates it. titleLine cleans
 * its parts, measures those that must stand whole and shares the remaining room between the demo's
 * name and the engine. The name goes through shortenPath, which drops leading folders and falls
 * back on shortenText; the engine goes straight to shortenText. Cuts fall between whole UTF-8
 * characters, and nothing here is escaped.
 */
#include "picture/picture_title.h"

#include <algorithm>

#include "demo/format.h"
#include "picture/svg_text.h"
#include "picture/time_axis.h"

namespace tikvor {

namespace {

const std::string_view ELLIPSIS = "...";

bool isFolderEnd(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string shortenText(std::string_view text, double width, double size, bool keepEnd) {
    if (textWidth(text, size) <= width) return std::string(text);
    const std::vector<std::string_view> list = characters(text);
    // Negative when the ellipsis alone is too wide: no character is then taken and "..." is all
    // that comes back.
    double left = width - textWidth(ELLIPSIS, size);
    // Characters from the end and from the start in turn (only from the
    // start without `keepEnd`), while they fit.
    std::size_t head = 0, tail = 0;
    // At size 10 a digit takes 7 pixels and "..." 11.7: "0123456789" in 40 pixels leaves 28.3,
    // which takes 9, 0, 8 and 1 and gives "01...89".
    for (bool fromEnd = keepEnd; head + tail < list.size(); fromEnd = keepEnd && !fromEnd) {
        const std::string_view c = fromEnd ? list[list.size() - 1 - tail] : list[head];
        const double w = textWidth(c, size);
        // Stops at the first misfit instead of trying narrower characters, so that the kept ones
        // stay one unbroken start and end.
        if (w > left) break;
        left -= w;
        ++(fromEnd ? tail : head);
    }
    std::string out;
    for (std::size_t i = 0; i < head; ++i) out += list[i];
    out += ELLIPSIS;
    for (std::size_t i = list.size() - tail; i < list.size(); ++i) out += list[i];
    return out;
}

std::string shortenPath(std::string_view path, double width, double size) {
    if (textWidth(path, size) <= width) return std::string(path);
    // The folders left out from the first on: "..." and the path from the
    // first folder's end on whose rest fits.
    const std::vector<std::string_view> list = characters(path);
    const auto isFolderEndAt = [&](std::size_t i) { return list[i].size() == 1 && isFolderEnd(list[i][0]); };
    const double room = width - textWidth(ELLIPSIS, size);
    double rest = 0;
    std::size_t from = list.size(), lastFolderEnd = list.size();
    // The rest only grows, so the last `from` set is the earliest folder end that fits: "11/22/33"
    // at size 10 gives ".../22/33" in 48 pixels, ".../33" in 40. A separator at the very end has
    // no name after it and does not count.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (isFolderEndAt(i) && i + 1 < list.size() && lastFolderEnd == list.size()) lastFolderEnd = i;
        rest += textWidth(list[i], size);
        if (rest <= room && isFolderEndAt(i) && i + 1 < list.size()) from = i;
    }
    std::string out(ELLIPSIS);
    if (from < list.size()) {
        for (std::size_t i = from; i < list.size(); ++i) out += list[i];
        return out;
    }
    if (lastFolderEnd == list.size()) return shortenText(path, width, size, true);
    // Not even the file name fits: cut in the middle after ".../".
    out += list[lastFolderEnd];
    std::string name;
    for (std::size_t i = lastFolderEnd + 1; i < list.size(); ++i) name += list[i];
    return out + shortenText(name, width - textWidth(out, size), size, true);
}

std::string titleLine(const PictureTitle& title, const std::vector<std::uint16_t>& players, std::uint32_t totalTics,
                      double width, double size) {
    std::string demoName = cleanText(title.demoName), engine = cleanText(title.engine);
    std::string rest = std::string(TITLE_SEPARATOR) + cleanText(title.skill) + std::string(TITLE_SEPARATOR) +
                       cleanText(title.map) + std::string(TITLE_SEPARATOR);
    const char* between = "";
    for (const std::uint16_t player : players) {
        rest += between + colourName(player);
        between = ", ";
    }
    rest += std::string(TITLE_SEPARATOR) + preciseClockText(totalTics) + " (" + std::to_string(totalTics) +
            (totalTics == 1 ? " gametic)" : " gametics)");
    std::string version = std::string(TITLE_SEPARATOR) + cleanText(title.version);
    // `rest` opens with a separator of its own, so this one is needed only before an engine.
    if (!engine.empty()) version += TITLE_SEPARATOR;
    if (width > 0) {
        // What the name and the engine may take, shared: one that needs less
        // than half leaves the rest to the other.
        const double room = std::max(0.0, width - textWidth(version, size) - textWidth(rest, size));
        const double nameWidth = textWidth(demoName, size), engineWidth = textWidth(engine, size);
        if (nameWidth + engineWidth > room) {
            // With room 400, a name of 300 and an engine of 150, the engine stays whole and the
            // name gets 250. Both cannot be within half, as their sum exceeds the room.
            double forName = room / 2, forEngine = room / 2;
            if (nameWidth <= room / 2)
                forName = nameWidth, forEngine = room - nameWidth;
            else if (engineWidth <= room / 2)
                forName = room - engineWidth, forEngine = engineWidth;
            engine = shortenText(engine, forEngine, size, false);
            demoName = shortenPath(demoName, forName, size);
        }
    }
    return demoName + version + engine + rest;
}

}  // namespace tikvor
