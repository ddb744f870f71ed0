// Commands of a fixed length turned, many at a time, into the 4-byte form
// the scan counts: forward, side, turn byte, buttons, as decodeCommand reads
// each one. Commands that are 4 bytes long already have that form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/layout.h"
#include "demo/processor.h"

namespace tikvor {

// Writes `count` commands of the layout (fixed-length ones) from `data` to
// `out`, TIC_COMMAND_SIZE bytes each. With 32-byte vectors (a width the
// processor runs), 8 commands at a time, or 16 with `permutes` (only where
// bytePermutes() is true); else one by one.
void decodeCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t count, std::uint8_t* out,
                    VectorWidth width, bool permutes = bytePermutes());

}  // namespace tikvor
