#include "edit/byte_copy.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "demo/tic_stream.h"
#include "edit/interruption.h"
#include "edit/view_change.h"

namespace tikvor {

namespace {

// Shorter stretches are copied through the reader's buffer.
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

bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count) {
    if (target.error.failed()) return false;
    if (interruptionSignal() != 0) {
        target.error = FileError{EINTR};
        return false;
    }
    const bool direct = count >= WRITE_BUFFER_SIZE;
    if ((direct || target.pending.size() + count > WRITE_BUFFER_SIZE) && !drainBlockTarget(target)) return false;
    if (direct) {
        if (!writeBytes(target.file, bytes, count, target.error)) return false;
    } else {
        target.pending.insert(target.pending.end(), bytes, bytes + count);
    }
    target.written += count;
    return true;
}

bool drainBlockTarget(BlockTarget& target) {
    if (target.error.failed()) return false;
    if (target.pending.empty()) return true;
    bool written = writeBytes(target.file, target.pending.data(), target.pending.size(), target.error);
    target.pending.clear();
    return written;
}

bool flushBlockTarget(BlockTarget& target) {
    if (!drainBlockTarget(target)) return false;
    FileError failed = flushFile(target.file);
    if (failed.failed() && !target.error.failed()) target.error = failed;
    return !failed.failed();
}

bool closeBlockTarget(BlockTarget& target) {
    const bool drained = drainBlockTarget(target);
    std::FILE* file = target.file;
    target.file = nullptr;
    errno = 0;
    if (std::fclose(file) == 0) return drained;
    if (!target.error.failed()) target.error = lastFileError();
    return false;
}

CopyStatus copyHeader(BlockReader& demo, BlockTarget& target, const DemoLayout& layout, std::int16_t newView) {
    if (!seekReader(demo, 0)) return CopyStatus::ReadFailed;
    for (std::uint64_t at = 0; at < layout.headerSize;) {
        std::size_t have = fillReader(demo);
        if (have == 0) return CopyStatus::ReadFailed;
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(have, layout.headerSize - at));
        if (newView != NO_VIEW_CHANGE && layout.viewOffset >= at && layout.viewOffset < at + part)
            readerData(demo)[layout.viewOffset - at] = static_cast<std::uint8_t>(newView & 0xFF);
        if (!writeBlock(target, readerData(demo), part)) return CopyStatus::WriteFailed;
        skipBytes(demo, part);
        at += part;
    }
    return CopyStatus::Done;
}

