#include "demo/open_demo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <span>
#include <vector>

#include "demo/block_reader.h"
#include "demo/tic_stream.h"

namespace tikvor {

namespace {

// The size and the seeks need 64-bit file offsets (_FILE_OFFSET_BITS=64,
// also with MinGW-w64), or a larger file would pass for a small one.
static_assert(sizeof(off_t) >= 8);

// The first bytes read to tell the layout; more when a prefix runs longer.
constexpr std::size_t HEAD_READ_SIZE = std::size_t{64} * 1024;

Outcome cannotRead(const OpenDemo& demo) {
    return refuse("Error: cannot read file \"%s\"\n", demo.name.c_str());
}

Outcome tooShort(const OpenDemo& demo) {
    return refuse("Error: \"%s\" is too short for an LMP (%lu %s)\n", demo.name.c_str(),
                  static_cast<unsigned long>(demo.fileSize), demo.fileSize == 1 ? "byte" : "bytes");
}

// The file's last byte, or -1 when it has none or it cannot be read.
int lastByte(const OpenDemo& demo) {
    std::uint8_t last = 0;
    return demo.fileSize > 0 && readAt(readSource(demo), demo.fileSize - 1, &last, 1) ? last : -1;
}

Outcome lastByteNot128(int last) { return refuse("Error: last byte not 128 (=%d). Invalid LMP\n", last); }

// The checks of every other layout: the version, a whole header, and an end
// marker at a command start, after which the footer begins. `unendedLast`:
// the last byte of a 1.4 to 1.10 demo read so, whose refusal it gives when
// no end marker is found; -1 for the other layouts. `head` holds the first
// bytes of the file.
Outcome endStream(OpenDemo& demo, StreamEnd end);

Outcome checkStream(OpenDemo& demo, std::span<const std::uint8_t> head, int unendedLast) {
    const DemoLayout& layout = demo.layout;
    if (demo.fileSize < std::uint64_t{layout.headerSize} + 1) return tooShort(demo);
    if (head[layout.versionOffset] < MIN_VERSION)
        return refuse("Versions below 1.4 not supported! (=%d)\n", head[layout.versionOffset]);
    if (layout.prefix == PrefixKind::ActionBytes) {
        demo.storedEndOffset = readBigEndian32(head.data() + layout.storedEndOffsetAt);
        demo.storedTics = readBigEndian32(head.data() + layout.storedTicsAt);
    }
    BlockReader& reader = demo.reader;
    seekReader(reader, layout.headerSize);
    demo.unendedLast = unendedLast;
    if (demo.streamEndLater) return proceed();
    if (demo.watcher != nullptr) demo.watcher->begin(demo);
    const StreamEnd end = findStreamEnd(reader, layout, demo.markerOffset, demo.commandCount, demo.watcher);
    return endStream(demo, end);
}

// The refusals and figures of the stream's end that findStreamEnd found.
Outcome endStream(OpenDemo& demo, StreamEnd end) {
    BlockReader& reader = demo.reader;
    switch (end) {
    case StreamEnd::Found: break;
    case StreamEnd::ReadFailed: return cannotRead(demo);
    case StreamEnd::NoEndMarker:
        if (demo.unendedLast >= 0) return lastByteNot128(demo.unendedLast);
        return refuse("Error: no command in \"%s\" starts with the end marker 128 before the end of the file; "
                      "the LMP has no end\n",
                      demo.name.c_str());
    }
    demo.streamSize = demo.markerOffset + 1;
    // The footer of a demo that fits one block is in the reader already.
    demo.footer =
        describeFooter(holdingReaderBytes(readSource(demo), reader), demo.streamSize, demo.fileSize - demo.streamSize);
    return proceed();
}

// The classic checks, in their order: the last byte, the version, a whole
// header. A demo of versions 1.4 to 1.10 whose last byte is not END_MARKER
// is read as a stream with a footer; one in which no command starts with
// END_MARKER keeps the last byte's refusal. `head` holds the first bytes of
// the file.
Outcome checkClassic(OpenDemo& demo, std::span<const std::uint8_t> head) {
    const int last = head.size() == demo.fileSize && !head.empty() ? head.back() : lastByte(demo);
    if (last != END_MARKER) {
        if (!demo.layout.footerWhenUnended || demo.fileSize <= demo.layout.headerSize) return lastByteNot128(last);
        demo.layout.classic = false;
        return checkStream(demo, head, last);
    }
    if (head[0] < MIN_VERSION) return refuse("Versions below 1.4 not supported! (=%d)\n", head[0]);
    if (demo.fileSize < HEADER_SIZE + 1) return tooShort(demo);
    demo.markerOffset = demo.fileSize - 1;
    demo.streamSize = demo.fileSize;
    seekReader(demo.reader, HEADER_SIZE);
    return proceed();
}

// The layout and the header from the first block the reader holds; a header
// that runs beyond it is read on its own into `longHead`. Returns the bytes
// from the file's start that hold the header, or all of a shorter file.
Outcome detectFromReader(OpenDemo& demo, std::vector<std::uint8_t>& longHead, std::span<const std::uint8_t>& head) {
    BlockReader& reader = demo.reader;
    const std::size_t have = fillReader(reader, std::min<std::size_t>(READ_BUFFER_SIZE, demo.fileSize));
    if (reader.error != 0) return cannotRead(demo);
    head = {readerData(reader), have};
    const bool wholeFile = have == demo.fileSize;
    const LayoutMatch match = detectLayout(head, wholeFile);
    if (wholeFile || (!match.needsMoreBytes && have >= match.layout.headerSize)) {
        demo.layout = match.layout;
        if (have >= demo.layout.headerSize) demo.header = decodeHeader(demo.layout, head.data());
        workOutFigures(demo);
        return proceed();
    }
    if (Outcome detected = detectDemo(demo, longHead); detected.refused) return detected;
    head = longHead;
    return proceed();
}

}  // namespace

namespace {

#ifdef _WIN32
// Windows has no FIFOs to wait for, and reads a stream.
bool openRegularFile(OpenDemo& demo, struct stat& info) {
    demo.file = std::fopen(demo.path.c_str(), "rb");
    if (demo.file == nullptr) return false;
    demo.fd = _fileno(demo.file);
    std::setvbuf(demo.file, nullptr, _IONBF, 0);
    return fstat(demo.fd, &info) == 0 && S_ISREG(info.st_mode);
}
#else
// Opened without waiting: opening a FIFO for reading would wait for a
// writer, and hold up every demo after it. Once the file is known to be a
// regular one, the descriptor blocks again as any other (O_NONBLOCK is the
// one status flag it was opened with).
bool openRegularFile(OpenDemo& demo, struct stat& info) {
    demo.fd = ::open(demo.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (demo.fd < 0 || fstat(demo.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (fcntl(demo.fd, F_SETFL, 0) != 0) return false;
    if (demo.withoutStream) return true;
    demo.file = fdopen(demo.fd, "rb");
    // The block reader asks for whole blocks; the stream's own buffer would
    // only split them.
    if (demo.file != nullptr) std::setvbuf(demo.file, nullptr, _IONBF, 0);
    return demo.file != nullptr;
}
#endif

}  // namespace

DemoFile openDemoFile(OpenDemo& demo) {
    struct stat info {};
    if (!openRegularFile(demo, info)) return DemoFile::NotOpened;
    if (static_cast<std::uint64_t>(info.st_size) > MAX_DEMO_SIZE) return DemoFile::TooLarge;
    demo.fileSize = static_cast<std::uint32_t>(info.st_size);
    return DemoFile::Opened;
}

Outcome demoTooLarge(const OpenDemo& demo) {
    return refuse("Error: \"%s\" is 4 GiB or larger; LMP files that large are not supported\n", demo.name.c_str());
}

Outcome openDemo(OpenDemo& demo) {
    switch (openDemoFile(demo)) {
    case DemoFile::NotOpened: return refuse("Error: cannot open file \"%s\"\n", demo.name.c_str());
    case DemoFile::TooLarge: return demoTooLarge(demo);
    default: return describeDemo(demo);
    }
}

std::optional<std::uint64_t> endByFileSize(const OpenDemo& demo) {
    if (!demo.layout.classic || demo.fileSize < std::uint64_t{demo.layout.headerSize} + 1 ||
        lastByte(demo) != END_MARKER)
        return std::nullopt;
    return demo.fileSize - 1;
}

Outcome detectDemo(OpenDemo& demo, std::vector<std::uint8_t>& head) {
    for (std::size_t want = HEAD_READ_SIZE;; want *= 4) {
        head.resize(std::min<std::size_t>(want, demo.fileSize));
        if (!head.empty() && !readAt(readSource(demo), 0, head.data(), head.size())) return cannotRead(demo);
        const bool wholeFile = head.size() == demo.fileSize;
        LayoutMatch match = detectLayout(head, wholeFile);
        if (match.needsMoreBytes && !wholeFile) continue;
        demo.layout = match.layout;
        if (head.size() >= demo.layout.headerSize || wholeFile) break;
    }
    if (head.size() >= demo.layout.headerSize) demo.header = decodeHeader(demo.layout, head.data());
    workOutFigures(demo);
    return proceed();
}

Outcome describeDemo(OpenDemo& demo) {
    demo.reader = makeBlockReader(readSource(demo), demo.name, 0);
    std::vector<std::uint8_t> longHead;
    std::span<const std::uint8_t> head;
    if (Outcome detected = detectFromReader(demo, longHead, head); detected.refused) return detected;
    Outcome checked = demo.layout.classic ? checkClassic(demo, head) : checkStream(demo, head, -1);
    if (checked.refused) return checked;
    workOutFigures(demo);
    return proceed();
}

Outcome finishStreamEnd(OpenDemo& demo, StreamEnd end, std::uint64_t markerOffset, std::uint64_t commands) {
    if (demo.layout.classic) return proceed();
    demo.markerOffset = markerOffset;
    demo.commandCount = commands;
    if (Outcome ended = endStream(demo, end); ended.refused) return ended;
    workOutFigures(demo);
    return proceed();
}

void workOutFigures(OpenDemo& demo) {
    demo.presence = presenceFlags(demo.header);
    demo.playerCount = countPlayers(demo.presence);
    if (demo.playerCount == 0)
        demo.totalTics = 0;
    else if (demo.layout.classic)
        demo.totalTics = countTotalTics(demo.fileSize, demo.playerCount);
    else
        demo.totalTics = static_cast<std::uint32_t>(demo.commandCount / demo.playerCount);
}

void closeDemo(OpenDemo& demo) {
    if (demo.file != nullptr)
        std::fclose(demo.file);
#ifndef _WIN32
    else if (demo.fd >= 0)
        ::close(demo.fd);
#endif
    demo.file = nullptr;
    demo.fd = -1;
    demo.reader = BlockReader{};
}

}  // namespace tikvor
