// One run of the tool: the fixed sequence from the banner to the exit
// status, over one demo or several. Callable more than once in a process;
// keeps no state.
#pragma once
#include "console/console.h"

namespace tikvor {

// Runs the tool on argv[1..argc-1] (argv[0] is the tool's name) and returns
// the exit status: 0, 1, or 128 + the signal that interrupted its edits. The progress line goes to `console`, everything
// else to standard output, which is flushed and checked at the end: a report
// that could not be written makes the status 1 (checkReportWritten). Leaves
// argv as it was.
int runTikvor(int argc, char** argv, Console& console);

}  // namespace tikvor
