#include "edit/append.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "edit/file_replace.h"

namespace tikvor {

namespace {

// Writes the second demo's `length` bytes of commands over the demo's
// END_MARKER and after it, then END_MARKER.
CopyStatus extendDemo(const OpenDemo& demo, BlockSource& second, BlockTarget& target, std::uint64_t length) {
    if (fseeko(target.file, static_cast<off_t>(demo.fileSize) - 1, SEEK_SET) != 0) {
        target.error = lastFileError();
        return CopyStatus::WriteFailed;
    }
    if (!seekSource(second, HEADER_SIZE)) return CopyStatus::ReadFailed;
    CopyStatus status = copyBytes(second, target, length);
    if (status == CopyStatus::Done && !writeBlock(target, &END_MARKER, 1)) status = CopyStatus::WriteFailed;
    return status;
}

// Puts the demo back as it was: its old length, its END_MARKER last.
bool restoreDemo(const OpenDemo& demo, std::FILE* file) {
    return !truncateFile(file, demo.fileSize).failed() &&
           fseeko(file, static_cast<off_t>(demo.fileSize) - 1, SEEK_SET) == 0 &&
           std::fputc(END_MARKER, file) != EOF;
}

// The refusal for an append that stopped with `status` after writing began,
// saying whether the demo could be put back.
Outcome appendFailure(CopyStatus status, const BlockSource& second, const BlockTarget& target, bool restored) {
    return copyFailure(status, second, target,
                       restored ? "the LMP was put back as it was" : "putting the LMP back failed too");
}

}  // namespace

Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName) {
    // Only a regular file ends: a device such as /dev/zero would be read for ever.
    std::FILE* secondFile = std::fopen(appendPath.c_str(), "rb");
    if (secondFile != nullptr && !identifyStream(secondFile).regular) {
        std::fclose(secondFile);
        secondFile = nullptr;
    }
    if (secondFile == nullptr) return refuse("Error: can't open \"%s\"!\n", appendName.c_str());

    // First find where the second demo's commands end, writing nothing: a
    // damaged second demo leaves the demo untouched, and a demo appended to
    // itself is read only below its old END_MARKER, which the copy overwrites.
    BlockSource second = makeBlockSource(secondFile, appendName);
    BlockTarget target;
    target.name = demo.name;
    std::uint64_t length = 0;
    CopyStatus status = CopyStatus::ReadFailed;
    if (seekSource(second, HEADER_SIZE)) status = copyCommandsToEnd(second, nullptr, length);
    if (status != CopyStatus::Done) {
        std::fclose(secondFile);
        return copyFailure(status, second, target, "nothing was appended");
    }

    closeDemo(demo);
    FileError error;
    target.file = openForUpdate(demo.path, error);
    if (target.file == nullptr) {
        std::fclose(secondFile);
        return demoNotWritable(demo, error);
    }
    status = extendDemo(demo, second, target, length);
    std::fclose(secondFile);
    if (status != CopyStatus::Done) {
        bool restored = restoreDemo(demo, target.file);
        std::fclose(target.file);
        return appendFailure(status, second, target, restored);
    }
    if (!closeBlockTarget(target)) {
        std::FILE* again = openForUpdate(demo.path, error);
        bool restored = again != nullptr && restoreDemo(demo, again);
        if (again != nullptr && std::fclose(again) != 0) restored = false;
        return appendFailure(CopyStatus::WriteFailed, second, target, restored);
    }
    std::printf("Done!\n");
    return proceed();
}

}  // namespace tikvor
