#include "edit/cut_range.h"

#include "edit/byte_copy.h"

namespace tikvor {

Outcome cutRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, std::int16_t newView) {
    BlockSource source = makeBlockSource(demo.file, demo.name);
    TemporaryDemo temporary;
    if (Outcome created = createTemporaryDemo(demo, source, newView, temporary); created.refused) return created;

    // Gametics 0 to from - 1 as they stand, then everything from gametic
    // to + 1 up to the end marker.
    const std::uint64_t gameticSize = std::uint64_t{demo.playerCount} * TIC_COMMAND_SIZE;
    CopyStatus status = copyBytes(source, temporary.target, std::uint64_t{from} * gameticSize);
    if (status == CopyStatus::Done && !seekSource(source, HEADER_SIZE + (std::uint64_t{to} + 1) * gameticSize))
        status = CopyStatus::ReadFailed;
    std::uint64_t length = 0;
    if (status == CopyStatus::Done) status = copyCommandsToEnd(source, &temporary.target, length);
    if (status != CopyStatus::Done) return abandonTemporaryDemo(temporary, status, source);
    return replaceDemoWithTemporary(temporary, source, demo);
}

}  // namespace tikvor
