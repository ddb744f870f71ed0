// The byte-copy steps that the edits share: the header, runs of whole
// gametics, commands up to the end marker, the end of a demo (its marker and
// footer). Everything is read through a BlockReader and written through a
// BlockTarget in their blocks, so an edit runs in fixed memory at disk
// speed; an interruption (write/interruption.h) stops a copy between two
// blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/block_reader.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "write/block_target.h"
#include "write/temporary_demo.h"
#include "edit/view_change.h"

namespace tikvor {

// CutShort: the demo's bytes after its whole commands do not end at the end
// marker that its file size gives (its last byte): its last command is cut
// short before it.
enum class CopyStatus { Done, ReadFailed, WriteFailed, NoEndMarker, CutShort };

// The end marker's offset and the gametic count that an ActionBytes prefix
// states, for a new demo whose figures are known before it is written.
struct StoredFigures {
    std::uint32_t endOffset = 0;
    std::uint32_t tics = 0;
};

// Copies the layout's header (prefix included) from byte 0 of `demo` to
// `target`, with the view byte set to the low 8 bits of `newView` unless that
// is NO_VIEW_CHANGE, and with `figures`, when given, in place of those an
// ActionBytes prefix states. Leaves the reader at the first command.
CopyStatus copyHeader(BlockReader& demo, BlockTarget& target, const DemoLayout& layout,
                      std::int16_t newView = NO_VIEW_CHANGE, const StoredFigures* figures = nullptr);

// Copies exactly `count` bytes; a file that ends sooner is a failed read.
CopyStatus copyBytes(BlockReader& source, BlockTarget& target, std::uint64_t count);

// Copies `count` whole gametics of `playerCount` commands from a gametic
// start, or with `target` nullptr moves past them. The caller has made sure
// the demo holds them.
CopyStatus copyGametics(BlockReader& source, BlockTarget* target, const DemoLayout& layout,
                        std::uint32_t playerCount, std::uint64_t count);

// Copies whole commands up to the first command whose first byte is
// END_MARKER, which is left unread and unwritten; a byte of 128 anywhere else
// is data. `commands` is set to the commands before the marker. Each block
// read is written up to the marker before the next is read, so when the file
// ends first (NoEndMarker) or a read fails, the commands before have been
// written: the caller drops the target. Leaves the reader at the marker.
CopyStatus copyCommandsToEnd(BlockReader& source, BlockTarget& target, const DemoLayout& layout,
                             std::uint64_t& commands);

// Copies the commands from the reader's position (a command start) up to
// the end marker at `markerOffset`, where the demo's opening (or its file
// size) put it: a byte of 128 before it is data, at a command start too.
// When fixed-length commands do not end there, the last command is cut
// short before the marker: CutShort, nothing copied. Leaves the reader at
// the marker.
CopyStatus copyCommandsUpTo(BlockReader& source, BlockTarget& target, const DemoLayout& layout,
                            std::uint64_t markerOffset);

// Whether fixed-length commands from `start` end exactly at `markerOffset`
// (always for commands with action bytes, which the opening measured).
bool commandsEndAt(const DemoLayout& layout, std::uint64_t start, std::uint64_t markerOffset);

// Ends a demo written from `demo` whose stream holds `tics` whole gametics:
// END_MARKER, then the demo's footer as it stands, then, with an
// ActionBytes prefix, the marker's offset and the gametic count in the header
// (a write back at the header's offset) unless copyHeader wrote them
// (`figuresWritten`), as it must for a target that cannot seek.
CopyStatus finishDemo(BlockReader& source, BlockTarget& target, const OpenDemo& demo, std::uint32_t tics,
                      bool figuresWritten = false);

// With an ActionBytes prefix, writes the end marker's offset and the gametic
// count into the header of the demo written to `target`, whose bytes are all
// written; with any other layout does nothing.
CopyStatus writeStoredFigures(BlockTarget& target, const DemoLayout& layout, std::uint64_t markerOffset,
                              std::uint32_t tics);

// The refusal for a copy that stopped with `status`: names the file that
// failed, then says what became of the files (`aftermath`). When an
// interruption stopped it, the interruptedRun refusal.
Outcome copyFailure(CopyStatus status, const BlockReader& source, const BlockTarget& target,
                    const char* aftermath);

// Removes the new demo whose copy stopped with `status` (a failed read names
// `source`) and refuses, saying `aftermath` or, without it, what the demo's
// words say.
Outcome abandonCopy(TemporaryDemo& demo, CopyStatus status, const BlockReader& source,
                    const char* aftermath = nullptr);

}  // namespace tikvor
