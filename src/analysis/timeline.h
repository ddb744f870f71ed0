// A demo's inputs over time, for its picture: the gametics cut into at most
// MAX_COLUMNS intervals of a whole number of gametics each, and for each
// interval what the scan counts there, position by position, with the
// pauses, saves and damage it meets. The scan fills it in its one pass (the
// opening's watcher included) from the bytes it counts: whole blocks through
// their lanes (analysis/lane_count.h), the rest command by command.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/lane_count.h"
#include "demo/format.h"
#include "demo/open_demo.h"

namespace tikvor {

constexpr std::uint32_t MAX_COLUMNS = 1600;

// An interval of at least this many blocks' gametics is made a whole number
// of blocks (at most 1/16 more gametics), so that the opening's watcher,
// which counts whole blocks from the first gametic, can count it. Shorter
// ones, in demos of a few MiB at most, are left to the scan's own reading.
constexpr std::uint32_t ALIGNED_FROM_BLOCKS = 16;

// One position's commands in one interval.
struct ColumnSums {
    std::uint32_t commands = 0;
    // The sums of the moves' byteMagnitude, each direction apart.
    std::uint32_t forward = 0, backward = 0;
    std::uint32_t strafeRight = 0, strafeLeft = 0;
    std::uint32_t turnRight = 0, turnLeft = 0;
    // Commands counted as the statistics count them.
    std::uint32_t fireTics = 0, useTics = 0, changeTics = 0;

    void add(const ColumnSums& other);
    bool operator==(const ColumnSums&) const = default;
};

// Where a damage message of the scan begins, and its first line.
struct DamageMark {
    std::uint32_t gametic = 0;
    std::string text;

    bool operator==(const DamageMark&) const = default;
};

// The gametics a timeline of `demo` is begun for before its tic stream is
// read, while opening counts it: a classic demo's own; for the other layouts
// the most the file can hold, every command of the shortest length and no
// footer. The scan then cuts it for the demo's own (Timeline::cutFor).
std::uint32_t timelineGametics(const OpenDemo& demo);

class Timeline {
public:
    // Cuts `gametics` gametics of `playerCount` players (at least 1) into
    // intervals: the fewest gametics each that make at most MAX_COLUMNS;
    // anything counted before is dropped.
    void begin(std::uint32_t gametics, std::uint32_t playerCount);
    // The same with intervals of `interval` gametics (at least 1) each, as
    // many as `gametics` take: for the timelines of two demos on one axis.
    void begin(std::uint32_t gametics, std::uint32_t playerCount, std::uint32_t interval);
    bool begun() const { return interval_ > 0; }
    // Cuts the columns for the demo's own `gametics`, once its end marker is
    // known: keeps what was counted when the timeline was begun (for the
    // most gametics the file could hold) with the intervals these gametics
    // get, and returns true; otherwise begins again for them, and what was
    // counted must be counted again.
    bool cutFor(std::uint32_t gametics, std::uint32_t playerCount);

    std::uint32_t interval() const { return interval_; }
    // The intervals; once finished, those that hold the demo's gametics.
    std::uint32_t columns() const { return columns_; }
    std::uint32_t playerCount() const { return playerCount_; }
    // Whether every interval is a whole number of blocks of gametics.
    bool blockAligned() const { return aligned_; }
    // The gametics from `gametic` to the end of its interval.
    std::uint32_t gameticsToBoundary(std::uint32_t gametic) const { return interval_ - gametic % interval_; }

    // The lanes that whole blocks from `gametic` on, up to the end of its
    // interval, are counted into; those of the interval before are added to
    // its column first.
    IntervalLanes& lanesAt(std::uint32_t gametic);
    // One command counted on its own, at `position` of gametic `gametic`;
    // a gametic's commands come together, the gametics in order.
    void addCommand(std::uint16_t position, const TicCommand& command, std::uint32_t gametic);
    void noteDamage(std::uint32_t gametic, std::string text);
    // Adds the last lanes, and keeps the columns of the demo's `totalTics`
    // gametics: what was counted beyond them (a gametic cut short) goes to
    // the last, and damage noted beyond them stands at their end.
    void finish(std::uint32_t totalTics);

    const ColumnSums& sums(std::uint32_t column, std::uint32_t position) const {
        return sums_[column * playerCount_ + position];
    }
    const SpecialMarks& marks(std::uint32_t column) const { return marks_[column]; }
    const std::vector<DamageMark>& damage() const { return damage_; }

    // The same intervals holding the same counts.
    bool operator==(const Timeline& other) const;

private:
    std::uint32_t columnOf(std::uint32_t gametic) const;
    void addLanes();

    std::uint32_t interval_ = 0, columns_ = 0, playerCount_ = 0;
    bool aligned_ = false;
    std::vector<ColumnSums> sums_;  // by column, then position
    std::vector<SpecialMarks> marks_;
    std::vector<DamageMark> damage_;
    IntervalLanes lanes_;
    std::uint32_t lanesColumn_ = UINT32_MAX;  // the column lanes_ holds; none
    std::int64_t lastPauseGametic_ = -1;      // of the commands counted on their own
};

}  // namespace tikvor
