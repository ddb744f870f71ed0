#include "demo/tic_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "demo/processor.h"
#include "demo/vectors.h"

namespace tikvor {

namespace {

// Which lanes of the SIZE vectors of N bytes that make up N commands of SIZE
// bytes hold the byte at `offset` of a command.
template <std::size_t N, std::size_t SIZE>
constexpr std::array<std::array<std::uint8_t, N>, SIZE> commandLanes(std::size_t offset) {
    std::array<std::array<std::uint8_t, N>, SIZE> lanes{};
    for (std::size_t k = 0; k < SIZE; ++k)
        for (std::size_t j = 0; j < N; ++j) lanes[k][j] = (k * N + j) % SIZE == offset ? 0xFF : 0;
    return lanes;
}

// Whether the command at `command` (`size` bytes) starts with END_MARKER
// or, with BUTTONS, has a last byte that `test` picks.
template <bool BUTTONS>
[[gnu::always_inline]] inline bool marked(const std::uint8_t* command, std::size_t size, ButtonsTest test) {
    return command[0] == END_MARKER || (BUTTONS && (command[size - 1] & test.mask) == test.value);
}

// The offset of the first command of `bytes` (whole commands of SIZE bytes)
// that is marked, or `bytes`: N commands at a time, then one by one from the
// N that hold it.
template <std::size_t N, std::size_t SIZE, bool BUTTONS>
[[gnu::always_inline]] inline std::size_t findMarked(const std::uint8_t* data, std::size_t bytes, ButtonsTest test) {
    using Bytes = typename Vectors<N>::Bytes;
    static constexpr auto STARTS = commandLanes<N, SIZE>(0);
    static constexpr auto LASTS = commandLanes<N, SIZE>(SIZE - 1);
    Bytes starts[SIZE], lasts[SIZE];
    for (std::size_t k = 0; k < SIZE; ++k) {
        loadVector(starts[k], STARTS[k].data());
        loadVector(lasts[k], LASTS[k].data());
    }
    std::size_t at = 0;
    for (; at + N * SIZE <= bytes; at += N * SIZE) {
        Bytes hit{};
        for (std::size_t k = 0; k < SIZE; ++k) {
            Bytes v;
            loadVector(v, data + at + k * N);
            hit |= reinterpret_cast<Bytes>(v == END_MARKER) & starts[k];
            if constexpr (BUTTONS) hit |= reinterpret_cast<Bytes>((v & test.mask) == test.value) & lasts[k];
        }
        if (anySet<N>(hit)) break;
    }
    while (at < bytes && !marked<BUTTONS>(data + at, SIZE, test)) at += SIZE;
    return at;
}

template <bool BUTTONS>
std::size_t findMarked16(const std::uint8_t* data, std::size_t bytes, std::size_t size, ButtonsTest test) {
    return size == TIC_COMMAND_SIZE ? findMarked<16, TIC_COMMAND_SIZE, BUTTONS>(data, bytes, test)
                                    : findMarked<16, LONG_TURN_COMMAND_SIZE, BUTTONS>(data, bytes, test);
}

template <bool BUTTONS>
TIKVOR_FOR_AVX2 std::size_t findMarked32(const std::uint8_t* data, std::size_t bytes, std::size_t size,
                                         ButtonsTest test) {
    return size == TIC_COMMAND_SIZE ? findMarked<32, TIC_COMMAND_SIZE, BUTTONS>(data, bytes, test)
                                    : findMarked<32, LONG_TURN_COMMAND_SIZE, BUTTONS>(data, bytes, test);
}

// The offset of the first command of `bytes` (whole fixed-length commands of
// `size` bytes) that is marked, or `bytes`.
template <bool BUTTONS>
std::size_t firstMarked(const std::uint8_t* data, std::size_t bytes, std::size_t size, ButtonsTest test,
                        VectorWidth width) {
    if (width == VectorWidth::None || (size != TIC_COMMAND_SIZE && size != LONG_TURN_COMMAND_SIZE)) {
        std::size_t at = 0;
        while (at < bytes && !marked<BUTTONS>(data + at, size, test)) at += size;
        return at;
    }
    return width == VectorWidth::Bytes32 ? findMarked32<BUTTONS>(data, bytes, size, test)
                                         : findMarked16<BUTTONS>(data, bytes, size, test);
}

}  // namespace

CommandRun measureCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t have,
                           std::uint64_t maxCommands, VectorWidth width) {
    CommandRun run;
    if (fixedCommands(layout)) {
        const std::size_t size = layout.commandSize;
        const std::size_t whole = static_cast<std::size_t>(std::min<std::uint64_t>(have / size, maxCommands)) * size;
        const std::size_t at = firstMarked<false>(data, whole, size, ButtonsTest{}, width);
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

std::size_t findMarkedCommand(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, ButtonsTest test,
                              VectorWidth width) {
    return firstMarked<true>(data, bytes, layout.commandSize, test, width);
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

CommandSpan CommandCursor::next(std::uint64_t most) {
    const CommandSpan span = peek(most);
    skip(span);
    return span;
}

CommandSpan CommandCursor::peek(std::uint64_t most) {
    if (end_ != CommandsEnd::NotYet || most == 0) return {};
    const std::size_t have = fillReader(reader_, MAX_COMMAND_SIZE);
    const CommandRun run = measureCommands(layout_, readerData(reader_), have, most);
    if (run.commands > 0) return CommandSpan{readerData(reader_), run.bytes, run.commands};
    if (run.marker) {
        end_ = CommandsEnd::EndMarker;
    } else if (reader_.error != 0) {
        end_ = CommandsEnd::ReadFailed;
    } else {
        std::memset(cut_, 0xFF, sizeof cut_);
        std::memcpy(cut_, readerData(reader_), have);
        return CommandSpan{cut_, commandLength(layout_, cut_, sizeof cut_), 1};
    }
    return {};
}

void CommandCursor::skip(const CommandSpan& span) {
    if (span.data != cut_) {
        skipBytes(reader_, span.bytes);
        return;
    }
    // The command cut short, of the bytes left in the file.
    skipBytes(reader_, bufferedBytes(reader_));
    end_ = CommandsEnd::CutShort;
}

}  // namespace tikvor
