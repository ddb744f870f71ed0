// The one reader of a demo's bytes: a stream read a large block at a time,
// never a byte per call. The scan, the opening of a demo and the edits all
// read through it. A refill keeps the bytes not yet used at the front of the
// buffer (within its first page), so a gametic (at most MAX_GAMETIC_SIZE
// bytes) never straddles one. Every read lands where the buffer's offset
// within a page equals the file offset's, and ends at a page boundary of the
// file: some processors' kernel copy from the page cache runs up to four
// times slower when the two differ.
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

// The page whose offsets the buffer and the file agree on.
constexpr std::size_t FILE_PAGE_SIZE = 4096;

// Room for a read at any offset within a page and the bytes of a gametic
// kept from the one before.
constexpr std::size_t READ_BUFFER_CAPACITY = FILE_PAGE_SIZE + READ_BUFFER_SIZE + MAX_GAMETIC_SIZE;

// A read buffer of READ_BUFFER_CAPACITY bytes that begins at a page
// boundary, not zeroed. A thread keeps the last one it released and is given
// it again, so that a run over many demos allocates one per thread; a thread
// that ends, and a run that ends (the page runs the tool again and again in
// one instance), frees it with releaseKeptReadBuffer.
struct ReadBufferRelease {
    void operator()(std::uint8_t* bytes) const;
};
using ReadBuffer = std::unique_ptr<std::uint8_t[], ReadBufferRelease>;
ReadBuffer acquireReadBuffer();
void releaseKeptReadBuffer();

// What a demo's bytes are read from: a stream, or a file descriptor with no
// stream over it. A run that only reads demos reads each through its
// descriptor alone: making and closing a stream takes the C library's lock
// on its list of streams, which every thread of the process shares.
struct ReadSource {
    ReadSource() = default;
    ReadSource(std::FILE* stream) : file(stream) {}  // not explicit: every stream is a source
    ReadSource(std::FILE* stream, int descriptor) : file(stream), fd(descriptor) {}
    std::FILE* file = nullptr;
    int fd = -1;  // read when 0 or more, instead of `file`
    // Bytes of the file read already, from file offset `heldFrom`: readAt
    // takes a range that lies among them from here, with no read.
    const std::uint8_t* held = nullptr;
    std::uint64_t heldFrom = 0;
    std::size_t heldSize = 0;
};

// The index of `buffer` at which the byte at file offset `offset` lands.
constexpr std::size_t pageOffset(std::uint64_t offset) { return static_cast<std::size_t>(offset % FILE_PAGE_SIZE); }

struct BlockReader {
    ReadSource from;            // the caller opens and closes it
    std::string name;           // for messages
    ReadBuffer buffer;
    std::size_t begin = 0;       // the first byte of buffer that holds file data
    std::size_t next = 0;        // the first byte not yet used
    std::size_t filled = 0;      // the end of the file data in buffer
    std::uint64_t position = 0;  // file offset of buffer[next]
    bool atEnd = false;          // a read found the end of the file
    bool pastEnd = false;        // a byte was asked for beyond it
    int error = 0;               // errno of a failed read; 0: none
};

// A reader of `source` from byte `offset`, reading at offsets of its own.
BlockReader makeBlockReader(ReadSource source, const std::string& name, std::uint64_t offset);

// Moves the reader to byte `offset` of its file, keeping what it holds when
// the offset lies among the bytes buffered. It cannot fail: a read there
// fails or finds the end instead.
void seekReader(BlockReader& reader, std::uint64_t offset);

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

// One read of up to `count` bytes at `offset` of `source` into `bytes`: the
// bytes read (0 at the end of the file), or -1 when it fails (errno set).
// Nothing relies on the stream's position, which only Windows and a stream
// without a file descriptor move.
long long readFileAt(ReadSource source, std::uint64_t offset, std::uint8_t* bytes, std::size_t count);

// Reads `count` bytes at `offset` of `source` into `bytes`; false when the
// file ends first or the read fails.
bool readAt(ReadSource source, std::uint64_t offset, std::uint8_t* bytes, std::size_t count);

// `source` holding the file bytes that `reader` has in its buffer (used or
// not), for readAt; valid until the reader reads or moves on.
ReadSource holdingReaderBytes(ReadSource source, const BlockReader& reader);

}  // namespace tikvor
