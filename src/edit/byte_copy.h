// The byte-copy steps that the edits share: the header, runs of whole
// gametics, commands up to the end marker, and the temporary demo that is
// written beside the demo and then takes its place. Everything moves in
// blocks of COPY_BLOCK_SIZE, so an edit runs in fixed memory at disk speed;
// an interruption (edit/interruption.h) stops a copy between two blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "edit/file_replace.h"
#include "edit/view_change.h"

namespace tikvor {

constexpr std::size_t COPY_BLOCK_SIZE = std::size_t{64} * 1024;

// A stream read a block at a time. A refill keeps the bytes not yet used at
// the front of the buffer, so a gametic of up to 16 bytes never straddles one.
struct BlockSource {
    std::FILE* file = nullptr;  // the caller opens and closes it
    std::string name;           // for messages
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t next = 0;    // the first byte not yet used
    std::size_t filled = 0;  // bytes of buffer that hold file data
    bool atEnd = false;      // a read found the end of the file
    FileError error;         // a read failed
};

// A source reading `file`, which must first be placed with seekSource (or
// copyHeader): its reads pass by the stream's own buffer.
BlockSource makeBlockSource(std::FILE* file, const std::string& name);

// Moves the source to byte `offset` of its file; false when the seek fails.
bool seekSource(BlockSource& source, std::uint64_t offset);

// Reads on until at least `want` bytes (at most 16 more than a block) are
// buffered or the file has ended; returns how many are buffered. An
// interruption stops the reads as a failed read (EINTR).
std::size_t fillSource(BlockSource& source, std::size_t want);

inline const std::uint8_t* sourceData(const BlockSource& source) { return source.buffer.get() + source.next; }
inline std::uint8_t* sourceData(BlockSource& source) { return source.buffer.get() + source.next; }

// A stream written in blocks; the first failure is kept for the message.
struct BlockTarget {
    std::FILE* file = nullptr;
    std::string name;
    FileError error;
};

// Writes `count` bytes; false, with the error kept, when the write fails or
// an interruption has come (EINTR).
bool writeBlock(BlockTarget& target, const std::uint8_t* bytes, std::size_t count);

// Writes the target's file through to the disk (flushFile) before it is
// renamed; a failure becomes the target's error unless one came first.
bool flushBlockTarget(BlockTarget& target);

// Closes the target's stream and sets `file` to nullptr. A failed close (a
// write it made failing) becomes the target's error unless one came first.
// Returns whether the close succeeded.
bool closeBlockTarget(BlockTarget& target);

// The offset of the first command start in `data` that holds END_MARKER, or
// `count` when there is none; command starts lie every 4 bytes from 0.
inline std::size_t findEndMarker(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; i += TIC_COMMAND_SIZE)
        if (data[i] == END_MARKER) return i;
    return count;
}

enum class CopyStatus { Done, ReadFailed, WriteFailed, NoEndMarker };

// Copies the 13 header bytes from byte 0 of `demo` to `target`, with the view
// byte set to the low 8 bits of `newView` unless that is NO_VIEW_CHANGE.
// Leaves the source at byte 13.
CopyStatus copyHeader(BlockSource& demo, BlockTarget& target, std::int16_t newView = NO_VIEW_CHANGE);

// Copies exactly `count` bytes; a file that ends sooner is a failed read.
CopyStatus copyBytes(BlockSource& source, BlockTarget& target, std::uint64_t count);

// Copies whole 4-byte commands up to and including the first command whose
// first byte is END_MARKER; a byte of 128 anywhere else is data. `length` is
// set to the bytes before the marker. With `target` nullptr only counts.
// NoEndMarker when the file ends first (what was copied is then the caller's
// to throw away).
CopyStatus copyCommandsToEnd(BlockSource& source, BlockTarget* target, std::uint64_t& length);

// The refusal for a demo that cannot be opened for writing, nothing changed.
Outcome demoNotWritable(const OpenDemo& demo, const FileError& error);

// The refusal for a run stopped by the interruption noted: "Error:
// interrupted by SIGTERM; " and what became of the files (`aftermath`), its
// exit status 128 + the signal.
Outcome interruptedRun(const char* aftermath);

// The refusal for a copy that stopped with `status`: names the file that
// failed, then says what became of the files (`aftermath`). When an
// interruption stopped it, the interruptedRun refusal.
Outcome copyFailure(CopyStatus status, const BlockSource& source, const BlockTarget& target,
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
// into it with the view byte of `newView`. Leaves `source` at byte 13. On
// refusal nothing is left.
Outcome createTemporaryDemo(const OpenDemo& demo, BlockSource& source, std::int16_t newView,
                            TemporaryDemo& temporary);

// Closes the temporary demo and removes it: the edit stopped with `status`
// (a failed read names `source`).
Outcome abandonTemporaryDemo(TemporaryDemo& temporary, CopyStatus status, const BlockSource& source);

// Flushes and closes the temporary demo, closes the demo, puts the
// temporary demo in the demo's place by one rename and prints "Done!" (and
// the view line). When the temporary demo cannot be flushed or closed, or an
// interruption has come, it is abandoned; when the rename fails, the demo is
// unchanged and the edited demo is kept under its temporary name.
Outcome replaceDemoWithTemporary(TemporaryDemo& temporary, const BlockSource& source, OpenDemo& demo);

}  // namespace tikvor
