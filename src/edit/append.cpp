#include "edit/append.h"

#include <cstdio>
#include <vector>

#include "edit/byte_copy.h"
#include "edit/demo_rewrite.h"
#include "edit/edit_refusal.h"
#include "edit/file_replace.h"
#include "edit/interruption.h"

namespace tikvor {

namespace {

const char* prefixName(PrefixKind kind) {
    switch (kind) {
    case PrefixKind::MapNames: return "a prefix with map names";
    case PrefixKind::ActionBytes: return "a prefix with action bytes";
    default: return "no prefix";
    }
}

std::string playerList(const PresenceFlags& presence) {
    std::string list;
    for (int p = 0; p < MAX_PLAYERS; ++p)
        if (presence[p] != 0) list += " " + std::to_string(p + 1);
    return list.empty() ? " none" : list;
}

// Two demos of the classic header go together whatever they hold, with a
// footer or without; any other pair needs the same prefix, header length,
// command size and players.
Outcome checkSameLayout(const OpenDemo& demo, const OpenDemo& second) {
    const DemoLayout& a = demo.layout;
    const DemoLayout& b = second.layout;
    if (a.classicHeader && b.classicHeader) return proceed();
    const char* name = second.name.c_str();
    if (a.prefix != b.prefix)
        return refuse("Error: cannot append \"%s\": it has %s, the LMP has %s\n", name, prefixName(b.prefix),
                      prefixName(a.prefix));
    if (a.headerSize != b.headerSize)
        return refuse("Error: cannot append \"%s\": its header is %lu bytes long, the LMP's %lu\n", name,
                      static_cast<unsigned long>(b.headerSize), static_cast<unsigned long>(a.headerSize));
    if (a.commandSize != b.commandSize)
        return refuse("Error: cannot append \"%s\": its commands are %d bytes long, the LMP's %d\n", name,
                      static_cast<int>(b.commandSize), static_cast<int>(a.commandSize));
    if (demo.presence != second.presence)
        return refuse("Error: cannot append \"%s\": its players in game are%s, the LMP's%s\n", name,
                      playerList(second.presence).c_str(), playerList(demo.presence).c_str());
    return proceed();
}

// Opens the second demo and tells its layout. Only a regular file ends: a
// device such as /dev/zero would be read for ever.
Outcome openSecond(OpenDemo& second) {
    second.file = std::fopen(second.path.c_str(), "rb");
    FileIdentity identity = identifyStream(second.file);
    if (second.file == nullptr || !identity.regular) {
        if (interruptionSignal() != 0) return interruptedRun("nothing was appended");
        return refuse("Error: can't open \"%s\"!\n", second.name.c_str());
    }
    if (fseeko(second.file, 0, SEEK_END) == 0) second.fileSize = static_cast<std::uint32_t>(ftello(second.file));
    std::vector<std::uint8_t> head;
    return detectDemo(second, head);
}

}  // namespace

Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName,
                   std::int16_t newView) {
    OpenDemo second;
    second.path = appendPath;
    second.name = appendName;
    Outcome checked = openSecond(second);
    if (!checked.refused) checked = checkSameLayout(demo, second);
    if (checked.refused) {
        closeDemo(second);
        return checked;
    }

    // The demo up to its end marker, the second demo's commands up to its
    // own, found as they are copied, then the demo's end: its marker and
    // footer. A damaged second demo leaves only the temporary file, which
    // is removed.
    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    TemporaryDemo temporary;
    if (Outcome created = startDemoRewrite(demo, source, newView, temporary); created.refused) {
        closeDemo(second);
        return created;
    }
    const BlockReader* failed = &source;
    const char* aftermath = nullptr;
    CopyStatus status = copyBytes(source, temporary.target, demo.markerOffset - demo.layout.headerSize);
    BlockReader commands;
    std::uint64_t count = 0;
    if (status == CopyStatus::Done) {
        commands = makeBlockReader(second.file, appendName, second.layout.headerSize);
        failed = &commands;
        status = copyCommandsToEnd(commands, temporary.target, second.layout, count);
        if (status == CopyStatus::NoEndMarker || status == CopyStatus::ReadFailed) aftermath = "nothing was appended";
    }
    if (status == CopyStatus::Done) {
        failed = &source;
        const std::uint64_t tics = demo.playerCount == 0 ? 0 : (demo.commandCount + count) / demo.playerCount;
        status = finishDemo(source, temporary.target, demo, static_cast<std::uint32_t>(tics));
    }
    closeDemo(second);
    if (status != CopyStatus::Done) return abandonCopy(temporary, status, *failed, aftermath);
    return finishDemoRewrite(temporary, demo, newView);
}

}  // namespace tikvor
