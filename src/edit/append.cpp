#include "edit/append.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "edit/file_replace.h"
#include "edit/interruption.h"

namespace tikvor {

Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName,
                   std::int16_t newView) {
    // Only a regular file ends: a device such as /dev/zero would be read for ever.
    std::FILE* secondFile = std::fopen(appendPath.c_str(), "rb");
    if (secondFile != nullptr && !identifyStream(secondFile).regular) {
        std::fclose(secondFile);
        secondFile = nullptr;
    }
    if (secondFile == nullptr && interruptionSignal() != 0) return interruptedRun("nothing was appended");
    if (secondFile == nullptr) return refuse("Error: can't open \"%s\"!\n", appendName.c_str());

    // First find where the second demo's commands end, writing nothing: a
    // damaged second demo leaves the demo untouched.
    BlockSource second = makeBlockSource(secondFile, appendName);
    std::uint64_t length = 0;
    CopyStatus status = CopyStatus::ReadFailed;
    if (seekSource(second, HEADER_SIZE)) status = copyCommandsToEnd(second, nullptr, length);
    if (status != CopyStatus::Done) {
        std::fclose(secondFile);
        BlockTarget none;
        return copyFailure(status, second, none, "nothing was appended");
    }

    // The new demo, beside the demo: the demo's bytes up to its END_MARKER
    // (the header with the view of `newView`), the second demo's commands,
    // END_MARKER. A demo appended to itself is read as it was throughout.
    BlockSource source = makeBlockSource(demo.file, demo.name);
    TemporaryDemo temporary;
    if (Outcome created = createTemporaryDemo(demo, source, newView, temporary); created.refused) {
        std::fclose(secondFile);
        return created;
    }
    const std::uint64_t endMarkerAt = demo.fileSize - 1;
    const BlockSource* reading = &source;
    status = copyBytes(source, temporary.target, endMarkerAt - HEADER_SIZE);
    if (status == CopyStatus::Done) {
        reading = &second;
        status = seekSource(second, HEADER_SIZE) ? copyBytes(second, temporary.target, length)
                                                 : CopyStatus::ReadFailed;
    }
    if (status == CopyStatus::Done && !writeBlock(temporary.target, &END_MARKER, 1)) status = CopyStatus::WriteFailed;
    std::fclose(secondFile);
    if (status != CopyStatus::Done) return abandonTemporaryDemo(temporary, status, *reading);
    return replaceDemoWithTemporary(temporary, source, demo);
}

}  // namespace tikvor
