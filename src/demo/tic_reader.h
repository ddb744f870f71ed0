// Reads a demo's commands in file order through a large buffer of its own,
// never seeking; the byte rules are those of reading one byte at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "demo/format.h"

namespace tikvor {

constexpr std::size_t READ_BUFFER_SIZE = std::size_t{64} * 1024;

struct TicReader {
    std::FILE* file = nullptr;  // the caller opens, positions and closes it
    bool pastEnd = false;       // a read has found the end of the file
    bool failed = false;        // a read failed before the end of the file
    std::uint64_t position = 0;  // file offset of the next byte handed out
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t next = 0;    // index of the next byte in buffer
    std::size_t filled = 0;  // bytes of buffer that hold file data
};

// A reader of `file`, which stands at byte offset `position`.
TicReader makeTicReader(std::FILE* file, std::uint64_t position);

// Loads the next block when the buffer is used up. Returns false, with
// pastEnd or failed set, when no byte could be read.
bool refillTicReader(TicReader& reader);

// Bytes read but not yet handed out; consuming them is the caller's business
// (advance `next` and `position` together, or call skipBytes).
inline std::size_t bufferedBytes(const TicReader& reader) { return reader.filled - reader.next; }
inline const std::uint8_t* bufferedData(const TicReader& reader) { return reader.buffer.get() + reader.next; }
inline void skipBytes(TicReader& reader, std::size_t count) {
    reader.next += count;
    reader.position += count;
}

// One byte; a byte missing at the end of the file (or after a failed read)
// reads as 0xFF and sets pastEnd (or failed).
inline std::uint8_t readByte(TicReader& reader) {
    if (reader.next == reader.filled && !refillTicReader(reader)) return 0xFF;
    ++reader.position;
    return reader.buffer[reader.next++];
}

enum class NextCommand { Command, EndMarker };

// Reads one command. When its first byte is END_MARKER, reads no further and
// returns EndMarker. Bytes missing at the end of the file read as 0xFF; all
// four reads are made even when the file has ended.
NextCommand readTicCommand(TicReader& reader, TicCommand& command);

}  // namespace tikvor
