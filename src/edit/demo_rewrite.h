// The start and the end of an edit that replaces the demo (a cut, a pause
// removal, an append): its new demo is a TemporaryDemo beside it, begun with
// the demo's header and put in the demo's place once whole.
#pragma once
#include <cstdint>

#include "demo/block_reader.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "write/temporary_demo.h"

namespace tikvor {

// Checks that the demo may be written, creates the temporary demo beside it
// with the demo's permission bits and copies the header into it with the
// view byte of `newView`. Leaves `source` at the first command. On refusal
// nothing is left. The run holds the demo's lock.
Outcome startDemoRewrite(const OpenDemo& demo, BlockReader& source, std::int16_t newView,
                         TemporaryDemo& temporary);

// Closes the demo, puts the temporary demo in its place (commitTemporaryDemo)
// and prints "Done!" and the view line of `newView`.
Outcome finishDemoRewrite(TemporaryDemo& temporary, OpenDemo& demo, std::int16_t newView);

}  // namespace tikvor
