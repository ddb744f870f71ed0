// -copy X Y <Z.lmp>: a new demo of the demo's header and gametics X to Y.
#pragma once
#include <cstdint>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Writes the header and gametics `from` to `to` of the demo, then
// END_MARKER, into a temporary demo for `outPath` (shown as `outName`,
// write/temporary_demo.h), which takes the place of `outPath` once whole, and
// prints "Done!". An output that is there but is no regular file (a device)
// is written directly. The caller has made sure that `from` is not above
// `to` and `to` is below demo.totalTics. Leaves demo.file open.
Outcome copyRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, const std::string& outPath,
                  const std::string& outName);

}  // namespace tikvor
