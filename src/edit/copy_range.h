// -copy X Y <Z.lmp>: a new demo of the demo's header and gametics X to Y.
#pragma once
#include <cstdint>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// Writes the header and gametics `from` to `to` of the demo to `outPath`
// (shown as `outName`), then END_MARKER, and prints "Done!". The caller has
// made sure that `to` is below demo.totalTics. Leaves demo.file open.
Outcome copyRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, const std::string& outPath,
                  const std::string& outName);

}  // namespace tikvor
