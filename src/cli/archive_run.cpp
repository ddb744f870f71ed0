#include "cli/archive_run.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/json_report.h"
#include "demo/block_reader.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

// How far the threads may run ahead of the demo being put out: a bound on
// the outputs held (a few KiB each), whatever the number of demos.
constexpr std::size_t OUTPUTS_AHEAD = 256;

// The most threads a run makes. The WebAssembly build (the page) has no
// threads: it reads one demo at a time, in the thread that puts the outputs
// out.
#ifdef __EMSCRIPTEN__
constexpr std::size_t THREADS_AT_MOST = 1;
#else
constexpr std::size_t THREADS_AT_MOST = MAX_THREADS;
#endif

// The progress line is drawn again at most this often.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// What one demo puts out, and whether it was refused.
struct DemoOutput {
    std::string text;
    bool refused = false;
};

// The processors this process may run on.
std::size_t usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// One demo's steps with their text captured: the text as a run on that
// demo alone prints it after the banner, or its JSON object.
DemoOutput runOneDemo(const RunRequest& request, std::size_t nameIndex, bool json) {
    DemoOutput output;
    std::string text;
    OpenDemo demo;
    DemoFindings findings;
    NullConsole console;  // the run draws one progress line of its own
    Outcome outcome;
    {
        CapturedReport captured(json ? nullptr : &text);
        outcome = runDemoSteps(request, nameIndex, console, demo, json ? &findings : nullptr);
    }
    output.refused = outcome.refused;
    if (json)
        output.text = demoJson(request.typed[nameIndex], demo, findings, outcome, request.options);
    else
        output.text = text + outcome.message;
    closeDemo(demo);
    return output;
}

// The demos done of the demos given, on the console, redrawn now and then.
class RunProgress {
public:
    RunProgress(Console& console, std::size_t total) : console_(console), total_(total) {}

    // Before anything is put out: the line is taken off, so that output to
    // the same terminal does not land on it.
    void clear() {
        if (!drawn_) return;
        console_.writeText("\r                                        \r");
        drawn_ = false;
    }

    void show(std::size_t done) {
        const auto now = std::chrono::steady_clock::now();
        if (total_ < 2 || (now - last_ < PROGRESS_INTERVAL && done < total_)) return;
        last_ = now;
        char text[64];
        std::snprintf(text, sizeof text, "Reading LMPs - %lu of %lu\r", static_cast<unsigned long>(done),
                      static_cast<unsigned long>(total_));
        console_.writeText(text);
        drawn_ = true;
    }

private:
    Console& console_;
    std::size_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// The demos in order, read by `threads` threads; each output is handed to
// `put` in the order given, in this thread.
template <typename Put>
void readDemos(const RunRequest& request, bool json, std::size_t threads, Put put) {
    const std::size_t first = request.firstName;
    const std::size_t count = request.typed.size() - first;
    std::mutex mutex;
    std::condition_variable ready, room;
    std::vector<std::optional<DemoOutput>> outputs(count);
    std::size_t next = 0, written = 0;
    const auto work = [&] {
        struct Ending {  // the thread's read buffer goes with it
            ~Ending() { releaseKeptReadBuffer(); }
        } const ending;
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return next >= count || next < written + OUTPUTS_AHEAD; });
                if (next >= count) return;
                index = next++;
            }
            DemoOutput output = runOneDemo(request, first + index, json);
            {
                std::lock_guard lock(mutex);
                outputs[index] = std::move(output);
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> pool;
    if (threads > 1) {
        // A thread the system will not make leaves the work to the others.
        try {
            for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
        } catch (const std::system_error&) {
        }
    }
    for (std::size_t index = 0; index < count; ++index) {
        DemoOutput output;
        if (pool.empty()) {
            output = runOneDemo(request, first + index, json);
        } else {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return outputs[index].has_value(); });
            output = std::move(*outputs[index]);
            outputs[index].reset();
            written = index + 1;
        }
        room.notify_all();
        put(index, output);
    }
    for (std::thread& thread : pool) thread.join();
}

// A refusal of the whole run, before any demo is opened.
Outcome checkArchive(const RunRequest& request, bool json) {
    const std::size_t count = request.typed.size() - request.firstName;
    const char* edit = editOptionWord(request.lowered, request.firstName);
    const char* writer = fileOptionWord(request.lowered, request.firstName);
    if (edit == nullptr && writer == nullptr) return proceed();
    if (json)
        return refuse("Error: -json reports on demos and does not go with %s; nothing was opened\n",
                      edit != nullptr ? edit : writer);
    if (edit == nullptr)
        return refuse("Error: %s writes a file for one demo, and %lu were given; nothing was opened\n", writer,
                      static_cast<unsigned long>(count));
    return refuse("Error: %s edits one demo, and %lu were given; nothing was opened\n", edit,
                  static_cast<unsigned long>(count));
}

}  // namespace

bool isArchiveRun(const RunRequest& request) {
    return request.typed.size() - request.firstName > 1 || asksForJson(request.lowered, request.firstName);
}

int runArchive(const RunRequest& request, const std::string& banner, Console& console) {
    const bool json = asksForJson(request.lowered, request.firstName);
    const std::size_t count = request.typed.size() - request.firstName;
    if (!json) std::fputs(banner.c_str(), stdout);
    if (Outcome refused = checkArchive(request, json); refused.refused) {
        std::fputs(json ? runRefusalJson(refused).c_str() : refused.message.c_str(), stdout);
        return 1;
    }
    const std::size_t wanted = request.options.threads ? static_cast<std::size_t>(*request.options.threads)
                                                       : usableProcessors();
    RunProgress progress(console, count);
    std::size_t refusals = 0;
    readDemos(request, json, std::min({wanted, count, THREADS_AT_MOST}), [&](std::size_t index, const DemoOutput& output) {
        progress.clear();
        if (index > 0 && !json) std::fputs("\n", stdout);
        std::fwrite(output.text.data(), 1, output.text.size(), stdout);
        if (output.refused) ++refusals;
        progress.show(index + 1);
    });
    progress.clear();
    if (!json && count > 1 && refusals > 0)
        std::printf("\nError: %lu of %lu demos refused\n", static_cast<unsigned long>(refusals),
                    static_cast<unsigned long>(count));
    return refusals > 0 ? 1 : 0;
}

}  // namespace tikvor
