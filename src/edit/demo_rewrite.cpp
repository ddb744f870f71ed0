#include "edit/demo_rewrite.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "write/edit_refusal.h"
#include "edit/view_change.h"

namespace tikvor {

Outcome startDemoRewrite(const OpenDemo& demo, BlockReader& source, std::int16_t newView,
                         TemporaryDemo& temporary) {
    if (FileError denied = checkWritable(demo.path); denied.failed()) return demoNotWritable(demo.name, denied);
    if (Outcome created = createTemporaryDemo(temporary, demo.path, demo.name, permissionBits(demo.file), EDITED_LMP);
        created.refused)
        return created;
    if (CopyStatus status = copyHeader(source, temporary.target, demo.layout, newView); status != CopyStatus::Done)
        return abandonCopy(temporary, status, source);
    return proceed();
}

Outcome finishDemoRewrite(TemporaryDemo& temporary, OpenDemo& demo, std::int16_t newView) {
    // Everything is read: the demo is closed before the rename, which
    // Windows makes only over a file no stream holds open.
    closeDemo(demo);
    if (Outcome committed = commitTemporaryDemo(temporary); committed.refused) return committed;
    std::printf("Done!\n");
    printViewChange(newView);
    return proceed();
}

}  // namespace tikvor
