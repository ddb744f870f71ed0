#include "edit/append.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "demo/tic_stream.h"
#include "edit/byte_copy.h"
#include "edit/demo_rewrite.h"
#include "write/edit_refusal.h"
#include "write/file_replace.h"
#include "write/interruption.h"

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

const char* const NOTHING_APPENDED = "nothing was appended";

// Why the second demo could not be opened: `code`, what the open left in
// errno, unless its name stands for something other than a regular file.
const char* whyNotOpened(const OpenDemo& second, int code) {
    const FileIdentity reached = identifyTarget(second.path);
    if (reached.exists && !reached.regular) return "not a regular file";
    return FileError{code != 0 ? code : EIO}.text();
}

// Opens the second demo as the demo is opened and tells its layout. Its
// tic stream is not stepped through: its commands are copied as its end
// marker is found.
Outcome openSecond(OpenDemo& second) {
    errno = 0;
    const DemoFile opened = openDemoFile(second);
    const int code = errno;
    switch (opened) {
    case DemoFile::NotOpened:
        if (interruptionSignal() != 0) return interruptedRun(NOTHING_APPENDED);
        return refuse("Error: can't open \"%s\" (%s); %s\n", second.name.c_str(), whyNotOpened(second, code),
                      NOTHING_APPENDED);
    case DemoFile::TooLarge: return demoTooLarge(second);
    default: break;
    }
    std::vector<std::uint8_t> head;
    return detectDemo(second, head);
}

// Where the second demo's commands end, when that is known before they are
// copied: from its file size (endByFileSize) when the demo too is read by
// its size (a demo read to its first end marker must get none before its
// own), or, when the new demo might reach MAX_DEMO_SIZE, from a pass to the
// second demo's first end marker, which also counts its commands. Refuses
// a new demo that would reach MAX_DEMO_SIZE, before anything is written.
Outcome findSecondEnd(const OpenDemo& demo, OpenDemo& second, std::optional<std::uint64_t>& end,
                      std::uint64_t& commands) {
    const std::uint64_t start = second.layout.headerSize;
    if (demo.layout.classic) end = endByFileSize(second);
    if (end) commands = (*end - start) / second.layout.commandSize;
    // The new demo: the demo up to its marker, the second demo's commands,
    // the marker, the demo's footer.
    auto newSize = [&](std::uint64_t secondEnd) {
        return demo.markerOffset + (secondEnd > start ? secondEnd - start : 0) + 1 + demo.footer.size;
    };
    if (!end && newSize(second.fileSize) > MAX_DEMO_SIZE) {
        BlockReader reader = makeBlockReader(second.file, second.name, start);
        std::uint64_t marker = 0;
        switch (findStreamEnd(reader, second.layout, marker, commands)) {
        case StreamEnd::Found: end = marker; break;
        case StreamEnd::ReadFailed: return copyFailure(CopyStatus::ReadFailed, reader, BlockTarget{}, NOTHING_APPENDED);
        case StreamEnd::NoEndMarker:
            return copyFailure(CopyStatus::NoEndMarker, reader, BlockTarget{}, NOTHING_APPENDED);
        }
    }
    const std::uint64_t size = newSize(end ? *end : second.fileSize);
    if (size > MAX_DEMO_SIZE)
        return refuse("Error: appending \"%s\" would make an LMP of %llu bytes, 4 GiB or larger; LMP files "
                      "that large are not supported; %s\n",
                      second.name.c_str(), static_cast<unsigned long long>(size), NOTHING_APPENDED);
    return proceed();
}

}  // namespace

Outcome appendDemo(OpenDemo& demo, const std::string& appendPath, const std::string& appendName,
                   std::int16_t newView) {
    OpenDemo second;
    second.path = appendPath;
    second.name = appendName;
    std::optional<std::uint64_t> secondEnd;
    std::uint64_t count = 0;
    Outcome checked = openSecond(second);
    if (!checked.refused) checked = checkSameLayout(demo, second);
    if (!checked.refused) checked = findSecondEnd(demo, second, secondEnd, count);
    if (checked.refused) {
        closeDemo(second);
        return checked;
    }

    // The demo up to its end marker, the second demo's commands up to its
    // own (found as they are copied when its end is not known), then the
    // demo's end: its marker and footer. A damaged second demo leaves only
    // the temporary file, which is removed.
    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    TemporaryDemo temporary;
    if (Outcome created = startDemoRewrite(demo, source, newView, temporary); created.refused) {
        closeDemo(second);
        return created;
    }
    const BlockReader* failed = &source;
    const char* aftermath = nullptr;
    // Commands that do not end at the marker would put the second demo's
    // out of step: refused as the cut refuses them.
    CopyStatus status = copyCommandsUpTo(source, temporary.target, demo.layout, demo.markerOffset);
    BlockReader commands;
    if (status == CopyStatus::Done) {
        commands = makeBlockReader(second.file, appendName, second.layout.headerSize);
        failed = &commands;
        status = secondEnd ? copyCommandsUpTo(commands, temporary.target, second.layout, *secondEnd)
                           : copyCommandsToEnd(commands, temporary.target, second.layout, count);
        if (status == CopyStatus::NoEndMarker || status == CopyStatus::CutShort || status == CopyStatus::ReadFailed)
            aftermath = NOTHING_APPENDED;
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
