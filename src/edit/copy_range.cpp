#include "edit/copy_range.h"

#include <cstdio>

#include "edit/byte_copy.h"
#include "write/file_replace.h"
#include "write/temporary_demo.h"

namespace tikvor {

Outcome copyRange(OpenDemo& demo, std::uint32_t from, std::uint32_t to, const std::string& outPath,
                  const std::string& outName) {
    if (sameFile(identifyTarget(outPath), identifyStream(demo.file)))
        return refuse("Error: \"%s\" is the LMP itself; copy into another file\n", outName.c_str());
    TemporaryDemo output;
    if (Outcome opened = openDemoTarget(output, outPath, outName, NEW_OUTPUT); opened.refused) return opened;

    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    const std::uint32_t tics = to - from + 1;
    // The figures of an ActionBytes prefix go into the header as it is
    // written, so that an output that cannot seek (a pipe) gets them too:
    // the copied commands are measured first.
    StoredFigures figures{demo.layout.headerSize, tics};
    const bool stated = demo.layout.prefix == PrefixKind::ActionBytes;
    CopyStatus status = CopyStatus::Done;
    std::uint64_t start = 0;  // where gametic `from` begins, once measured
    if (stated) {
        seekReader(source, demo.layout.headerSize);
        status = copyGametics(source, nullptr, demo.layout, demo.playerCount, from);
        start = source.position;
        if (status == CopyStatus::Done) status = copyGametics(source, nullptr, demo.layout, demo.playerCount, tics);
        figures.endOffset = static_cast<std::uint32_t>(demo.layout.headerSize + (source.position - start));
    }
    if (status == CopyStatus::Done)
        status = copyHeader(source, output.target, demo.layout, NO_VIEW_CHANGE, stated ? &figures : nullptr);
    if (status == CopyStatus::Done && stated) seekReader(source, start);
    if (status == CopyStatus::Done && !stated)
        status = copyGametics(source, nullptr, demo.layout, demo.playerCount, from);
    if (status == CopyStatus::Done)
        status = copyGametics(source, &output.target, demo.layout, demo.playerCount, tics);
    if (status == CopyStatus::Done) status = finishDemo(source, output.target, demo, tics, stated);
    if (status != CopyStatus::Done) return abandonCopy(output, status, source);
    if (Outcome committed = commitTemporaryDemo(output); committed.refused) return committed;
    std::printf("Done!\n");
    return proceed();
}

}  // namespace tikvor
