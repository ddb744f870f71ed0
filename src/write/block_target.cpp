#include "write/block_target.h"

#include <cerrno>

#include "write/interruption.h"

namespace tikvor {

bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count) {
    if (target.error.failed()) return false;
    if (interruptionSignal() != 0) {
        target.error = FileError{EINTR};
        return false;
    }
    const bool direct = count >= WRITE_BUFFER_SIZE;
    if ((direct || target.pending.size() + count > WRITE_BUFFER_SIZE) && !drainBlockTarget(target)) return false;
    if (direct) {
        if (!writeBytes(target.file, bytes, count, target.error, &target.delivered)) return false;
    } else {
        target.pending.insert(target.pending.end(), bytes, bytes + count);
    }
    target.written += count;
    return true;
}

bool drainBlockTarget(BlockTarget& target) {
    if (target.error.failed()) return false;
    if (target.pending.empty()) return true;
    bool written =
        writeBytes(target.file, target.pending.data(), target.pending.size(), target.error, &target.delivered);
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

}  // namespace tikvor
