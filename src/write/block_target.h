// A file written in blocks: the one writer of every new demo. Small writes
// wait until a block's worth has come, so that a pass that keeps many short
// stretches makes few system calls; the first failure is kept for the
// message, and an interruption (write/interruption.h) stops a write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "write/file_replace.h"

namespace tikvor {

struct BlockTarget {
    std::FILE* file = nullptr;
    std::string name;  // the file's name in messages
    FileError error;
    std::uint64_t written = 0;  // bytes written so far, those pending included
    std::uint64_t delivered = 0;  // bytes that have reached the file (none pending), in order from its start
    std::vector<std::uint8_t> pending;
};

constexpr std::size_t WRITE_BUFFER_SIZE = READ_BUFFER_SIZE;

// Writes `count` bytes, or keeps them pending; false, with the error kept,
// when a write fails or an interruption has come (EINTR).
bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count);

// Writes what is pending. Every step that writes past writeBlock (the
// kernel copy, a write at another offset) and the flush and close do so
// first.
bool drainBlockTarget(BlockTarget& target);

// Writes the target's file through to the disk (flushFile) before it is
// renamed; a failure becomes the target's error unless one came first.
bool flushBlockTarget(BlockTarget& target);

// Closes the target's stream and sets `file` to nullptr. A failed close (a
// write it made failing) becomes the target's error unless one came first.
// Returns whether the close succeeded.
bool closeBlockTarget(BlockTarget& target);

}  // namespace tikvor
