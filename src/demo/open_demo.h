// The demo a run works on: its open stream, its names, its layout, and the
// figures that are worked out once when it is opened and that nothing
// changes afterwards.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "demo/footer.h"
#include "demo/format.h"
#include "demo/layout.h"
#include "demo/outcome.h"
#include "demo/tic_stream.h"

namespace tikvor {

// Offsets and sizes are 32-bit throughout; a larger file would give wrong
// figures and wrong edits.
constexpr std::uint64_t MAX_DEMO_SIZE = 0xFFFFFFFFull;

struct OpenDemo {
    std::FILE* file = nullptr;  // the run's one demo stream; nullptr once closed
    int fd = -1;                // its descriptor, or the demo's without a stream; -1 once closed
    // Read through `fd` alone, with no stream over it: for a run that only
    // reads (see ReadSource).
    bool withoutStream = false;
    std::string path;           // the name as typed: what is opened and created
    std::string name;           // the lower-cased name: what messages show
    std::uint32_t fileSize = 0;
    DemoLayout layout;
    DemoHeader header{};
    PresenceFlags presence{};
    std::uint32_t playerCount = 0;
    std::uint32_t totalTics = 0;
    // Where the tic stream ends: the END_MARKER's offset, and the bytes up to
    // and with it. A classic demo is taken to end at its last byte.
    std::uint64_t markerOffset = 0;
    std::uint64_t streamSize = 0;
    std::uint64_t commandCount = 0;  // whole commands before the marker (not worked out when classic)
    Footer footer;
    // The end marker offset and gametic count that an ActionBytes prefix states.
    std::uint32_t storedEndOffset = 0, storedTics = 0;
    // Shown the tic stream when opening steps through it; may be nullptr.
    StreamWatcher* watcher = nullptr;
    // Opening stops before it steps through the tic stream, for a caller
    // that reads the commands itself and then calls finishStreamEnd: a demo
    // of the classic layout is opened whole all the same.
    bool streamEndLater = false;
    // Left for finishStreamEnd: the last byte of a demo of versions 1.4 to
    // 1.10 read as a stream, whose refusal it gives without an end marker;
    // -1 for the other layouts.
    int unendedLast = -1;
    // The reader that opening read the demo with, from its first byte: what
    // it holds is there for the scan.
    BlockReader reader;
};

// What the demo is read from: its stream, or its descriptor.
inline ReadSource readSource(const OpenDemo& demo) { return ReadSource(demo.file, demo.fd); }

enum class DemoFile { Opened, NotOpened, TooLarge };

// Opens demo.path for reading, unbuffered, and sets demo.fileSize: the
// checks every demo file gets before a byte of it is read. NotOpened for
// what cannot be opened or is no regular file (only a regular file ends: a
// device such as /dev/zero would be read for ever; opening a FIFO does not
// wait for a writer), TooLarge for a file larger than MAX_DEMO_SIZE.
DemoFile openDemoFile(OpenDemo& demo);

// The refusal of a file that openDemoFile finds TooLarge.
Outcome demoTooLarge(const OpenDemo& demo);

// Opens demo.path for reading and makes every check that comes before the
// header report: a regular file below 4 GiB, a layout whose header is
// whole, a version of at least 1.4; for the classic layout a last byte of
// END_MARKER, for the others an end marker at a command start. Works out the
// layout, header, figures and footer.
Outcome openDemo(OpenDemo& demo);

// The same for demo.file, already open, of demo.fileSize bytes.
Outcome describeDemo(OpenDemo& demo);

// Finishes the opening of a demo opened with streamEndLater, whose commands
// the caller has read up to `end` (StreamEnd::Found: the END_MARKER at
// `markerOffset`, after `commands` whole commands): the refusals and figures
// that opening would have given. Nothing for a demo of the classic layout.
Outcome finishStreamEnd(OpenDemo& demo, StreamEnd end, std::uint64_t markerOffset, std::uint64_t commands);

// Only the layout, the header (when the file holds it) and the figures that
// follow from them, without the checks: for a demo that is read, not
// reported. `head` is left holding the first bytes of the file.
Outcome detectDemo(OpenDemo& demo, std::vector<std::uint8_t>& head);

// Where the commands of a demo that has only been detected end, when its
// file size tells: for the classic layout with a last byte of END_MARKER,
// that byte, before which every byte is a command's, 128 at a command start
// included (the scan reports such a byte as an early end). Otherwise none:
// the commands end at the first that starts with END_MARKER.
std::optional<std::uint64_t> endByFileSize(const OpenDemo& demo);

// Works out presence, playerCount and totalTics from the header and, for the
// classic layout, fileSize; with no player present totalTics is 0.
void workOutFigures(OpenDemo& demo);

// Closes the demo stream (or descriptor) if it is open, and gives its
// reader's buffer back.
void closeDemo(OpenDemo& demo);

}  // namespace tikvor
