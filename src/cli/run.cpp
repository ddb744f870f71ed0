#include "cli/run.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analysis/last_use_report.h"
#include "analysis/scan.h"
#include "analysis/scan_ahead.h"
#include "analysis/statistics_report.h"
#include "analysis/timeline.h"
#include "cli/archive_run.h"
#include "cli/demo_run.h"
#include "cli/diff_report.h"
#include "cli/header_report.h"
#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/picture_run.h"
#include "cli/standard_output.h"
#include "cli/text_run.h"
#include "demo/block_reader.h"
#include "demo/commands_hash.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "demo/report_text.h"
#include "edit/append.h"
#include "edit/copy_range.h"
#include "edit/cut_range.h"
#include "picture/picture_file.h"
#include "write/edit_refusal.h"
#include "write/file_replace.h"
#include "write/interruption.h"
#include "write/temporary_demo.h"
#include "edit/unpause.h"
#include "edit/view_change.h"

namespace tikvor {

namespace {

// The version (set in the top CMakeLists), in the banner that every run but
// --version begins with and in the line that --version prints.
const char* const VERSION = TIKVOR_VERSION;

// Whether the demo's name opened a regular file, whatever the checks on it
// found.
bool openedAsFile(const OpenDemo& demo) {
    struct stat info {};
    return demo.fd >= 0 && fstat(demo.fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The gametics a demo holds, for a message: "0 - 41", or "none".
std::string gameticRange(const OpenDemo& demo) {
    if (demo.totalTics == 0) return "none";
    return "0 - " + std::to_string(demo.totalTics - 1);
}

// A range of gametics X to Y that an edit takes: both within the demo (a
// negative number stands beyond every gametic), X not after Y.
Outcome checkRange(const OpenDemo& demo, const char* edit, std::int32_t x, std::int32_t y) {
    auto from = static_cast<std::uint32_t>(x);
    auto to = static_cast<std::uint32_t>(y);
    if (from >= demo.totalTics || to >= demo.totalTics)
        return refuse("Error: cannot %s gametics %ld - %ld, the LMP's gametics are %s\n", edit, static_cast<long>(x),
                      static_cast<long>(y), gameticRange(demo).c_str());
    if (from > to)
        return refuse("Error: cannot %s gametics %ld - %ld, X must not be greater than Y\n", edit,
                      static_cast<long>(x), static_cast<long>(y));
    return proceed();
}

bool editRequested(const RunOptions& options) {
    return options.copyRequested || options.appendRequested || options.cutRequested || options.unpauseRequested ||
           options.newView != NO_VIEW_CHANGE;
}

// The checks on what the options ask of this demo, made before any file is
// read for analysis or written.
Outcome checkRequests(const OpenDemo& demo, const RunOptions& options) {
    if (demo.playerCount == 0 && (editRequested(options) || options.scanRequested))
        return refuse("Error: no player in game in \"%s\", nothing to scan or edit\n", demo.name.c_str());
    if (options.newView != NO_VIEW_CHANGE) {
        int view = options.newView + 1;
        if (view < 1 || view > MAX_PLAYERS || demo.presence[view - 1] == 0) {
            std::string present;
            for (int p = 0; p < MAX_PLAYERS; ++p)
                if (demo.presence[p] != 0) present += " " + std::to_string(p + 1);
            return refuse("Error: player %d is not in this LMP; players in game:%s\n", view,
                          present.c_str());
        }
    }
    if (options.svgRequested)
        if (Outcome target = checkPictureTarget(options.svgPath, options.svgName, demo); target.refused)
            return target;
    if (options.copyRequested)
        if (Outcome range = checkRange(demo, "copy", options.copyFrom, options.copyTo); range.refused) return range;
    if (options.cutRequested)
        if (Outcome range = checkRange(demo, "cut out", options.cutFrom, options.cutTo); range.refused) return range;
    return proceed();
}

// The scan, its reports and, with -svg, the picture drawn from it into
// `timeline`.
Outcome runAnalysis(OpenDemo& demo, const RunOptions& options, Console& console, const ScanAhead& ahead,
                    Timeline& timeline, DemoFindings* findings, CommandsHash* hash) {
    std::vector<std::string>* damage = findings != nullptr ? &findings->damage : nullptr;
    ScanResult result =
        scanDemo(demo, console, ahead.width(), &ahead, damage, options.svgRequested ? &timeline : nullptr, hash);
    if (findings != nullptr) {
        findings->scanned = true;
        findings->scan = result;
    }
    if (options.lastUseRequested) printLastUseReport(result, demo.presence);
    if (options.statsRequested)
        printStatisticsReport(result, demo.presence, demo.playerCount, demo.totalTics);
    if (options.svgRequested) return drawDemoPicture(demo, result, timeline, options.svgPath, options.svgName);
    return proceed();
}

Outcome runEditSteps(OpenDemo& demo, const RunOptions& options, EditLock& lock) {
    // An edit that changes or replaces the demo holds it before it reads
    // what it copies; a copy alone holds it shared, so that no other run
    // replaces it (or a copy's output it reads) meanwhile.
    if (options.appendRequested || options.cutRequested || options.unpauseRequested ||
        options.newView != NO_VIEW_CHANGE) {
        if (Outcome locked = lockForEdit(lock, demo.file, demo.path, demo.name, "nothing was changed");
            locked.refused)
            return locked;
    } else if (options.copyRequested) {
        if (Outcome locked =
                lockForEdit(lock, demo.file, demo.path, demo.name, NEW_OUTPUT.aftermath, LockKind::Shared);
            locked.refused)
            return locked;
    }
    // -view after a copy writes the demo: refused before the copy is made
    // when it cannot.
    if (options.copyRequested && options.newView != NO_VIEW_CHANGE) {
        if (FileError denied = checkWritable(demo.path); denied.failed()) return demoNotWritable(demo.name, denied);
    }
    if (options.copyRequested) {
        Outcome copied = copyRange(demo, static_cast<std::uint32_t>(options.copyFrom),
                                   static_cast<std::uint32_t>(options.copyTo), options.copyOutPath,
                                   options.copyOutName);
        if (copied.refused) return copied;
    }
    // The append, the cut and the pause removal replace the demo, with the
    // view changed too, and end the run.
    if (options.appendRequested)
        return appendDemo(demo, options.appendPath, options.appendName, options.newView);
    if (options.cutRequested)
        return cutRange(demo, static_cast<std::uint32_t>(options.cutFrom),
                        static_cast<std::uint32_t>(options.cutTo), options.newView);
    if (options.unpauseRequested) return removePauses(demo, options.newView);
    return changeView(demo, options.newView);
}

// The edits with SIGINT, SIGTERM and SIGHUP noted instead of ending the
// process: an edit they stop says so and leaves every file old or new. One
// that comes once the edits are made ends the run with its status too.
Outcome runEdits(OpenDemo& demo, const RunOptions& options) {
    Outcome outcome;
    {
        InterruptionGuard guard;
        EditLock lock;
        outcome = runEditSteps(demo, options, lock);
    }
    if (outcome.signal == 0 && interruptionSignal() != 0) {
        if (!outcome.refused) return interruptedRun("what is done above stays done");
        outcome.signal = interruptionSignal();
    }
    return outcome;
}

// Whether the arguments ask for the usage text.
bool asksForUsage(int argc, char** argv) { return argc < 2 || (argc == 2 && asksForHelp(lowerCase(argv[1]))); }

// The run on one demo as it always was, printed on standard output.
Outcome runSteps(int argc, char** argv, const RunRequest& request, Console& console, OpenDemo& demo) {
    if (argc < 2) return refuse("%s", usageText().c_str());
    if (asksForUsage(argc, argv)) {
        std::fputs(usageText().c_str(), stdout);
        return proceed();
    }
    return runDemoSteps(request, request.firstName, console, demo, nullptr);
}

}  // namespace

RunRequest readRequest(int argc, char** argv) {
    RunRequest request;
    request.typed.assign(argv, argv + argc);
    request.lowered.reserve(request.typed.size());
    for (const std::string& argument : request.typed) request.lowered.push_back(lowerCase(argument));
    request.firstName = firstDemoName(request.lowered);
    request.parsed = parseOptions(request.typed, request.lowered, request.firstName, request.options);
    if (!request.parsed.refused) request.parsed = checkExclusions(request.options);
    return request;
}

namespace {

// The steps after the header report: the options' announcements and
// refusal, the checks, the scan and its reports, the edits.
Outcome runOpenedSteps(const RunRequest& request, Console& console, OpenDemo& demo, const ScanAhead& ahead,
                       Timeline& timeline, DemoFindings* findings, CommandsHash* hash) {
    const RunOptions& options = request.options;
    reportText(options.announcements.c_str());

    if (request.parsed.refused) return request.parsed;
    if (Outcome checked = checkRequests(demo, options); checked.refused) return checked;

    if (options.scanRequested) {
        if (Outcome analysed = runAnalysis(demo, options, console, ahead, timeline, findings, hash); analysed.refused)
            return analysed;
    }
    if (!editRequested(options)) return proceed();
    return runEdits(demo, options);
}

}  // namespace

Outcome runDemoSteps(const RunRequest& request, std::size_t nameIndex, Console& console, OpenDemo& demo,
                     DemoFindings* findings) {
    // The options were read first, so that a scan to come counts while the
    // opening steps through the demo; their announcements and a refusal of
    // them still follow the header report.
    const RunOptions& options = request.options;
    const Outcome& parsed = request.parsed;
    Timeline timeline;
    // The hash of the commands, for the JSON report: the scan adds them as
    // it reads them, or a pass of its own does.
    CommandsHash hash;
    CommandsHash* hashing = findings != nullptr ? &hash : nullptr;
    ScanAhead ahead(widestVectors(), options.svgRequested ? &timeline : nullptr, hashing);
    HashWhileOpening hashWhileOpening(hash);
    if (!parsed.refused && options.scanRequested)
        demo.watcher = &ahead;
    else if (hashing != nullptr)
        demo.watcher = &hashWhileOpening;

    demo.path = request.typed[nameIndex];
    demo.name = request.lowered[nameIndex];
    // Options typed after the demo name: an option word, or a name that
    // begins with "-" and opens no file.
    if (isOptionWord(demo.name))
        return refuse("Error: the demo name must come last; \"%s\" is an option\n", demo.name.c_str());
    Outcome opened = openDemo(demo);
    demo.watcher = nullptr;
    if (opened.refused) {
        // Not a demo, and the value of an option typed after the demo name.
        if (Outcome last = checkDemoNameLast(request.lowered, request.firstName, demo.name); last.refused)
            return last;
        if (demo.name[0] == '-' && !openedAsFile(demo))
            return refuse("Error: cannot open file \"%s\"; the demo name must come last\n", demo.name.c_str());
        return opened;
    }
    printHeaderReport(demo);
    Outcome outcome = runOpenedSteps(request, console, demo, ahead, timeline, findings, hashing);
    if (findings != nullptr) {
        findings->opened = true;
        const bool hashed = findings->scanned || hashWhileOpening.hashedAll();
        findings->commandsHash = hashed ? hash.hex(demo.presence) : hashCommands(demo);
    }
    return outcome;
}


namespace {

// Every run but -dump, which checks its text as it writes it: the exit
// status, standard output not yet checked.
int runReport(int argc, char** argv, const std::vector<std::string>& typed, const std::vector<std::string>& lowered,
              TextRun text, Console& console) {
    if (argc == 2 && asksForVersion(lowered[1])) {
        std::printf("tikvor %s\n", VERSION);
        return 0;
    }
    const std::string banner = std::string("TIKVOR v") + VERSION + "\n\n";
    if (text == TextRun::None && asksForDiff(lowered)) return runDiff(typed, lowered, banner);
    RunRequest request;
    if (text == TextRun::None && !asksForUsage(argc, argv)) {
        request = readRequest(argc, argv);
        if (isArchiveRun(request)) return runArchive(request, banner, console);
    }
    std::fputs(banner.c_str(), stdout);
    OpenDemo demo;
    Outcome outcome =
        text == TextRun::Compile ? runCompile(typed, lowered) : runSteps(argc, argv, request, console, demo);
    closeDemo(demo);
    std::fputs(outcome.message.c_str(), stdout);
    if (outcome.signal != 0) return 128 + outcome.signal;
    return outcome.refused ? 1 : 0;
}

}  // namespace

int runTikvor(int argc, char** argv, Console& console) {
    int status = 1;
    try {
        // -dump and -compile, which go with no other option.
        const std::vector<std::string> typed(argv, argv + argc);
        std::vector<std::string> lowered;
        for (const std::string& argument : typed) lowered.push_back(lowerCase(argument));
        const TextRun text = textRunNamed(lowered);
        status = text == TextRun::Dump ? runDump(typed, lowered)
                                       : checkReportWritten(runReport(argc, argv, typed, lowered, text, console));
    } catch (const std::bad_alloc&) {
        // Memory ran short where no step could refuse for it: the run stops
        // with the reason. A run over several demos refuses each demo it
        // has no memory for in its place instead, and goes on.
        std::fputs("Error: not enough memory to go on; the run stopped\n", stdout);
        std::fflush(stdout);
    }
    // The read buffer this thread kept for a next demo: no run keeps memory
    // for the next (the page runs the tool again and again in one instance).
    releaseKeptReadBuffer();
    return status;
}

}  // namespace tikvor
