#include "demo/tic_reader.h"

namespace tikvor {

TicReader makeTicReader(std::FILE* file, std::uint64_t position) {
    TicReader reader;
    reader.file = file;
    reader.position = position;
    reader.buffer = std::make_unique<std::uint8_t[]>(READ_BUFFER_SIZE);
    return reader;
}

bool refillTicReader(TicReader& reader) {
    if (reader.next < reader.filled) return true;
    reader.next = 0;
    reader.filled = 0;
    if (reader.pastEnd || reader.failed) return false;
    std::size_t got = std::fread(reader.buffer.get(), 1, READ_BUFFER_SIZE, reader.file);
    reader.filled = got;
    if (got > 0) return true;
    if (std::ferror(reader.file))
        reader.failed = true;
    else
        reader.pastEnd = true;
    return false;
}

NextCommand readTicCommand(TicReader& reader, TicCommand& command) {
    command.forward = readByte(reader);
    if (command.forward == END_MARKER) return NextCommand::EndMarker;
    command.side = readByte(reader);
    command.turn = readByte(reader);
    command.buttons = readByte(reader);
    return NextCommand::Command;
}

}  // namespace tikvor
