#include "analysis/timeline.h"

#include <algorithm>

#include "analysis/scan.h"

namespace tikvor {

namespace {

std::uint32_t ceilDivide(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

// A move of byte v into the sums of its two directions: 1 to 127 positive,
// bit 0x80 negative (128 of size 0).
void addMove(std::uint8_t v, std::uint32_t& positive, std::uint32_t& negative) {
    if ((v & 0x80) == 0)
        positive += v;
    else
        negative += byteMagnitude(v);
}

std::uint32_t blockGametics(std::uint32_t playerCount) {
    return static_cast<std::uint32_t>(BLOCK_COMMANDS / std::max<std::uint32_t>(playerCount, 1));
}

// The interval that `gametics` gametics of `playerCount` players are cut into.
std::uint32_t intervalFor(std::uint32_t gametics, std::uint32_t playerCount) {
    const std::uint32_t interval = std::max<std::uint32_t>(1, ceilDivide(gametics, MAX_COLUMNS));
    const std::uint32_t block = blockGametics(playerCount);
    return interval >= ALIGNED_FROM_BLOCKS * block ? ceilDivide(interval, block) * block : interval;
}

}  // namespace

void ColumnSums::add(const ColumnSums& other) {
    commands += other.commands;
    forward += other.forward;
    backward += other.backward;
    strafeRight += other.strafeRight;
    strafeLeft += other.strafeLeft;
    turnRight += other.turnRight;
    turnLeft += other.turnLeft;
    fireTics += other.fireTics;
    useTics += other.useTics;
    changeTics += other.changeTics;
}

std::uint32_t timelineGametics(const OpenDemo& demo) {
    if (demo.playerCount == 0) return 0;
    if (demo.layout.classic) return demo.totalTics;
    const std::uint64_t shortest = demo.layout.commandSize + (fixedCommands(demo.layout) ? 0 : 1);
    const std::uint64_t bytes = demo.fileSize > demo.layout.headerSize ? demo.fileSize - demo.layout.headerSize : 0;
    return static_cast<std::uint32_t>(bytes / (shortest * demo.playerCount));
}

void Timeline::begin(std::uint32_t gametics, std::uint32_t playerCount) {
    begin(gametics, playerCount, intervalFor(gametics, std::max<std::uint32_t>(playerCount, 1)));
}

void Timeline::begin(std::uint32_t gametics, std::uint32_t playerCount, std::uint32_t interval) {
    playerCount_ = std::max<std::uint32_t>(playerCount, 1);
    interval_ = std::max<std::uint32_t>(interval, 1);
    aligned_ = interval_ % blockGametics(playerCount_) == 0;
    columns_ = ceilDivide(gametics, interval_);
    sums_.assign(std::size_t{columns_} * playerCount_, ColumnSums{});
    marks_.assign(columns_, SpecialMarks{});
    damage_.clear();
    lanes_ = IntervalLanes{};
    lanesColumn_ = UINT32_MAX;
    lastPauseGametic_ = -1;
}

bool Timeline::cutFor(std::uint32_t gametics, std::uint32_t playerCount) {
    if (begun() && playerCount_ == std::max<std::uint32_t>(playerCount, 1) &&
        interval_ == intervalFor(gametics, playerCount))
        return true;
    begin(gametics, playerCount);
    return false;
}

std::uint32_t Timeline::columnOf(std::uint32_t gametic) const {
    return std::min(gametic / interval_, columns_ - 1);
}

IntervalLanes& Timeline::lanesAt(std::uint32_t gametic) {
    const std::uint32_t column = columns_ > 0 ? columnOf(gametic) : UINT32_MAX;
    if (column != lanesColumn_) {
        addLanes();
        lanesColumn_ = column;
    }
    return lanes_;
}

// The lanes into the column they were counted for (a demo without columns
// has none to take them), then emptied.
void Timeline::addLanes() {
    if (lanesColumn_ < columns_) {
        ColumnSums* sums = &sums_[std::size_t{lanesColumn_} * playerCount_];
        for (std::size_t w = 0; w < BLOCK_COMMANDS; ++w) {
            ColumnSums& s = sums[w % playerCount_];
            const std::size_t j = w * TIC_COMMAND_SIZE;
            s.commands += lanes_.blocks;
            s.forward += lanes_.positive[j];
            s.backward += lanes_.negative[j];
            s.strafeRight += lanes_.positive[j + 1];
            s.strafeLeft += lanes_.negative[j + 1];
            s.turnRight += lanes_.positive[j + 2];
            s.turnLeft += lanes_.negative[j + 2];
            s.fireTics += lanes_.fire[w];
            s.useTics += lanes_.use[w];
            s.changeTics += lanes_.change[w];
        }
        marks_[lanesColumn_].add(lanes_.marks);
    }
    lanes_ = IntervalLanes{};
    lanesColumn_ = UINT32_MAX;
}

void Timeline::addCommand(std::uint16_t position, const TicCommand& command, std::uint32_t gametic) {
    if (columns_ == 0) return;
    const std::uint32_t column = columnOf(gametic);
    ColumnSums& s = sums_[std::size_t{column} * playerCount_ + position];
    ++s.commands;
    addMove(command.forward, s.forward, s.backward);
    addMove(command.side, s.strafeRight, s.strafeLeft);
    addMove(command.turn, s.turnRight, s.turnLeft);
    const std::uint8_t counted = countedButtons(command.buttons);
    if ((counted & BTN_FIRE) != 0) ++s.fireTics;
    if ((counted & BTN_USE) != 0) ++s.useTics;
    if ((counted & BTN_CHANGE) != 0) ++s.changeTics;
    if (countsAsPause(command.buttons) && lastPauseGametic_ != gametic) {
        marks_[column].notePause(gametic);
        lastPauseGametic_ = gametic;
    }
    if (countsAsSave(command.buttons)) marks_[column].noteSave(gametic, saveSlot(command.buttons));
}

void Timeline::noteDamage(std::uint32_t gametic, std::string text) { damage_.push_back({gametic, std::move(text)}); }

void Timeline::finish(std::uint32_t totalTics) {
    addLanes();
    const std::uint32_t kept = ceilDivide(totalTics, interval_);
    if (kept > columns_) {
        sums_.resize(std::size_t{kept} * playerCount_);
        marks_.resize(kept);
    }
    for (std::uint32_t c = kept; c < columns_ && kept > 0; ++c) {
        for (std::uint32_t p = 0; p < playerCount_; ++p)
            sums_[std::size_t{kept - 1} * playerCount_ + p].add(sums_[std::size_t{c} * playerCount_ + p]);
        marks_[kept - 1].add(marks_[c]);
    }
    columns_ = kept;
    sums_.resize(std::size_t{kept} * playerCount_);
    marks_.resize(kept);
    for (DamageMark& damage : damage_) damage.gametic = std::min(damage.gametic, totalTics);
}

bool Timeline::operator==(const Timeline& other) const {
    return interval_ == other.interval_ && columns_ == other.columns_ && playerCount_ == other.playerCount_ &&
           sums_ == other.sums_ && marks_ == other.marks_ && damage_ == other.damage_;
}

}  // namespace tikvor
