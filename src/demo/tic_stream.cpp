#include "demo/tic_stream.h"

#include <algorithm>
#include <array>

#include "demo/processor.h"
#include "demo/vectors.h"

namespace tikvor {

namespace {

// Which lanes of the SIZE vectors of N bytes that make up N commands of SIZE
// bytes hold a command's first byte.
template <std::size_t N, std::size_t SIZE>
constexpr std::array<std::array<std::uint8_t, N>, SIZE> commandStarts() {
    std::array<std::array<std::uint8_t, N>, SIZE> starts{};
    for (std::size_t k = 0; k < SIZE; ++k)
        for (std::size_t j = 0; j < N; ++j) starts[k][j] = (k * N + j) % SIZE == 0 ? 0xFF : 0;
    return starts;
}

// The offset of the first command of `bytes` (whole commands of SIZE bytes)
// that starts with END_MARKER, or `bytes`: N commands at a time, then one by
// one from the N that hold it.
template <std::size_t N, std::size_t SIZE>
[[gnu::always_inline]] inline std::size_t findMarker(const std::uint8_t* data, std::size_t bytes) {
    using Bytes = typename Vectors<N>::Bytes;
    static constexpr auto STARTS = commandStarts<N, SIZE>();
    Bytes starts[SIZE];
    for (std::size_t k = 0; k < SIZE; ++k) loadVector(starts[k], STARTS[k].data());
    std::size_t at = 0;
    for (; at + N * SIZE <= bytes; at += N * SIZE) {
        Bytes hit{};
        for (std::size_t k = 0; k < SIZE; ++k) {
            Bytes v;
            loadVector(v, data + at + k * N);
            hit |= reinterpret_cast<Bytes>(v == END_MARKER) & starts[k];
        }
        if (anySet<N>(hit)) break;
    }
    while (at < bytes && data[at] != END_MARKER) at += SIZE;
    return at;
}

std::size_t findMarker16(const std::uint8_t* data, std::size_t bytes, std::size_t size) {
    return size == TIC_COMMAND_SIZE ? findMarker<16, TIC_COMMAND_SIZE>(data, bytes)
                                    : findMarker<16, LONG_TURN_COMMAND_SIZE>(data, bytes);
}

TIKVOR_FOR_AVX2 std::size_t findMarker32(const std::uint8_t* data, std::size_t bytes, std::size_t size) {
    return size == TIC_COMMAND_SIZE ? findMarker<32, TIC_COMMAND_SIZE>(data, bytes)
                                    : findMarker<32, LONG_TURN_COMMAND_SIZE>(data, bytes);
}

// The offset of the first command of `bytes` (whole fixed-length commands of
// `size` bytes) that starts with END_MARKER, or `bytes`.
std::size_t firstMarker(const std::uint8_t* data, std::size_t bytes, std::size_t size, VectorWidth width) {
    if (width == VectorWidth::None || (size != TIC_COMMAND_SIZE && size != LONG_TURN_COMMAND_SIZE)) {
        std::size_t at = 0;
        while (at < bytes && data[at] != END_MARKER) at += size;
        return at;
    }
    return width == VectorWidth::Bytes32 ? findMarker32(data, bytes, size) : findMarker16(data, bytes, size);
}

}  // namespace

CommandRun measureCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t have,
                           std::uint64_t maxCommands, VectorWidth width) {
    CommandRun run;
    if (fixedCommands(layout)) {
        const std::size_t size = layout.commandSize;
        const std::size_t whole = static_cast<std::size_t>(std::min<std::uint64_t>(have / size, maxCommands)) * size;
        const std::size_t at = firstMarker(data, whole, size, width);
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
                        std::uint64_t& commands, StreamWatcher* watcher) {
    commands = 0;
    std::size_t want = MAX_COMMAND_SIZE;
    for (;;) {
        std::size_t have = fillReader(reader, want);
        want = MAX_COMMAND_SIZE;
        if (watcher != nullptr && watcher->taking()) {
            const std::size_t taken = watcher->take(readerData(reader), have);
            skipBytes(reader, taken);
            commands += taken / layout.commandSize;
            have -= taken;
        }
        const CommandRun run = measureCommands(layout, readerData(reader), have);
        // What the watcher left before the next read, it sees again after it.
        if (!run.marker && watcher != nullptr && watcher->taking() && !reader.atEnd && reader.error == 0) {
            want = have + 1;
            continue;
        }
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
