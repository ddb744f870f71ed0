// What follows a demo's end marker: nothing, a block of lumps (PWAD) naming
// the engine and its command line, two lines of text saying the same, or
// bytes the tool does not recognise. Only ever reported, and kept by the edits
// byte for byte.
#pragma once
#include <cstdint>
#include <string>

#include "demo/block_reader.h"

namespace tikvor {

enum class FooterKind { None, Block, Text, Unrecognised };

struct Footer {
    std::uint64_t start = 0;  // file offset of the first byte after the end marker
    std::uint64_t size = 0;   // to the end of the file
    FooterKind kind = FooterKind::None;
    // Cleaned for the terminal: trailing white space and zero bytes removed,
    // bytes outside printable ASCII as '?', cut after FOOTER_TEXT_LIMIT
    // characters with "..." after them. Empty when not found or empty.
    std::string recordedWith;
    std::string commandLine;
};

constexpr std::size_t FOOTER_TEXT_LIMIT = 200;

// Reads and recognises the `size` bytes at `start` of `source`, in fixed
// memory whatever their length. A read that fails makes the footer
// unrecognised.
Footer describeFooter(ReadSource source, std::uint64_t start, std::uint64_t size);

}  // namespace tikvor
