#include "demo/tic_stream.h"

#include <algorithm>

namespace tikvor {

CommandRun measureCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t have,
                           std::uint64_t maxCommands) {
    CommandRun run;
    if (fixedCommands(layout)) {
        const std::size_t size = layout.commandSize;
        const std::size_t whole = static_cast<std::size_t>(std::min<std::uint64_t>(have / size, maxCommands)) * size;
        std::size_t at = 0;
        while (at < whole && data[at] != END_MARKER) at += size;
        run.bytes = at;
        run.commands = at / size;
        run.marker = at < have && run.commands < maxCommands && data[at] == END_MARKER;
        return run;
    }
    while (run.commands < maxCommands && run.bytes < have) {
        const std::uint8_t* command = data + run.bytes;
        if (command[0] == END_MARKER) {
            run.marker = true;
            break;
        }
        const std::size_t length = commandLength(layout, command, have - run.bytes);
        if (length == 0 || length > have - run.bytes) break;
        run.bytes += length;
        ++run.commands;
    }
    return run;
}

StreamEnd findStreamEnd(BlockReader& reader, const DemoLayout& layout, std::uint64_t& markerOffset,
                        std::uint64_t& commands) {
    commands = 0;
    for (;;) {
        const std::size_t have = fillReader(reader, MAX_COMMAND_SIZE);
        const CommandRun run = measureCommands(layout, readerData(reader), have);
        skipBytes(reader, run.bytes);
        commands += run.commands;
        if (run.marker) {
            markerOffset = reader.position;
            return StreamEnd::Found;
        }
        if (run.bytes == 0) return reader.error != 0 ? StreamEnd::ReadFailed : StreamEnd::NoEndMarker;
    }
}

}  // namespace tikvor
