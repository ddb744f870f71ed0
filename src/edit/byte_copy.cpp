#include "edit/byte_copy.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "edit/interruption.h"
#include "edit/view_change.h"

namespace tikvor {

namespace {

constexpr std::size_t MAX_GAMETIC_SIZE = std::size_t{MAX_PLAYERS} * TIC_COMMAND_SIZE;
constexpr std::size_t SOURCE_CAPACITY = COPY_BLOCK_SIZE + MAX_GAMETIC_SIZE;

const char* readErrorText(const BlockSource& source) {
    return source.error.failed() ? source.error.text() : "it ended too soon";
}

}  // namespace

BlockSource makeBlockSource(std::FILE* file, const std::string& name) {
    BlockSource source;
    source.file = file;
    source.name = name;
    source.buffer = std::make_unique<std::uint8_t[]>(SOURCE_CAPACITY);
    return source;
}

bool seekSource(BlockSource& source, std::uint64_t offset) {
    source.next = source.filled = 0;
    source.atEnd = false;
    source.error = seekStream(source.file, offset);
    return !source.error.failed();
}

std::size_t fillSource(BlockSource& source, std::size_t want) {
    std::size_t have = source.filled - source.next;
    if (have >= want || source.atEnd || source.error.failed()) return have;
    std::memmove(source.buffer.get(), source.buffer.get() + source.next, have);
    source.next = 0;
    source.filled = have;
    while (source.filled < want && !source.atEnd && !source.error.failed()) {
        if (interruptionSignal() != 0) {
            source.error = FileError{EINTR};
            break;
        }
        std::size_t got = readBlock(source.file, source.buffer.get() + source.filled,
                                    SOURCE_CAPACITY - source.filled, source.error);
        source.filled += got;
        if (got == 0 && !source.error.failed()) source.atEnd = true;
    }
    return source.filled - source.next;
}

bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count) {
    if (target.error.failed()) return false;
    if (interruptionSignal() != 0) {
        target.error = FileError{EINTR};
        return false;
    }
    return writeBytes(target.file, bytes, count, target.error);
}

bool flushBlockTarget(BlockTarget& target) {
    FileError failed = flushFile(target.file);
    if (failed.failed() && !target.error.failed()) target.error = failed;
    return !failed.failed();
}

bool closeBlockTarget(BlockTarget& target) {
    std::FILE* file = target.file;
    target.file = nullptr;
    errno = 0;
    if (std::fclose(file) == 0) return true;
    if (!target.error.failed()) target.error = lastFileError();
    return false;
}

CopyStatus copyHeader(BlockSource& demo, BlockTarget& target, std::int16_t newView) {
    if (!seekSource(demo, 0)) return CopyStatus::ReadFailed;
    if (fillSource(demo, HEADER_SIZE) < HEADER_SIZE) return CopyStatus::ReadFailed;
    std::uint8_t header[HEADER_SIZE];
    std::memcpy(header, sourceData(demo), HEADER_SIZE);
    demo.next += HEADER_SIZE;
    if (newView != NO_VIEW_CHANGE) header[VIEW_PLAYER_OFFSET] = static_cast<std::uint8_t>(newView & 0xFF);
    return writeBlock(target, header, HEADER_SIZE) ? CopyStatus::Done : CopyStatus::WriteFailed;
}

CopyStatus copyBytes(BlockSource& source, BlockTarget& target, std::uint64_t count) {
    while (count > 0) {
        std::size_t have = fillSource(source, 1);
        if (have == 0) return CopyStatus::ReadFailed;
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(have, count));
        if (!writeBlock(target, sourceData(source), part)) return CopyStatus::WriteFailed;
        source.next += part;
        count -= part;
    }
    return CopyStatus::Done;
}

CopyStatus copyCommandsToEnd(BlockSource& source, BlockTarget* target, std::uint64_t& length) {
    length = 0;
    for (;;) {
        // Fewer than 4 bytes come back only at the end of the file; their
        // first byte is then a command start like any other.
        std::size_t have = fillSource(source, TIC_COMMAND_SIZE);
        if (have == 0) return source.error.failed() ? CopyStatus::ReadFailed : CopyStatus::NoEndMarker;
        std::size_t whole = have < TIC_COMMAND_SIZE ? have : have - have % TIC_COMMAND_SIZE;
        std::size_t marker = findEndMarker(sourceData(source), whole);
        bool found = marker < whole;
        if (!found && have < TIC_COMMAND_SIZE) return CopyStatus::NoEndMarker;
        std::size_t part = found ? marker + 1 : whole;
        if (target != nullptr && !writeBlock(*target, sourceData(source), part)) return CopyStatus::WriteFailed;
        source.next += part;
        length += found ? marker : whole;
        if (found) return CopyStatus::Done;
    }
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

Outcome copyFailure(CopyStatus status, const BlockSource& source, const BlockTarget& target,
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

Outcome createTemporaryDemo(const OpenDemo& demo, BlockSource& source, std::int16_t newView,
                            TemporaryDemo& temporary) {
    if (FileError denied = checkWritable(demo.path); denied.failed()) return demoNotWritable(demo, denied);
    FileError error;
    temporary.target.file = createTemporaryFile(demo.path, demo.file, temporary.target.name, error);
    if (temporary.target.file == nullptr)
        return refuse("Error: can't create a temporary file beside \"%s\" (%s); the LMP is unchanged\n",
                      demo.name.c_str(), error.text());
    temporary.written = identifyStream(temporary.target.file);
    temporary.newView = newView;
    if (CopyStatus status = copyHeader(source, temporary.target, newView); status != CopyStatus::Done)
        return abandonTemporaryDemo(temporary, status, source);
    return proceed();
}

Outcome abandonTemporaryDemo(TemporaryDemo& temporary, CopyStatus status, const BlockSource& source) {
    if (temporary.target.file != nullptr) std::fclose(temporary.target.file);
    temporary.target.file = nullptr;
    removeWrittenFile(temporary.target.name, temporary.written);
    return copyFailure(status, source, temporary.target, "the LMP is unchanged");
}

Outcome replaceDemoWithTemporary(TemporaryDemo& temporary, const BlockSource& source, OpenDemo& demo) {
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
