// The byte-copy steps that the edits share: the header, runs of whole
// gametics, commands up to the end marker, the end of a demo (its marker and
// footer), and the temporary demo that is written beside the run and then
// takes the demo's place. Everything is read through a BlockReader and moves
// in its blocks, so an edit runs in fixed memory at disk speed; an
// interruption (edit/interruption.h) stops a copy between two blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "demo/block_reader.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "edit/file_replace.h"
#include "edit/view_change.h"

namespace tikvor {

// A stream written in blocks; the first failure is kept for the message.
// Small writes wait in `pending` until a block's worth has come, so that a
// pass that keeps many short stretches makes few system calls.
struct BlockTarget {
    std::FILE* file = nullptr;
    std::string name;
    FileError error;
    std::uint64_t written = 0;  // bytes written so far, those pending included
    std::vector<std::uint8_t> pending;
};

constexpr std::size_t WRITE_BUFFER_SIZE = READ_BUFFER_SIZE;

// Writes `count` bytes, or keeps them pending; false, with the error kept,
// when a write fails or an interruption has come (EINTR).
bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count);

// Writes what is pending. Every step that writes past writeBlock (the
// kernel copy, a write at another offset) and the flush and close do so
// first.
bool drainBlockTarget(BlockTarget& target);

// Writes the target's file through to the disk (flushFile) before it is
// renamed; a failure becomes the target's error unless one came first.
bool flushBlockTarget(BlockTarget& target);

// Closes the target's stream and sets `file` to nullptr. A failed close (a
// write it made failing) becomes the target's error unless one came first.
// Returns whether the close succeeded.
bool closeBlockTarget(BlockTarget& target);

enum class CopyStatus { Done, ReadFailed, WriteFailed, NoEndMarker };

// Copies the layout's header (prefix included) from byte 0 of `demo` to
// `target`, with the view byte set to the low 8 bits of `newView` unless that
// is NO_VIEW_CHANGE. Leaves the reader at the first command.
CopyStatus copyHeader(BlockReader& demo, BlockTarget& target, const DemoLayout& layout,
                      std::int16_t newView = NO_VIEW_CHANGE);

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

// Ends a demo written from `demo` whose stream holds `tics` whole gametics:
// END_MARKER, then the demo's footer as it stands, then, with an
// ActionBytes prefix, the marker's offset and the gametic count in the header.
CopyStatus finishDemo(BlockReader& source, BlockTarget& target, const OpenDemo& demo, std::uint32_t tics);

// The refusal for a demo that cannot be opened for writing, nothing changed.
Outcome demoNotWritable(const OpenDemo& demo, const FileError& error);

// The refusal for a run stopped by the interruption noted: "Error:
// interrupted by SIGTERM; " and what became of the files (`aftermath`), its
// exit status 128 + the signal.
Outcome interruptedRun(const char* aftermath);

// The refusal for a copy that stopped with `status`: names the file that
// failed, then says what became of the files (`aftermath`). When an
// interruption stopped it, the interruptedRun refusal.
Outcome copyFailure(CopyStatus status, const BlockReader& source, const BlockTarget& target,
                    const char* aftermath);

// Takes `lock` on the file open as `file` at `path` (shown as `name`) for
// an edit that will change or replace it; refuses, saying `aftermath`, when
// another run holds it or has replaced it since this run opened it.
Outcome lockForEdit(EditLock& lock, std::FILE* file, const std::string& path, const std::string& name,
                    const char* aftermath);

// The temporary demo a cut, a pause removal or an append writes.
struct TemporaryDemo {
    BlockTarget target;    // its name is the file's name as created, in messages too
    FileIdentity written;  // the file created, removed again on failure
    std::int16_t newView = NO_VIEW_CHANGE;
};

// Checks that the demo may be written, creates a temporary file beside it
// (createTemporaryFile, the demo's permission bits) and copies the header
// into it with the view byte of `newView`. Leaves `source` at the first
// command. On refusal nothing is left.
Outcome createTemporaryDemo(const OpenDemo& demo, BlockReader& source, std::int16_t newView,
                            TemporaryDemo& temporary);

// What the refusals of an edit that writes a temporary demo say of the files.
inline constexpr const char* LMP_UNCHANGED = "the LMP is unchanged";

// Closes the temporary demo and removes it: the edit stopped with `status`
// (a failed read names `source`); the refusal ends with `aftermath`.
Outcome abandonTemporaryDemo(TemporaryDemo& temporary, CopyStatus status, const BlockReader& source,
                             const char* aftermath = LMP_UNCHANGED);

// Flushes and closes the temporary demo, closes the demo, puts the
// temporary demo in the demo's place by one rename and prints "Done!" (and
// the view line). When the temporary demo cannot be flushed or closed, or an
// interruption has come, it is abandoned; when the rename fails, the demo is
// unchanged and the edited demo is kept under its temporary name.
Outcome replaceDemoWithTemporary(TemporaryDemo& temporary, const BlockReader& source, OpenDemo& demo);

}  // namespace tikvor