CopyStatus copyBytes(BlockReader& source, BlockTarget& target, std::uint64_t count) {
    for (bool kernelTried = false; count > 0;) {
        // Past what the reader holds, the kernel copies file to file when it can.
        if (!kernelTried && bufferedBytes(source) == 0 && count >= KERNEL_COPY_MIN) {
            kernelTried = true;
            if (!drainBlockTarget(target)) return CopyStatus::WriteFailed;
            bool unsupported = false;
            std::uint64_t copied =
                copyFileRange(source.file, source.position, target.file, count, unsupported, target.error);
            target.written += copied;
            count -= copied;
            if (target.error.failed()) return CopyStatus::WriteFailed;
            if (!seekReader(source, source.position + copied)) return CopyStatus::ReadFailed;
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
        return seekReader(source, source.position + bytes) ? CopyStatus::Done : CopyStatus::ReadFailed;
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

CopyStatus finishDemo(BlockReader& source, BlockTarget& target, const OpenDemo& demo, std::uint32_t tics) {
    const std::uint64_t markerOffset = target.written;
    if (!writeBlock(target, &END_MARKER, 1)) return CopyStatus::WriteFailed;
    if (demo.footer.size > 0) {
        if (!seekReader(source, demo.footer.start)) return CopyStatus::ReadFailed;
        if (CopyStatus copied = copyBytes(source, target, demo.footer.size); copied != CopyStatus::Done)
            return copied;
    }
    const DemoLayout& layout = demo.layout;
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

Outcome demoNotWritable(const OpenDemo& demo, const FileError& error) {
    return refuse("Error: can't open \"%s\" for writing (%s); it is left unchanged\n", demo.name.c_str(),
                  error.text());
}

Outcome interruptedRun(const char* aftermath) {
    Outcome outcome = refuse("Error: interrupted by %s; %s\n", signalName(interruptionSignal()), aftermath);
    outcome.signal = interruptionSignal();
    return outcome;
}

Outcome copyFailure(CopyStatus status, const BlockReader& source, const BlockTarget& target,
                    const char* aftermath) {
    if (interruptionSignal() != 0) return interruptedRun(aftermath);
    if (status == CopyStatus::WriteFailed)
        return refuse("Error: could not write \"%s\" (%s); %s\n", target.name.c_str(), target.error.text(),
                      aftermath);
    if (status == CopyStatus::NoEndMarker)
        return refuse("Error: no command in \"%s\" starts with the end marker 128 before the end of the file; %s\n",
                      source.name.c_str(), aftermath);
    return refuse("Error: could not read \"%s\" (%s); %s\n", source.name.c_str(), readErrorText(source), aftermath);
}

Outcome lockForEdit(EditLock& lock, std::FILE* file, const std::string& path, const std::string& name,
                    const char* aftermath) {
    switch (lock.take(file, path)) {
    case LockStatus::Busy:
        return refuse("Error: \"%s\" is being edited by another run; %s\n", name.c_str(), aftermath);
    case LockStatus::Moved:
        return refuse("Error: \"%s\" was replaced by another run while this one read it; %s\n", name.c_str(),
                      aftermath);
    default:
        return proceed();
    }
}

Outcome createTemporaryDemo(const OpenDemo& demo, BlockReader& source, std::int16_t newView,
                            TemporaryDemo& temporary) {
    if (FileError denied = checkWritable(demo.path); denied.failed()) return demoNotWritable(demo, denied);
    FileError error;
    temporary.target.file = createTemporaryFile(demo.path, demo.file, temporary.target.name, error);
    if (temporary.target.file == nullptr)
        return refuse("Error: can't create a temporary file beside \"%s\" (%s); the LMP is unchanged\n",
                      demo.name.c_str(), error.text());
    temporary.written = identifyStream(temporary.target.file);
    temporary.newView = newView;
    if (CopyStatus status = copyHeader(source, temporary.target, demo.layout, newView); status != CopyStatus::Done)
        return abandonTemporaryDemo(temporary, status, source);
    return proceed();
}

Outcome abandonTemporaryDemo(TemporaryDemo& temporary, CopyStatus status, const BlockReader& source,
                             const char* aftermath) {
    if (temporary.target.file != nullptr) std::fclose(temporary.target.file);
    temporary.target.file = nullptr;
    removeWrittenFile(temporary.target.name, temporary.written);
    return copyFailure(status, source, temporary.target, aftermath);
}

Outcome replaceDemoWithTemporary(TemporaryDemo& temporary, const BlockReader& source, OpenDemo& demo) {
    if (!flushBlockTarget(temporary.target) || !closeBlockTarget(temporary.target) || interruptionSignal() != 0)
        return abandonTemporaryDemo(temporary, CopyStatus::WriteFailed, source);
    closeDemo(demo);
    FileError failed = replaceFile(temporary.target.name, demo.path);
    if (failed.failed() && interruptionSignal() != 0)
        return abandonTemporaryDemo(temporary, CopyStatus::WriteFailed, source);
    if (failed.failed())
        return refuse("Error: could not put the edited LMP in the place of \"%s\" (%s); the LMP is unchanged "
                      "and the edited one was kept as \"%s\"\n",
                      demo.name.c_str(), failed.text(), temporary.target.name.c_str());
    std::printf("Done!\n");
    printViewChange(temporary.newView);
    return proceed();
}

}  // namespace tikvor
