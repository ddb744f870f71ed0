#include "cli/demo_pool.h"

#ifdef __linux__
#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <condition_variable>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tikvor {

namespace {

// A thread claims up to this many demos at once while the demos it reads
// are smaller than SMALL_DEMO, so that a claim costs less beside them.
constexpr std::uint32_t SMALL_CLAIM = 4;
constexpr std::uint32_t SMALL_DEMO = 64 * 1024;

// Slots a thread adds to those of OUTPUTS_AHEAD: room for the other
// threads to read on while the demo to be put out next is a long one.
constexpr std::uint32_t SLOTS_PER_THREAD = 16;

// A read that takes this long may have waited for the disk: then the thread
// looks whether it did.
constexpr std::chrono::microseconds SLOW_READ{100};

// The last reads of a thread that tell whether its reads wait for the disk.
constexpr std::uint32_t DISK_READS_SEEN = 8;

// A slot keeps its buffer for the next demos' outputs, unless an output this
// large has grown it.
constexpr std::size_t LARGE_OUTPUT = std::size_t{16} * 1024;

// A word that a thread sleeps on until another changes it and wakes it: a
// futex on Linux, a mutex and a condition variable elsewhere (the C++
// library's own atomic wait there can miss a wake-up). Nothing is locked or
// called while nobody sleeps: the caller knows from the word's value
// whether anyone does.
class WaitWord {
public:
    std::atomic<std::uint32_t> value{0};

    // Returns once the value is no longer `old`.
    void waitWhile(std::uint32_t old) {
#ifdef __linux__
        while (value.load(std::memory_order_acquire) == old)
            ::syscall(SYS_futex, word(), FUTEX_WAIT_PRIVATE, old, nullptr, nullptr, 0);
#else
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return value.load(std::memory_order_acquire) != old; });
#endif
    }

    // After the value has changed: wakes the one thread that sleeps on it.
    void wake() {
#ifdef __linux__
        ::syscall(SYS_futex, word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
        { std::lock_guard lock(mutex_); }  // a sleeper has either seen the value or is waiting
        changed_.notify_one();
#endif
    }

private:
#ifdef __linux__
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    std::uint32_t* word() { return reinterpret_cast<std::uint32_t*>(&value); }
#else
    std::mutex mutex_;
    std::condition_variable changed_;
#endif
};

// Set in a word's value while a thread sleeps on it; the values themselves
// are demo indexes, below it.
constexpr std::uint32_t SLEEPER = 0x80000000u;

// Returns once `word` holds `wanted`, sleeping meanwhile. One thread at a
// time waits on a word.
void waitForValue(WaitWord& word, std::uint32_t wanted) {
    for (;;) {
        std::uint32_t seen = word.value.load(std::memory_order_acquire);
        if ((seen & ~SLEEPER) == wanted) return;
        if ((seen & SLEEPER) == 0 &&
            !word.value.compare_exchange_weak(seen, seen | SLEEPER, std::memory_order_acquire))
            continue;
        word.waitWhile(seen | SLEEPER);
    }
}

// Gives `word` a new value and wakes the thread that sleeps on it, if any.
void setValue(WaitWord& word, std::uint32_t value) {
    if ((word.value.exchange(value, std::memory_order_acq_rel) & SLEEPER) != 0) word.wake();
}

// One demo's output on its way, on cache lines of its own, so that threads
// filling neighbouring slots do not slow each other. Slot s serves demos s,
// s + window, s + 2 window, ... in turn.
struct alignas(64) Slot {
    WaitWord freeFor;  // the demo the slot takes next: the thread that claimed it waits for this
    WaitWord filled;   // 1 + the demo whose output is in: the putting thread waits for this
    DemoOutput output;
};

// Whether this thread's reads have gone to the disk since it last looked;
// `seen`: the blocks it had read then. Only Linux counts a thread's reads.
bool readFromDisk(long& seen) {
#if defined(__linux__) && defined(RUSAGE_THREAD)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    const bool read = usage.ru_inblock > seen;
    seen = usage.ru_inblock;
    return read;
#else
    (void)seen;
    return false;
#endif
}

// Gives this thread a file table of its own (Linux), which it starts with a
// copy of the process's. Every demo a thread reads it opens and closes
// itself, so the files stay where they are used; opening and closing then
// take no lock that the other threads take too, and a read finds its file
// without counting a reference to it. Where the system refuses, the shared
// table serves as before.
void useOwnFileTable() {
#ifdef __linux__
    (void)unshare(CLONE_FILES);
#endif
}

