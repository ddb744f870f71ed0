#include "edit/byte_copy.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "demo/tic_stream.h"
#include "write/edit_refusal.h"
#include "write/interruption.h"

namespace tikvor {

namespace {

// Shorter stretches are copied through the reader's buffer, and so are
// those whose offsets in the two files do not lie alike in their pages of
// FILE_PAGE_SIZE bytes (a cut shifts what follows it): the kernel copies
// those slower than 256 KiB reads and writes do (here, a cut of the first
// gametic of 256 MiB took 12 % longer, a copy from gametic 1000 on 17 %).
constexpr std::uint64_t KERNEL_COPY_MIN = READ_BUFFER_SIZE;

// Copies whole commands from a command start, at most `limit` of them, up to
// the first command whose first byte is END_MARKER, which is left unread; a
// byte of 128 anywhere else is data. Each block read is written (unless
// `target` is nullptr) up to where it stops before the next is read.
// `commands` is set to the commands passed over. Done once `limit` commands
// or the marker are reached; the file ending first is NoEndMarker.
CopyStatus copyCommands(BlockReader& source, BlockTarget* target, const DemoLayout& layout, std::uint64_t limit,
                        std::uint64_t& commands) {
    commands = 0;
    while (commands < limit) {
        const std::size_t have = fillReader(source, MAX_COMMAND_SIZE);
        const CommandRun run = measureCommands(layout, readerData(source), have, limit - commands);
        if (target != nullptr && !writeBlock(*target, readerData(source), run.bytes)) return CopyStatus::WriteFailed;
        skipBytes(source, run.bytes);
        commands += run.commands;
        if (run.marker) return CopyStatus::Done;
        if (run.bytes == 0) return source.error != 0 ? CopyStatus::ReadFailed : CopyStatus::NoEndMarker;
    }
    return CopyStatus::Done;
}

const char* readErrorText(const BlockReader& source) {
    return source.error != 0 ? FileError{source.error}.text() : "it ended too soon";
}

}  // namespace

CopyStatus copyHeader(BlockReader& demo, BlockTarget& target, const DemoLayout& layout, std::int16_t newView,
                      const StoredFigures* figures) {
    // The bytes set in place of the header's: the view, the stored figures.
    std::uint8_t stored[8] = {};
    if (figures != nullptr) {
        writeBigEndian32(stored, figures->endOffset);
        writeBigEndian32(stored + 4, figures->tics);
    }
    seekReader(demo, 0);
    for (std::uint64_t at = 0; at < layout.headerSize;) {
        std::size_t have = fillReader(demo);
        if (have == 0) return CopyStatus::ReadFailed;
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(have, layout.headerSize - at));
        auto set = [&](std::uint64_t offset, std::uint8_t value) {
            if (offset >= at && offset < at + part) readerData(demo)[offset - at] = value;
        };
        if (newView != NO_VIEW_CHANGE) set(layout.viewOffset, static_cast<std::uint8_t>(newView & 0xFF));
        for (std::size_t i = 0; figures != nullptr && i < 4; ++i) {
            set(layout.storedEndOffsetAt + i, stored[i]);
            set(layout.storedTicsAt + i, stored[4 + i]);
        }
        if (!writeBlock(target, readerData(demo), part)) return CopyStatus::WriteFailed;
        skipBytes(demo, part);
        at += part;
    }
    return CopyStatus::Done;
}

CopyStatus copyBytes(BlockReader& source, BlockTarget& target, std::uint64_t count) {
    for (bool kernelTried = false; count > 0;) {
        // Past what the reader holds, the kernel copies file to file when it can.
        if (!kernelTried && bufferedBytes(source) == 0 && count >= KERNEL_COPY_MIN &&
            (source.position - target.written) % FILE_PAGE_SIZE == 0) {
            kernelTried = true;
            if (!drainBlockTarget(target)) return CopyStatus::WriteFailed;
            bool unsupported = false;
            std::uint64_t copied =
                copyFileRange(source.from.file, source.position, target.file, count, unsupported, target.error);
            target.written += copied;
            target.delivered += copied;
            count -= copied;
            if (target.error.failed()) return CopyStatus::WriteFailed;
            seekReader(source, source.position + copied);
            continue;
        }
        std::size_t have = fillReader(source);
        if (have == 0) return CopyStatus::ReadFailed;
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(have, count));
        if (!writeBlock(target, readerData(source), part)) return CopyStatus::WriteFailed;
        skipBytes(source, part);
        count -= part;
    }
    return CopyStatus::Done;
}

