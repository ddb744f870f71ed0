// What the edit tests check after a run: the lines an edit printed and every
// file left in the scratch directory.
#pragma once
#include <chrono>
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace tikvor::test {

using Files = std::map<std::string, Bytes>;

// The output after the last announcement line ("--- ..."): what the edits
// and the view change printed, or the refusal.
std::string editOutput(const std::string& out);

// `text` with the six letters of every temporary file's name in it
// ("d.lmp.tikvor-k3x9q0") written as XXXXXX, for comparing a message.
std::string maskTemporaryNames(const std::string& text);

// Whether `name` is that of a temporary file beside `target`.
bool isTemporaryOf(const std::string& name, const std::string& target);

// The dump of `demo` (written as `name`), checked to be a clean run: exit
// 0, nothing on standard error.
std::string dumpOf(const Bytes& demo, const std::string& name = "d.lmp");

// A one-player demo of about `bytes` bytes with a short pause in its first
// half; `seed` varies its commands.
Bytes largeDemo(std::uint32_t bytes, std::uint32_t seed = 0);

void writeFiles(const ScratchDir& dir, const Files& files);

// Expects the directory to hold exactly `files`, byte for byte.
void expectFiles(const ScratchDir& dir, const Files& files);

// Runs the program in `dir` as a user for whom file modes count (a read-only
// demo, a directory closed to writing): root drops to the unprivileged user
// 65534 in the child, and runs a copy of the program that this user can
// reach whatever the modes of the build directory; any other user runs as
// it is. With `workingDirectory`, a directory below `dir`, the run starts
// there.
RunResult runUnprivileged(const ScratchDir& dir, const std::string& arguments,
                          const std::string& workingDirectory = "");

// How long a test waits for a run to reach a moment that it reaches in
// milliseconds.
constexpr auto PATIENCE = std::chrono::seconds(30);

// Whether a started run has ended; it is left for finish() to collect.
bool hasEnded(const StartedRun& run);

// A FIFO in `dir` held open for reading and writing by the test, so that a
// run writing into it blocks once its buffer is full, until drain().
struct HeldPipe {
    int fd = -1;
    HeldPipe(const ScratchDir& dir, const std::string& name);
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    // Waits until the run writing into the pipe has filled it (all but a
    // page: the first write, of the header, may hold a page of its own);
    // false when it ended first.
    bool waitUntilFull(const StartedRun& run) const;

    // Reads what the run writes until it has ended; returns the bytes.
    Bytes drain(const StartedRun& run) const;
};

}  // namespace tikvor::test
