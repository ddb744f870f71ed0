#include "text/compile.h"

#include "write/block_target.h"
#include "edit/byte_copy.h"
#include "write/edit_refusal.h"
#include "write/file_replace.h"
#include "write/interruption.h"
#include "write/temporary_demo.h"
#include "text/line_reader.h"
#include "text/text_parser.h"

namespace tikvor {

namespace {

constexpr DemoWords COMPILED_DEMO{"no demo was written", "the compiled demo", "the target is unchanged",
                                  "the compiled demo"};

// The parser's bytes, into the new demo's writer.
class TargetSink final : public DemoSink {
public:
    explicit TargetSink(BlockTarget& target) : target_(target) {}
    bool write(const std::uint8_t* bytes, std::size_t count) override { return writeBlock(target_, bytes, count); }

private:
    BlockTarget& target_;
};

// Opens the demo just written (`path`) as any demo is opened, for its report
// under the target's name.
Outcome describeWritten(const std::string& path, const std::string& name, OpenDemo& compiled) {
    compiled.path = path;
    compiled.name = name;
    Outcome opened = openDemo(compiled);
    closeDemo(compiled);
    if (opened.refused)
        return refuse("Error: the compiled demo does not open as it should: %s", opened.message.c_str());
    return proceed();
}

}  // namespace

Outcome compileDemo(const CompileFiles& files, OpenDemo& compiled, bool& described) {
    described = false;
    if (sameFile(identifyTarget(files.outPath), identifyStream(files.text)))
        return refuse("Error: \"%s\" is the text itself; compile into another file\n", files.outName.c_str());
    TemporaryDemo output;
    if (Outcome opened = openDemoTarget(output, files.outPath, files.outName, COMPILED_DEMO); opened.refused)
        return opened;
    // A pipe gets the demo once it is whole, its stored figures set.
    if (Outcome held = holdUntilWhole(output); held.refused) {
        discardTemporaryDemo(output);
        return held;
    }

    LineReader lines(files.text);
    TargetSink sink(output.target);
    CompiledDemo demo;
    std::string refusal;
    const ParseStatus status = parseText(lines, sink, demo, refusal);
    // What became of the target, said when a step fails: bytes that went
    // into a device written directly stay there, and the refusal says how
    // many.
    const auto aftermath = [&output] { return targetAftermath(output, COMPILED_DEMO.aftermath); };
    Outcome failed;
    if (status == ParseStatus::Refused) {
        failed = Outcome{true, refusal, 0};
        if (const std::string said = aftermath(); said != COMPILED_DEMO.aftermath)
            failed.message.insert(failed.message.size() - 1, "; " + said);
    } else if (status == ParseStatus::ReadFailed) {
        failed = refuse("Error: could not read \"%s\" (%s); %s\n", files.textName.c_str(),
                        FileError{lines.error()}.text(), aftermath().c_str());
    } else if (status == ParseStatus::WriteFailed ||
               writeStoredFigures(output.target, demo.layout, demo.markerOffset,
                                  static_cast<std::uint32_t>(demo.tics)) != CopyStatus::Done ||
               !drainBlockTarget(output.target)) {
        failed = writeFailure(output.target, aftermath().c_str());
    } else if (output.replaces) {
        failed = describeWritten(output.temporaryPath, files.outName, compiled);
    }
    if (failed.refused || interruptionSignal() != 0) {
        discardTemporaryDemo(output);
        return interruptionSignal() != 0 ? interruptedRun(aftermath().c_str()) : failed;
    }
    described = output.replaces;
    return commitTemporaryDemo(output);
}

}  // namespace tikvor
