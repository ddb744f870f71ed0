#include "demo/block_reader.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace tikvor {

namespace {

// Room for a read and the bytes of a gametic kept from the one before.
std::size_t capacity(const BlockReader& reader) { return reader.readSize + MAX_GAMETIC_SIZE; }

int lastError() { return errno != 0 ? errno : EIO; }

}  // namespace

BlockReader makeBlockReader(std::FILE* file, const std::string& name, std::uint64_t offset,
                            std::size_t readSize) {
    BlockReader reader;
    reader.file = file;
    reader.name = name;
    reader.readSize = readSize;
    reader.buffer = std::make_unique<std::uint8_t[]>(capacity(reader));
    seekReader(reader, offset);
    return reader;
}

bool seekReader(BlockReader& reader, std::uint64_t offset) {
    reader.next = reader.filled = 0;
    reader.atEnd = reader.pastEnd = false;
    reader.position = offset;
    errno = 0;
    if (fseeko(reader.file, static_cast<off_t>(offset), SEEK_SET) == 0) {
        reader.error = 0;
        return true;
    }
    reader.error = lastError();
    return false;
}

std::size_t fillReader(BlockReader& reader, std::size_t want) {
    std::size_t have = reader.filled - reader.next;
    if (have >= want || reader.atEnd || reader.error != 0) return have;
    std::memmove(reader.buffer.get(), reader.buffer.get() + reader.next, have);
    reader.next = 0;
    reader.filled = have;
    while (reader.filled < want && !reader.atEnd && reader.error == 0) {
        // A whole block when the buffer is empty, so reads stay block-sized.
        std::size_t room = reader.filled == 0 ? reader.readSize : capacity(reader) - reader.filled;
        errno = 0;
        std::size_t got = std::fread(reader.buffer.get() + reader.filled, 1, room, reader.file);
        reader.filled += got;
        // Only a read that gives nothing ends the file or fails it: the bytes
        // of a short read are handed out first.
        if (got == 0) {
            if (std::ferror(reader.file) != 0)
                reader.error = lastError();
            else
                reader.atEnd = true;
        }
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

bool readAt(std::FILE* file, std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, count, file) == count;
}

}  // namespace tikvor
