// The one reader of a demo's bytes: a stream read a large block at a time,
// never a byte per call. The scan, the opening of a demo and the edits all
// read through it. A refill keeps the bytes not yet used at the front of the
// buffer, so a gametic (at most MAX_GAMETIC_SIZE bytes) never straddles one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "demo/format.h"
#include "demo/layout.h"

namespace tikvor {

// What one read asks for. Every pass over a tic stream (the scan, the
// opening's search for the end marker, the edits' copies) measured faster
// here with 256 KiB reads than with 64 KiB, 128 KiB, 512 KiB or 1 MiB.
constexpr std::size_t READ_BUFFER_SIZE = std::size_t{256} * 1024;

struct BlockReader {
    std::FILE* file = nullptr;  // the caller opens and closes it
    std::string name;           // for messages
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t readSize = READ_BUFFER_SIZE;  // what one read asks for
    std::size_t next = 0;        // the first byte not yet used
    std::size_t filled = 0;      // bytes of buffer that hold file data
    std::uint64_t position = 0;  // file offset of buffer[next]
    bool atEnd = false;          // a read found the end of the file
    bool pastEnd = false;        // a byte was asked for beyond it
    int error = 0;               // errno of a failed read or seek; 0: none
};

// A reader of `file` from byte `offset`, `readSize` bytes a read.
BlockReader makeBlockReader(std::FILE* file, const std::string& name, std::uint64_t offset,
                            std::size_t readSize = READ_BUFFER_SIZE);

// Moves the reader to byte `offset` of its file; false when the seek fails.
bool seekReader(BlockReader& reader, std::uint64_t offset);

// Reads on until at least `want` bytes (at most MAX_GAMETIC_SIZE more than a
// block) are buffered or the file has ended; returns how many are buffered.
std::size_t fillReader(BlockReader& reader, std::size_t want = 1);

inline std::size_t bufferedBytes(const BlockReader& reader) { return reader.filled - reader.next; }
inline const std::uint8_t* readerData(const BlockReader& reader) { return reader.buffer.get() + reader.next; }
inline std::uint8_t* readerData(BlockReader& reader) { return reader.buffer.get() + reader.next; }
inline void skipBytes(BlockReader& reader, std::size_t count) {
    reader.next += count;
    reader.position += count;
}

// One byte; a byte missing at the end of the file (or after a failed read)
// reads as 0xFF and sets pastEnd (or leaves error set).
inline std::uint8_t readByte(BlockReader& reader) {
    if (reader.next == reader.filled && fillReader(reader) == 0) {
        reader.pastEnd = reader.error == 0;
        return 0xFF;
    }
    ++reader.position;
    return reader.buffer[reader.next++];
}

enum class NextCommand { Command, EndMarker };

// Reads one command of the layout. When its first byte is END_MARKER, reads
// no further and returns EndMarker. Bytes missing at the end of the file read
// as 0xFF; every read of the command is made even when the file has ended.
NextCommand readTicCommand(BlockReader& reader, const DemoLayout& layout, TicCommand& command);

// Reads `count` bytes at `offset` of `file` into `bytes`; false when the
// file ends first or the read fails.
bool readAt(std::FILE* file, std::uint64_t offset, std::uint8_t* bytes, std::size_t count);

}  // namespace tikvor
