#include "edit/cut_range.h"

#include "edit/byte_copy.h"
#include "edit/demo_rewrite.h"

namespace tikvor {

Outcome cutRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, std::int16_t newView) {
    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    TemporaryDemo temporary;
    if (Outcome created = startDemoRewrite(demo, source, newView, temporary); created.refused) return created;

    // Gametics 0 to from - 1 as they stand, then everything from gametic
    // to + 1 up to the demo's end marker.
    const DemoLayout& layout = demo.layout;
    CopyStatus status = copyGametics(source, &temporary.target, layout, demo.playerCount, from);
    if (status == CopyStatus::Done)
        status = copyGametics(source, nullptr, layout, demo.playerCount, std::uint64_t{to} - from + 1);
    if (status == CopyStatus::Done) status = copyCommandsUpTo(source, temporary.target, layout, demo.markerOffset);
    if (status == CopyStatus::Done) status = finishDemo(source, temporary.target, demo, demo.totalTics - (to - from + 1));
    if (status != CopyStatus::Done) return abandonCopy(temporary, status, source);
    return finishDemoRewrite(temporary, demo, newView);
}

}  // namespace tikvor
