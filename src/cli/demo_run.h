// One demo's part of a run: the steps from opening it to the last report or
// edit, for the command line read once, whether the run names one demo or
// several.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/scan.h"
#include "cli/options.h"
#include "console/console.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

struct RunRequest {
    std::vector<std::string> typed;    // every argument as typed, argv[0] first
    std::vector<std::string> lowered;  // the same in lower case
    std::size_t firstName = 1;         // the first demo name; the names run to the end
    RunOptions options;
    Outcome parsed;  // the options' refusal, printed after each demo's header report
};

// Reads the command line: the demo names, the options and their refusal.
// Needs at least one argument after the tool's name.
RunRequest readRequest(int argc, char** argv);

// What a demo's steps found, for a report other than the text.
struct DemoFindings {
    bool opened = false;   // the header report was printed
    std::string commandsHash;  // of its commands (demo/commands_hash.h), once opened
    bool scanned = false;  // the scan ran: `scan` and `damage` hold what it found
    ScanResult scan;
    std::vector<std::string> damage;
};

// The steps on the demo named at request.typed[nameIndex]: opening, the
// header report, the options' announcements and refusal, the scan and its
// reports, the edits. Prints through reportf; the refusal is returned. With
// `findings`, notes what was found there. Leaves `demo` open for the caller.
Outcome runDemoSteps(const RunRequest& request, std::size_t nameIndex, Console& console, OpenDemo& demo,
                     DemoFindings* findings);

}  // namespace tikvor
