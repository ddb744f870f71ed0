// The tic stream: the commands from the end of the header up to the first
// command whose first byte is END_MARKER, stepped through command by command
// as the layout says how long each one is.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/block_reader.h"
#include "demo/layout.h"
#include "demo/processor.h"

namespace tikvor {

// What a run of buffered bytes holds, from a command start on.
struct CommandRun {
    std::size_t bytes = 0;     // of the whole commands measured
    std::uint64_t commands = 0;
    bool marker = false;       // the next command start holds END_MARKER
};

// Measures at most `maxCommands` whole commands of `data` (`have` bytes,
// starting at a command start), stopping at a command start that holds
// END_MARKER; a byte of 128 anywhere else is data. A command that `have`
// cuts short is not measured. Fixed-length commands are looked at `width`
// bytes at a time.
CommandRun measureCommands(const DemoLayout& layout, const std::uint8_t* data, std::size_t have,
                           std::uint64_t maxCommands = UINT64_MAX, VectorWidth width = widestVectors());

// Picks commands by their buttons byte (the last of a fixed-length
// command): those whose buttons, masked by `mask`, are `value`.
struct ButtonsTest {
    std::uint8_t mask = 0;
    std::uint8_t value = 0;
};

// The offset of the first command of `data` (`bytes` bytes of whole commands
// of the layout's fixed length) that starts with END_MARKER or whose buttons
// byte `test` picks, or `bytes`. Looked at `width` bytes at a time.
std::size_t findMarkedCommand(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, ButtonsTest test,
                              VectorWidth width = widestVectors());

enum class StreamEnd { Found, NoEndMarker, ReadFailed };

struct OpenDemo;

// Shown the tic stream while opening a demo steps through it (every layout
// but the classic one): `begin` once the demo's figures are known, then the
// bytes read, from the first command on. The watcher takes whole commands of
// a fixed length, none of which starts with END_MARKER; the stream is
// measured on from there, and while the watcher is `taking`, the commands it
// left are shown to it again with the bytes read next.
class StreamWatcher {
public:
    virtual void begin(const OpenDemo& demo) = 0;
    // Returns the bytes taken from the start of `bytes`.
    virtual std::size_t take(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual bool taking() const = 0;

protected:
    ~StreamWatcher() = default;
};

// Steps from the reader's position (a command start) to the first command
// that starts with END_MARKER: its file offset in `markerOffset`, the whole
// commands before it in `commands`; shows them to `watcher` when there is
// one, which spares the search through what it takes. Leaves the reader at
// the marker.
StreamEnd findStreamEnd(BlockReader& reader, const DemoLayout& layout, std::uint64_t& markerOffset,
                        std::uint64_t& commands, StreamWatcher* watcher = nullptr);

// How a demo's commands, read as the scan reads them, ended.
enum class CommandsEnd : std::uint8_t {
    NotYet,
    EndMarker,   // a command starts with END_MARKER
    CutShort,    // the file ends within a command, or at the start of one
    ReadFailed,
};

// Whole commands of the reader's buffer, valid until the reader reads on.
struct CommandSpan {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    std::uint64_t commands = 0;
};

// Steps from the reader's position (a command start) through the commands
// as the scan reads them, a run of whole commands at a time: up to the first
// that starts with END_MARKER, the end of the file or a failed read. A
// command that the end of the file cuts short comes last, whole, each missing
// byte 0xFF; so does one of 0xFF bytes alone when the file ends at a command
// start without the end marker (the scan counts it, and says the file ended
// unexpectedly).
class CommandCursor {
public:
    CommandCursor(BlockReader& reader, const DemoLayout& layout) : reader_(reader), layout_(layout) {}

    // The next commands, at most `most` of them; none once they have ended.
    CommandSpan next(std::uint64_t most = UINT64_MAX);
    // The same, left to read again: skip() passes over what it takes of them.
    CommandSpan peek(std::uint64_t most = UINT64_MAX);
    void skip(const CommandSpan& span);
    CommandsEnd end() const { return end_; }

private:
    BlockReader& reader_;
    const DemoLayout& layout_;
    CommandsEnd end_ = CommandsEnd::NotYet;
    std::uint8_t cut_[MAX_COMMAND_SIZE] = {};
};

}  // namespace tikvor
