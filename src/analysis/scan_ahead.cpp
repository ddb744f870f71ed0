#include "analysis/scan_ahead.h"

#include <algorithm>

#include "analysis/timeline.h"
#include "demo/commands_hash.h"
#include "demo/open_demo.h"

namespace tikvor {

ScanAhead::ScanAhead(VectorWidth width, Timeline* timeline, CommandsHash* hash)
    : width_(width), timeline_(timeline), hash_(hash) {}

void ScanAhead::begin(const OpenDemo& demo) {
    layout_ = demo.layout;
    playerCount_ = demo.playerCount;
    counting_ = width_ != VectorWidth::None && fixedCommands(layout_) && playerCount_ > 0;
    if (counting_ && timeline_ != nullptr) {
        if (!timeline_->begun()) timeline_->begin(timelineGametics(demo), playerCount_);
        counting_ = timeline_->blockAligned();
    }
    if (counting_ && layout_.commandSize != TIC_COMMAND_SIZE) scratch_.resize(MAX_CHUNK_BLOCKS * BLOCK_BYTES);
}

std::size_t ScanAhead::take(const std::uint8_t* bytes, std::size_t count) {
    if (!counting_) return 0;
    const std::size_t blockSize = BLOCK_COMMANDS * layout_.commandSize;
    const auto gameticsPerBlock = static_cast<std::uint32_t>(BLOCK_COMMANDS / playerCount_);
    std::size_t taken = 0;
    for (std::size_t blocks = count / blockSize; blocks > 0 && counting_;) {
        std::size_t chunk = std::min(blocks, MAX_CHUNK_BLOCKS);
        const auto gametic = static_cast<std::uint32_t>(blocks_ * gameticsPerBlock);
        IntervalLanes* interval = nullptr;
        if (timeline_ != nullptr) {  // a chunk within one interval, which is whole blocks
            chunk = std::min<std::size_t>(chunk, timeline_->gameticsToBoundary(gametic) / gameticsPerBlock);
            interval = &timeline_->lanesAt(gametic);
        }
        const std::size_t counted = countStoredBlocks(layout_, width_, bytes + taken, chunk, scratch_.data(),
                                                      playerCount_, gametic, lanes_, result_, interval);
        if (hash_ != nullptr)
            hash_->add(layout_, bytes + taken, counted * blockSize, counted * BLOCK_COMMANDS,
                       scratch_.empty() ? nullptr : scratch_.data());
        blocks_ += counted;
        taken += counted * blockSize;
        blocks -= chunk;
        counting_ = counted == chunk;  // else the next block holds the end marker
    }
    return taken;
}

}  // namespace tikvor
