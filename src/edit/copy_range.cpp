#include "edit/copy_range.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "edit/file_replace.h"
#include "edit/interruption.h"

namespace tikvor {

namespace {

const char* const NO_COPY = "no copy was made";

// Where the copy is written: a temporary file beside the output, renamed
// over it once whole; or the output itself when it is there and no regular
// file (a device such as /dev/null), which no rename may replace.
struct CopyOutput {
    BlockTarget target;     // named as the output, in messages too
    std::string path;       // the output as typed
    std::string written;    // the name of the file written: the temporary file, or `path`
    FileIdentity identity;  // the file written, removed again on failure
    EditLock lock;          // held on an output that is there, which the copy replaces
    bool replaces = false;  // written to a temporary file
};

// Opens the copy's output. The output is refused when it is the demo
// itself, under whatever name, and when it is there but cannot be written;
// an output that is a regular file is held with an EditLock until the copy
// has taken its place.
Outcome openCopyOutput(const OpenDemo& demo, const std::string& outPath, const std::string& outName,
                       CopyOutput& output) {
    output.target.name = outName;
    output.path = outPath;
    const FileIdentity reached = identifyTarget(outPath);
    if (sameFile(reached, identifyStream(demo.file)))
        return refuse("Error: \"%s\" is the LMP itself; copy into another file\n", outName.c_str());
    FileError error;
    std::FILE* existing = nullptr;
    if (reached.exists) {
        existing = openForWriting(outPath, error);
        if (existing == nullptr && interruptionSignal() != 0) return interruptedRun(NO_COPY);
        if (existing == nullptr) return refuse("Error: can't open \"%s\"!\n", outName.c_str());
        if (!reached.regular) {
            output.target.file = existing;
            output.written = outPath;
            output.identity = identifyStream(existing);
            return proceed();
        }
        if (Outcome locked = lockForEdit(output.lock, existing, outPath, outName, NO_COPY); locked.refused) {
            std::fclose(existing);
            return locked;
        }
    }
    // An output that is there keeps its permission bits; a new one gets
    // those of any new file.
    output.target.file = createTemporaryFile(outPath, existing, output.written, error);
    if (existing != nullptr) std::fclose(existing);
    if (output.target.file == nullptr && existing != nullptr)
        return refuse("Error: can't create a temporary file beside \"%s\" (%s); %s\n", outName.c_str(),
                      error.text(), NO_COPY);
    if (output.target.file == nullptr) return refuse("Error: can't open \"%s\"!\n", outName.c_str());
    output.identity = identifyStream(output.target.file);
    output.replaces = true;
    return proceed();
}

// Closes the output and, when the copy is whole, puts it in the output's
// place and prints "Done!"; otherwise removes what was written.
Outcome finishCopy(CopyOutput& output, CopyStatus status, const BlockReader& source) {
    if (status == CopyStatus::Done && output.replaces && !flushBlockTarget(output.target))
        status = CopyStatus::WriteFailed;
    if (!closeBlockTarget(output.target) && status == CopyStatus::Done) status = CopyStatus::WriteFailed;
    if (status == CopyStatus::Done && interruptionSignal() != 0) status = CopyStatus::WriteFailed;
    if (status != CopyStatus::Done) {
        removeWrittenFile(output.written, output.identity);
        return copyFailure(status, source, output.target, NO_COPY);
    }
    if (output.replaces) {
        if (FileError failed = replaceFile(output.written, output.path); failed.failed()) {
            removeWrittenFile(output.written, output.identity);
            if (interruptionSignal() != 0) return interruptedRun(NO_COPY);
            return refuse("Error: could not put the copy in the place of \"%s\" (%s); %s\n",
                          output.target.name.c_str(), failed.text(), NO_COPY);
        }
    }
    std::printf("Done!\n");
    return proceed();
}

}  // namespace

Outcome copyRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, const std::string& outPath,
                  const std::string& outName) {
    CopyOutput output;
    if (Outcome opened = openCopyOutput(demo, outPath, outName, output); opened.refused) return opened;

    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    CopyStatus status = copyHeader(source, output.target, demo.layout);
    const std::uint32_t tics = to - from + 1;
    if (status == CopyStatus::Done) status = copyGametics(source, nullptr, demo.layout, demo.playerCount, from);
    if (status == CopyStatus::Done)
        status = copyGametics(source, &output.target, demo.layout, demo.playerCount, tics);
    if (status == CopyStatus::Done) status = finishDemo(source, output.target, demo, tics);
    return finishCopy(output, status, source);
}

}  // namespace tikvor
