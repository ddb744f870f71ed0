#include "cli/archive_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>

#include "cli/demo_pool.h"
#include "cli/json_report.h"
#include "demo/block_reader.h"
#include "demo/report_text.h"

namespace tikvor {

namespace {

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

// One demo's steps with their text captured: the text as a run on that
// demo alone prints it after the banner, or its JSON object.
DemoOutput readDemo(const RunRequest& request, std::size_t nameIndex, bool json, OpenDemo& demo) {
    DemoOutput output;
    std::string text;
    demo.withoutStream = true;  // the run only reads
    DemoFindings findings;
    NullConsole console;  // the run draws one progress line of its own
    Outcome outcome;
    {
        CapturedReport captured(json ? nullptr : &text);
        outcome = runDemoSteps(request, nameIndex, console, demo, json ? &findings : nullptr);
    }
    output.refused = outcome.refused;
    output.fileSize = demo.fileSize;
    if (json)
        output.text = demoJson(request.typed[nameIndex], demo, findings, outcome, request.options);
    else
        output.text = text + outcome.message;
    return output;
}

// The demo refused in its place when memory ran short while it was read
// (its output so far is dropped): refused and marked outOfMemory, with the
// reason when there is the memory to say it.
DemoOutput outOfMemory(const RunRequest& request, std::size_t nameIndex, bool json) {
    DemoOutput output;
    output.refused = output.outOfMemory = true;
    try {
        const Outcome refused =
            refuse("Error: not enough memory to read \"%s\"\n", request.lowered[nameIndex].c_str());
        output.text = json ? demoJson(request.typed[nameIndex], OpenDemo{}, DemoFindings{}, refused, request.options)
                           : refused.message;
    } catch (const std::bad_alloc&) {
        output.text.clear();
    }
    return output;
}

DemoOutput runOneDemo(const RunRequest& request, std::size_t nameIndex, bool json) {
    OpenDemo demo;
    DemoOutput output;
    try {
        output = readDemo(request, nameIndex, json, demo);
    } catch (const std::bad_alloc&) {
        closeDemo(demo);
        return outOfMemory(request, nameIndex, json);
    }
    closeDemo(demo);
    return output;
}

// The demos done of the demos given, on the console, from the first demo
// on, redrawn now and then. When standard output is the same terminal, the
// line is taken off before each demo's output, so that the output does not
// land on it; elsewhere it stays, and ends its row once the run is over.
class RunProgress {
public:
    RunProgress(Console& console, std::size_t total)
        : console_(console), total_(total), onOutput_(console.isStandardOutput()) {
        show(0);
    }

    void beforeOutput() {
        if (onOutput_) clear();
    }

    void afterOutput(std::size_t done) {
        if (std::chrono::steady_clock::now() - last_ >= PROGRESS_INTERVAL || done == total_) show(done);
    }

    void end() {
        if (onOutput_) {
            clear();
        } else if (shown_ != NOT_SHOWN) {
            show(total_);
            console_.endLine();
        }
    }

private:
    static constexpr std::size_t NOT_SHOWN = SIZE_MAX;

    void show(std::size_t done) {
        if (total_ < 2 || (done == shown_ && drawn_)) return;
        last_ = std::chrono::steady_clock::now();
        char text[64];
        std::snprintf(text, sizeof text, "Reading LMPs - %lu of %lu\r", static_cast<unsigned long>(done),
                      static_cast<unsigned long>(total_));
        console_.writeText(text);
        shown_ = done;
        drawn_ = true;
    }

    void clear() {
        if (!drawn_) return;
        console_.writeText("\r                                        \r");
        drawn_ = false;
    }

    Console& console_;
    std::size_t total_;
    bool onOutput_;  // standard output goes to this console
    std::size_t shown_ = NOT_SHOWN;  // the count last drawn
    bool drawn_ = false;             // and it stands on the console
    std::chrono::steady_clock::time_point last_{};
};

// A refusal of the whole run, before any demo is opened.
Outcome checkArchive(const RunRequest& request, bool json) {
    if (request.options.refusesRun) return request.parsed;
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
    // The JSON report is read by programs: no progress line.
    NullConsole none;
    RunProgress progress(json ? none : console, count);
    std::size_t refusals = 0;
    const auto read = [&](std::uint32_t index) { return runOneDemo(request, request.firstName + index, json); };
    const auto put = [&](std::uint32_t index, const DemoOutput& output) {
        progress.beforeOutput();
        if (index > 0 && !json) std::fputs("\n", stdout);
        std::fwrite(output.text.data(), 1, output.text.size(), stdout);
        if (output.refused) ++refusals;
        progress.afterOutput(index + 1);
    };
    // This thread gets its read buffer before any other thread takes the
    // memory: the demos that threads short of memory leave it are read with
    // it, as with one thread. Without the memory for one, a read says so.
    try {
        const ReadBuffer kept = acquireReadBuffer();
    } catch (const std::bad_alloc&) {
    }
    // A thread's read buffer goes with it.
    readInOrder(static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(std::min(wanted, THREADS_AT_MOST)), read,
                put, releaseKeptReadBuffer);
    progress.end();
    if (!json && count > 1 && refusals > 0)
        std::printf("\nError: %lu of %lu demos refused\n", static_cast<unsigned long>(refusals),
                    static_cast<unsigned long>(count));
    return refusals > 0 ? 1 : 0;
}

}  // namespace tikvor