CopyStatus copyGametics(BlockReader& source, BlockTarget* target, const DemoLayout& layout,
                        std::uint32_t playerCount, std::uint64_t count) {
    const std::uint64_t commands = count * playerCount;
    if (fixedCommands(layout)) {
        const std::uint64_t bytes = commands * layout.commandSize;
        if (target != nullptr) return copyBytes(source, *target, bytes);
        seekReader(source, source.position + bytes);
        return CopyStatus::Done;
    }
    std::uint64_t copied = 0;
    const CopyStatus status = copyCommands(source, target, layout, commands, copied);
    if (status != CopyStatus::Done || copied == commands) return status;
    return source.error != 0 ? CopyStatus::ReadFailed : CopyStatus::NoEndMarker;  // an end marker came first
}

CopyStatus copyCommandsToEnd(BlockReader& source, BlockTarget& target, const DemoLayout& layout,
                             std::uint64_t& commands) {
    commands = 0;
    return copyCommands(source, &target, layout, UINT64_MAX, commands);
}

bool commandsEndAt(const DemoLayout& layout, std::uint64_t start, std::uint64_t markerOffset) {
    return markerOffset >= start && (!fixedCommands(layout) || (markerOffset - start) % layout.commandSize == 0);
}

CopyStatus copyCommandsUpTo(BlockReader& source, BlockTarget& target, const DemoLayout& layout,
                            std::uint64_t markerOffset) {
    if (!commandsEndAt(layout, source.position, markerOffset)) return CopyStatus::CutShort;
    return copyBytes(source, target, markerOffset - source.position);
}

CopyStatus finishDemo(BlockReader& source, BlockTarget& target, const OpenDemo& demo, std::uint32_t tics,
                      bool figuresWritten) {
    const std::uint64_t markerOffset = target.written;
    if (!writeBlock(target, &END_MARKER, 1)) return CopyStatus::WriteFailed;
    if (demo.footer.size > 0) {
        seekReader(source, demo.footer.start);
        if (CopyStatus copied = copyBytes(source, target, demo.footer.size); copied != CopyStatus::Done)
            return copied;
    }
    if (figuresWritten) return CopyStatus::Done;
    return writeStoredFigures(target, demo.layout, markerOffset, tics);
}

CopyStatus writeStoredFigures(BlockTarget& target, const DemoLayout& layout, std::uint64_t markerOffset,
                              std::uint32_t tics) {
    if (layout.prefix != PrefixKind::ActionBytes) return CopyStatus::Done;
    std::uint8_t figures[8];
    writeBigEndian32(figures, static_cast<std::uint32_t>(markerOffset));
    writeBigEndian32(figures + 4, tics);
    if (!drainBlockTarget(target)) return CopyStatus::WriteFailed;
    errno = 0;
    if (fseeko(target.file, static_cast<off_t>(layout.storedEndOffsetAt), SEEK_SET) != 0) {
        target.error = lastFileError();
        return CopyStatus::WriteFailed;
    }
    return writeBytes(target.file, figures, sizeof figures, target.error) ? CopyStatus::Done : CopyStatus::WriteFailed;
}

Outcome copyFailure(CopyStatus status, const BlockReader& source, const BlockTarget& target,
                    const char* aftermath) {
    if (interruptionSignal() != 0 || status == CopyStatus::WriteFailed) return writeFailure(target, aftermath);
    if (status == CopyStatus::NoEndMarker)
        return refuse("Error: no command in \"%s\" starts with the end marker 128 before the end of the file; %s\n",
                      source.name.c_str(), aftermath);
    if (status == CopyStatus::CutShort)
        return refuse("Error: the last command of \"%s\" is cut short before the end byte 128; %s\n",
                      source.name.c_str(), aftermath);
    return refuse("Error: could not read \"%s\" (%s); %s\n", source.name.c_str(), readErrorText(source), aftermath);
}

Outcome abandonCopy(TemporaryDemo& demo, CopyStatus status, const BlockReader& source, const char* aftermath) {
    discardTemporaryDemo(demo);
    const std::string said = targetAftermath(demo, aftermath != nullptr ? aftermath : demo.words->aftermath);
    return copyFailure(status, source, demo.target, said.c_str());
}

}  // namespace tikvor
