// The demo a run works on: its open stream, its names, its layout, and the
// figures that are worked out once when it is opened and that nothing
// changes afterwards.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
};

// Opens demo.path for reading and makes every check that comes before the
// header report: a regular file below 4 GiB, a layout whose header is
// whole, a version of at least 1.4; for the classic layout a last byte of
// END_MARKER, for the others an end marker at a command start. Works out the
// layout, header, figures and footer.
Outcome openDemo(OpenDemo& demo);

// The same for demo.file, already open, of demo.fileSize bytes.
Outcome describeDemo(OpenDemo& demo);

// Only the layout, the header (when the file holds it) and the figures that
// follow from them, without the checks: for a demo that is read, not
// reported. `head` is left holding the first bytes of the file.
Outcome detectDemo(OpenDemo& demo, std::vector<std::uint8_t>& head);

// Works out presence, playerCount and totalTics from the header and, for the
// classic layout, fileSize; with no player present totalTics is 0.
void workOutFigures(OpenDemo& demo);

// Closes the demo stream if it is open.
void closeDemo(OpenDemo& demo);

}  // namespace tikvor
