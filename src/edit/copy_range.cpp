#include "edit/copy_range.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "edit/file_replace.h"

namespace tikvor {

namespace {

// Opens the copy's output without truncating it until it is known not to be
// the demo itself, under whatever name.
Outcome openCopyOutput(const OpenDemo& demo, const std::string& outPath, const std::string& outName,
                       BlockTarget& output, FileIdentity& written) {
    FileError error;
    output.name = outName;
    output.file = openOutputFile(outPath, error);
    if (output.file == nullptr) return refuse("Error: can't open \"%s\"!\n", outName.c_str());
    written = identifyStream(output.file);
    if (sameFile(written, identifyStream(demo.file))) {
        std::fclose(output.file);
        output.file = nullptr;
        return refuse("Error: \"%s\" is the LMP itself; copy into another file\n", outName.c_str());
    }
    if (FileError failed = emptyFile(output.file); failed.failed()) {
        std::fclose(output.file);
        output.file = nullptr;
        removeWrittenFile(outPath, written);
        return refuse("Error: can't open \"%s\"! (%s)\n", outName.c_str(), failed.text());
    }
    return proceed();
}

}  // namespace

Outcome copyRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, const std::string& outPath,
                  const std::string& outName) {
    BlockTarget output;
    FileIdentity written;
    if (Outcome opened = openCopyOutput(demo, outPath, outName, output, written); opened.refused) return opened;

    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    CopyStatus status = copyHeader(source, output, demo.layout);
    const std::uint32_t tics = from <= to ? to - from + 1 : 0;
    if (status == CopyStatus::Done && tics > 0) {
        status = copyGametics(source, nullptr, demo.layout, demo.playerCount, from);
        if (status == CopyStatus::Done) status = copyGametics(source, &output, demo.layout, demo.playerCount, tics);
    }
    if (status == CopyStatus::Done) status = finishDemo(source, output, demo, tics);
    if (!closeBlockTarget(output) && status == CopyStatus::Done) status = CopyStatus::WriteFailed;
    if (status != CopyStatus::Done) {
        removeWrittenFile(outPath, written);
        return copyFailure(status, source, output, "no copy was made");
    }
    std::printf("Done!\n");
    return proceed();
}

}  // namespace tikvor
