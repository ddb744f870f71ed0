#include "demo/block_reader.h"

#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace tikvor {

namespace {

int lastError() { return errno != 0 ? errno : EIO; }

// The buffer this thread released last, kept for its next reader. A plain
// pointer: a thread-local object with a destructor is not run dependably
// at a thread's end everywhere (MinGW), so a thread frees it itself.
thread_local std::uint8_t* kept = nullptr;

void freeReadBuffer(std::uint8_t* bytes) { ::operator delete[](bytes, std::align_val_t{FILE_PAGE_SIZE}); }

}  // namespace

void ReadBufferRelease::operator()(std::uint8_t* bytes) const {
    if (kept == nullptr) {
        kept = bytes;
        return;
    }
    freeReadBuffer(bytes);
}

void releaseKeptReadBuffer() {
    if (kept != nullptr) freeReadBuffer(kept);
    kept = nullptr;
}

ReadBuffer acquireReadBuffer() {
    std::uint8_t* bytes = kept;
    kept = nullptr;
    if (bytes == nullptr)
        bytes = static_cast<std::uint8_t*>(::operator new[](READ_BUFFER_CAPACITY, std::align_val_t{FILE_PAGE_SIZE}));
    return ReadBuffer(bytes);
}

BlockReader makeBlockReader(ReadSource source, const std::string& name, std::uint64_t offset) {
    BlockReader reader;
    reader.from = source;
    reader.name = name;
    reader.buffer = acquireReadBuffer();
    reader.position = offset;
    reader.begin = reader.next = reader.filled = pageOffset(offset);
    return reader;
}

void seekReader(BlockReader& reader, std::uint64_t offset) {
    const std::uint64_t firstHeld = reader.position - (reader.next - reader.begin);
    const std::uint64_t endHeld = reader.position + bufferedBytes(reader);
    if (reader.error == 0 && offset >= firstHeld && offset <= endHeld) {
        reader.next = static_cast<std::size_t>(reader.begin + (offset - firstHeld));
        reader.position = offset;
        reader.pastEnd = false;
        reader.atEnd = reader.atEnd && offset == endHeld;
        return;
    }
    reader.begin = reader.next = reader.filled = pageOffset(offset);
    reader.atEnd = reader.pastEnd = false;
    reader.position = offset;
    reader.error = 0;
}

std::size_t fillReader(BlockReader& reader, std::size_t want) {
    std::size_t have = reader.filled - reader.next;
    if (have >= want || reader.atEnd || reader.error != 0) return have;
    // The bytes kept go where their file offset's page offset says, so that
    // the read after them lands in step too.
    const std::size_t start = pageOffset(reader.position);
    std::memmove(reader.buffer.get() + start, reader.buffer.get() + reader.next, have);
    reader.begin = reader.next = start;
    reader.filled = start + have;
    while (reader.filled - reader.next < want && !reader.atEnd && reader.error == 0) {
        // A block that ends at a page boundary of the file, so that the next
        // read starts at one too (the first, from the file's start, is a
        // whole block).
        const std::uint64_t at = reader.position + (reader.filled - reader.next);
        const std::size_t room = std::min(READ_BUFFER_SIZE - pageOffset(at), READ_BUFFER_CAPACITY - reader.filled);
        errno = 0;
        const long long got = readFileAt(reader.from, at, reader.buffer.get() + reader.filled, room);
        // Only a read that gives nothing ends the file or fails it: the bytes
        // of a short read are handed out first.
        if (got < 0)
            reader.error = lastError();
        else if (got == 0)
            reader.atEnd = true;
        else
            reader.filled += static_cast<std::size_t>(got);
    }
    return reader.filled - reader.next;
}

NextCommand readTicCommand(BlockReader& reader, const DemoLayout& layout, TicCommand& command) {
    command.forward = readByte(reader);
    if (command.forward == END_MARKER) return NextCommand::EndMarker;
    command.side = readByte(reader);
    if (layout.commandSize == TIC_COMMAND_SIZE) {
        command.turn = readByte(reader);
    } else {
        std::uint8_t low = readByte(reader);
        std::uint8_t high = readByte(reader);
        command.turn = turnByte(static_cast<std::uint16_t>(low | (high << 8)));
    }
    command.buttons = readByte(reader);
    if (!fixedCommands(layout)) {
        // The action byte and its data: bytes the reports do not read.
        for (std::size_t extra = actionDataLength(readByte(reader)); extra > 0; --extra) readByte(reader);
    }
    return NextCommand::Command;
}

namespace {

// The read of a stream that has no file descriptor (one made in memory) or
// of a system without a positioned read: the stream is moved there.
long long seekAndRead(std::FILE* file, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
    const std::size_t got = std::fread(bytes, 1, count, file);
    if (got == 0 && std::ferror(file) != 0) return -1;
    return static_cast<long long>(got);
}

}  // namespace

long long readFileAt(ReadSource source, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
#ifndef _WIN32
    if (const int descriptor = source.fd >= 0 ? source.fd : fileno(source.file); descriptor >= 0) {
        for (;;) {
            const ssize_t got = ::pread(descriptor, bytes, count, static_cast<off_t>(offset));
            if (got >= 0 || errno != EINTR) return got;
        }
    }
#endif
    return seekAndRead(source.file, offset, bytes, count);
}

bool readAt(ReadSource source, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    if (source.held != nullptr && offset >= source.heldFrom && count <= source.heldSize &&
        offset - source.heldFrom <= source.heldSize - count) {
        std::memcpy(bytes, source.held + (offset - source.heldFrom), count);
        return true;
    }
    for (std::size_t done = 0; done < count;) {
        const long long got = readFileAt(source, offset + done, bytes + done, count - done);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

ReadSource holdingReaderBytes(ReadSource source, const BlockReader& reader) {
    source.held = reader.buffer.get() + reader.begin;
    source.heldFrom = reader.position - (reader.next - reader.begin);
    source.heldSize = reader.filled - reader.begin;
    return source;
}

}  // namespace tikvor
