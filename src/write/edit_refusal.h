// The refusals that every edit may end with: a file it may not write, a
// write that failed, an interruption. Each says what became of the files.
#pragma once

#include "demo/outcome.h"
#include "write/block_target.h"

namespace tikvor {

// The refusal for a run stopped by the interruption noted: "Error:
// interrupted by SIGTERM; " and what became of the files (`aftermath`), its
// exit status 128 + the signal.
Outcome interruptedRun(const char* aftermath);

// The refusal for a write into `target` that failed, or the interruptedRun
// refusal when an interruption stopped it.
Outcome writeFailure(const BlockTarget& target, const char* aftermath);

// The refusal for a demo (shown as `name`) that cannot be opened for
// writing, nothing changed.
Outcome demoNotWritable(const std::string& name, const FileError& error);

}  // namespace tikvor
