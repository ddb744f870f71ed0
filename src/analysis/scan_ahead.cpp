#include "analysis/scan_ahead.h"

#include <algorithm>
#include <cstring>

#include "demo/open_demo.h"

namespace tikvor {

ScanAhead::ScanAhead(VectorWidth width) : width_(width) {}

void ScanAhead::begin(const OpenDemo& demo) {
    layout_ = demo.layout;
    playerCount_ = demo.playerCount;
    counting_ = width_ != VectorWidth::None && fixedCommands(layout_) && playerCount_ > 0;
    if (counting_ && layout_.commandSize != TIC_COMMAND_SIZE) scratch_.resize(MAX_CHUNK_BLOCKS * BLOCK_BYTES);
}

void ScanAhead::take(const std::uint8_t* commands, std::size_t bytes) {
    if (!counting_) return;
    const std::size_t blockSize = BLOCK_COMMANDS * layout_.commandSize;
    if (carried_ > 0) {
        const std::size_t more = std::min(blockSize - carried_, bytes);
        std::memcpy(carry_ + carried_, commands, more);
        carried_ += more;
        commands += more;
        bytes -= more;
        if (carried_ < blockSize) return;
        countWhole(carry_, 1);
        carried_ = 0;
    }
    const std::size_t whole = bytes / blockSize;
    countWhole(commands, whole);
    carried_ = bytes - whole * blockSize;
    std::memcpy(carry_, commands + whole * blockSize, carried_);
}

void ScanAhead::countWhole(const std::uint8_t* commands, std::size_t blocks) {
    const std::size_t blockSize = BLOCK_COMMANDS * layout_.commandSize;
    const auto gameticsPerBlock = static_cast<std::uint32_t>(BLOCK_COMMANDS / playerCount_);
    while (blocks > 0 && counting_) {
        const std::size_t chunk = std::min(blocks, MAX_CHUNK_BLOCKS);
        const std::size_t counted =
            countStoredBlocks(layout_, width_, commands, chunk, scratch_.data(), playerCount_,
                              static_cast<std::uint32_t>(blocks_ * gameticsPerBlock), lanes_, result_);
        blocks_ += counted;
        // A run holds no end marker; should a block hold one, the scan meets
        // it command by command.
        counting_ = counted == chunk;
        commands += chunk * blockSize;
        blocks -= chunk;
    }
}

}  // namespace tikvor
