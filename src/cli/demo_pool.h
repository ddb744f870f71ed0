// The threads of a run over several demos: each demo is read by one of them,
// and its output is handed to the calling thread, which puts the outputs out
// in the order the demos were given. Handing a demo out costs a few atomic
// operations, not a system call: the demos are claimed from one counter, and
// each output goes through a slot of its own, whose one waiter, if any, is
// woken alone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace tikvor {

// What one demo puts out, and whether it was refused.
struct DemoOutput {
    std::string text;
    bool refused = false;
    std::uint32_t fileSize = 0;  // the demo's bytes, 0 when it was not opened: how many to claim next
    // Memory ran short while the demo was read: a thread of the pool reads
    // no more, and the calling thread reads this demo again itself.
    bool outOfMemory = false;
};

// How far the threads may run ahead of the demo being put out, beyond one
// demo a thread: a bound on the outputs held (a few KiB each), whatever the
// number of demos.
constexpr std::uint32_t OUTPUTS_AHEAD = 256;

// The processors this process may run on.
std::uint32_t usableProcessors();

// Reads demos 0 to count - 1 with up to `threads` threads (the calling thread
// alone for 1, or when the system makes none): `read(index)` runs in one of
// them, then `put(index, output)` in the calling thread, in the order of the
// indexes. As many threads as the processors start at once; more, up to
// `threads`, only while reads wait for the disk (on Linux, which counts a
// thread's reads; elsewhere all start at once). `threadEnd` runs in each
// thread made, as it ends.
//
// Memory that runs short takes no thread down and changes no output: a
// thread that cannot be started leaves the work to the others; one whose
// read finds no memory (`read` throws std::bad_alloc or returns an output
// marked outOfMemory) reads no more, and the calling thread reads that demo
// itself, as it reads every demo with one thread; the last thread to stop
// so hands the demos left to it unread. A read in the calling thread that
// throws std::bad_alloc gives an output that is refused and empty, and the
// demos after it are read on.
void readInOrder(std::uint32_t count, std::uint32_t threads, const std::function<DemoOutput(std::uint32_t)>& read,
                 const std::function<void(std::uint32_t, const DemoOutput&)>& put,
                 const std::function<void()>& threadEnd);

}  // namespace tikvor
