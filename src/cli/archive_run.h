// A run over several demos, or with the JSON report: each demo's steps run
// as a run on it alone would, by a pool of threads, and each demo's output
// is put out whole and in the order the demos were named.
#pragma once
#include <string>

#include "cli/demo_run.h"
#include "console/console.h"

namespace tikvor {

// Whether the run names several demos or asks for the JSON report.
bool isArchiveRun(const RunRequest& request);

// The run: the banner (text only), then for each demo what a run on it
// alone prints after the banner, an empty line between two; or one JSON
// object a line. Refuses an edit option, and a value forgotten where an
// option's values are never words (RunOptions::refusesRun), before any
// demo is opened. Draws one progress line for the whole run on `console`
// when there are several demos, from the first on (none for the JSON
// report). Returns the exit
// status: 1 when any demo was refused, else 0; standard output is left for
// the run's end to flush and check.
int runArchive(const RunRequest& request, const std::string& banner, Console& console);

}  // namespace tikvor