class DemoPool {
public:
    // `threads`: the most threads; `atOnce`: those started at once.
    DemoPool(std::uint32_t count, std::uint32_t threads, std::uint32_t atOnce,
             const std::function<DemoOutput(std::uint32_t)>& read, const std::function<void()>& threadEnd)
        : count_(count),
          mostThreads_(threads),
          claimMost_(std::clamp<std::uint32_t>(OUTPUTS_AHEAD / (2 * threads), 1, SMALL_CLAIM)),
          // More slots than the demos all threads may hold claimed, so that
          // no two threads ever wait for the same slot.
          window_(OUTPUTS_AHEAD + SLOTS_PER_THREAD * atOnce + claimMost_ * threads),
          ahead_(OUTPUTS_AHEAD / 4),
          slots_(new Slot[window_]),
          read_(read),
          threadEnd_(threadEnd) {
        for (std::uint32_t s = 0; s < window_; ++s) slots_[s].freeFor.value.store(s, std::memory_order_relaxed);
    }

    // Starts one more thread, unless all that were asked for run; false
    // when the system makes none.
    bool addThread() {
        std::lock_guard lock(threadsLock_);
        if (threads_.size() >= mostThreads_) return true;
        // Counted as reading before it starts, so that no thread that stops
        // takes itself for the last while another is on its way.
        readers_.fetch_add(1, std::memory_order_relaxed);
        try {
            threads_.emplace_back([this] {
                useOwnFileTable();
                work();
                threadEnd_();
            });
        } catch (const std::system_error&) {
            return noMoreThreads();  // the system makes no more
        } catch (const std::bad_alloc&) {
            return noMoreThreads();  // nor is there memory for one
        }
        made_.store(static_cast<std::uint32_t>(threads_.size()), std::memory_order_relaxed);
        if (threads_.size() >= mostThreads_) allStarted_.store(true, std::memory_order_relaxed);
        return true;
    }

    std::uint32_t threadsMade() const { return made_.load(std::memory_order_relaxed); }

    // Waits for every thread, those that threads started included.
    void joinThreads() {
        for (std::size_t t = 0;; ++t) {
            std::thread thread;
            {
                std::lock_guard lock(threadsLock_);
                if (t >= threads_.size()) return;
                thread = std::move(threads_[t]);
            }
            thread.join();
        }
    }

    // A thread's work: claims demos until none is left. A thread whose
    // reads wait for the disk (half of its last DISK_READS_SEEN) starts one
    // more, up to the most asked for: threads beyond the processors pay for
    // themselves only then, and a few files out of the page cache do not
    // make them start.
    //
    // A read that finds no memory stops the thread's reading: the demos it
    // has claimed go to the putting thread unread, to be read there; then it
    // ends, unless it was the last thread reading: that one hands every
    // demo left unread, so that each is put out.
    void work() {
        std::uint32_t most = 1;
        long blocksRead = 0;
        std::uint32_t fromDisk = 0;  // a bit for each of the last reads: it waited for the disk
        bool reading = true, lastReader = false;
        for (;;) {
            if (!reading && !lastReader) return;
            const std::uint32_t first = next_.fetch_add(most, std::memory_order_relaxed);
            if (first >= count_) return;
            const std::uint32_t end = std::min(count_, first + most);
            for (std::uint32_t index = first; index < end; ++index) {
                if (!reading) {
                    hand(index, UNREAD);
                    continue;
                }
                const auto began = std::chrono::steady_clock::now();
                const DemoOutput output = readNoting(index);
                if (output.outOfMemory) {
                    reading = false;
                    lastReader = readers_.fetch_sub(1, std::memory_order_acq_rel) == 1;
                    hand(index, UNREAD);
                    continue;
                }
                if (!allStarted_.load(std::memory_order_relaxed)) {
                    const bool waited =
                        std::chrono::steady_clock::now() - began >= SLOW_READ && readFromDisk(blocksRead);
                    fromDisk = ((fromDisk << 1) | (waited ? 1 : 0)) & ((1u << DISK_READS_SEEN) - 1);
                    const auto waits = static_cast<std::uint32_t>(std::popcount(fromDisk));
                    if (waited && 2 * waits >= DISK_READS_SEEN) addThread();
                }
                most = output.fileSize < SMALL_DEMO ? claimMost_ : 1;
                hand(index, output);
            }
        }
    }

    // The putting thread: the output of demo `index`, once it is in. When it
    // must sleep for it, it sleeps until the next demos' are in as well, so
    // that one wake-up serves several.
    const DemoOutput& take(std::uint32_t index) {
        Slot& from = slot(index);
        if ((from.filled.value.load(std::memory_order_acquire) & ~SLEEPER) != index + 1) {
            const std::uint32_t later = std::min(index + ahead_, count_ - 1);
            waitForValue(slot(later).filled, later + 1);
            waitForValue(from.filled, index + 1);
        }
        return from.output;
    }

