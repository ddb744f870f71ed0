// The fast path of a scan, run while the demo is opened: opening steps
// through the tic stream of every layout but the classic one to find its end
// marker, and counting the whole blocks of gametics on the way spares the
// scan a second pass through the file. The scan then reads only what
// follows those blocks, with the same results and progress line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/lane_count.h"
#include "analysis/scan.h"
#include "demo/layout.h"
#include "demo/tic_stream.h"

namespace tikvor {

class Timeline;
class CommandsHash;

class ScanAhead final : public StreamWatcher {
public:
    // With `timeline`, begins it for the demo and counts the blocks into its
    // intervals too; when they are no whole blocks, counts nothing and
    // leaves the whole demo to the scan. With `hash`, adds the blocks
    // counted to it.
    explicit ScanAhead(VectorWidth width = widestVectors(), Timeline* timeline = nullptr,
                       CommandsHash* hash = nullptr);

    void begin(const OpenDemo& demo) override;
    // Counts the whole blocks of `count` bytes up to the first block in which
    // a command starts with END_MARKER.
    std::size_t take(const std::uint8_t* bytes, std::size_t count) override;
    bool taking() const override { return counting_; }

    // What was counted: `blocks` whole blocks from the first command on.
    std::uint64_t blocks() const { return blocks_; }
    const LaneTallies& lanes() const { return lanes_; }
    const ScanResult& result() const { return result_; }  // all but the lanes' tallies
    VectorWidth width() const { return width_; }

private:
    VectorWidth width_;
    Timeline* timeline_;
    CommandsHash* hash_;
    bool counting_ = false;  // fixed-length commands, at least one player, no marker met
    DemoLayout layout_;
    std::uint32_t playerCount_ = 0;
    std::uint64_t blocks_ = 0;
    LaneTallies lanes_;
    ScanResult result_;
    std::vector<std::uint8_t> scratch_;  // decoded commands
};

}  // namespace tikvor