    // The putting thread, once the output of demo `index` is out: its slot
    // is free for the demo `window_` places on.
    void release(std::uint32_t index) {
        Slot& from = slot(index);
        if (from.output.text.capacity() > LARGE_OUTPUT) std::string().swap(from.output.text);
        setValue(from.freeFor, index + window_);
    }

private:
    // What a thread hands for a demo it did not read.
    static inline const DemoOutput UNREAD{{}, false, 0, true};

    Slot& slot(std::uint32_t index) { return slots_[index % window_]; }

    // A thread the system would not make: none of them was counted.
    bool noMoreThreads() {
        readers_.fetch_sub(1, std::memory_order_relaxed);
        allStarted_.store(true, std::memory_order_relaxed);
        return false;
    }

    // The read of demo `index`; marked outOfMemory when memory ran short.
    DemoOutput readNoting(std::uint32_t index) {
        try {
            return read_(index);
        } catch (const std::bad_alloc&) {
            return UNREAD;
        }
    }

    // The output is copied into the slot's own buffer, not moved there: a
    // buffer freed by another thread than the one that allocated it takes
    // that thread's allocator lock, for every demo. A copy that finds no
    // memory hands the demo unread.
    void hand(std::uint32_t index, const DemoOutput& output) {
        Slot& to = slot(index);
        waitForValue(to.freeFor, index);  // at most window_ demos ahead of the one put out
        to.output.refused = output.refused;
        to.output.fileSize = output.fileSize;
        to.output.outOfMemory = output.outOfMemory;
        try {
            to.output.text.assign(output.text);
        } catch (const std::bad_alloc&) {
            to.output.text.clear();
            to.output.outOfMemory = true;
        }
        setValue(to.filled, index + 1);
    }

    const std::uint32_t count_;
    const std::uint32_t mostThreads_;  // the threads asked for
    const std::uint32_t claimMost_;    // the most demos claimed at once
    const std::uint32_t window_;       // slots: the demos claimed and not yet put out
    const std::uint32_t ahead_;        // the demos beyond the one put out that a sleep waits for
    const std::unique_ptr<Slot[]> slots_;
    const std::function<DemoOutput(std::uint32_t)>& read_;
    const std::function<void()>& threadEnd_;
    std::mutex threadsLock_;  // taken only to start a thread
    std::vector<std::thread> threads_;
    std::atomic<std::uint32_t> made_{0};              // threads_.size(), read without the lock
    std::atomic<std::uint32_t> readers_{0};           // the threads made, or being made, that read on
    std::atomic<bool> allStarted_{false};             // or the system makes no more
    alignas(64) std::atomic<std::uint32_t> next_{0};  // the first demo not claimed
};

}  // namespace

std::uint32_t usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::uint32_t>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void readInOrder(std::uint32_t count, std::uint32_t threads, const std::function<DemoOutput(std::uint32_t)>& read,
                 const std::function<void(std::uint32_t, const DemoOutput&)>& put,
                 const std::function<void()>& threadEnd) {
    if (count == 0) return;
    // The slots' values stay below SLEEPER; no command line comes near.
    threads = count < SLEEPER / 4 ? std::clamp<std::uint32_t>(threads, 1, count) : 1;
    // Threads beyond the processors are started only by reads that wait for
    // the disk, where a system counts them.
#if defined(__linux__) && defined(RUSAGE_THREAD)
    const std::uint32_t atOnce = std::min(threads, usableProcessors());
#else
    const std::uint32_t atOnce = threads;
#endif
    // The read in this thread; with no memory for it, the demo is refused
    // without a word (the read says why, when it has the memory to).
    const auto readHere = [&](std::uint32_t index) {
        try {
            return read(index);
        } catch (const std::bad_alloc&) {
            return DemoOutput{{}, true, 0, true};
        }
    };
    // Without the memory for the pool's slots, this thread reads alone.
    std::unique_ptr<DemoPool> pool;
    if (threads > 1) {
        try {
            pool = std::make_unique<DemoPool>(count, threads, atOnce, read, threadEnd);
        } catch (const std::bad_alloc&) {
            pool.reset();
        }
    }
    // A thread the system will not make leaves the work to the others.
    if (pool) {
        for (std::uint32_t t = 0; t < atOnce && pool->addThread(); ++t) {
        }
    }
    const bool alone = !pool || pool->threadsMade() == 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (alone) {
            put(index, readHere(index));
            continue;
        }
        const DemoOutput& taken = pool->take(index);
        if (taken.outOfMemory)
            put(index, readHere(index));
        else
            put(index, taken);
        pool->release(index);
    }
    if (pool) pool->joinThreads();
}

}  // namespace tikvor
