// The JSON report of one demo: one object on one line (JSON Lines), its keys
// the lines of the text report, its numbers JSON numbers.
#pragma once
#include <string>

#include "cli/demo_run.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// The object for the demo named `typedName`: what its steps found (the
// header when it was opened, the scan's findings when it ran) and, when
// `outcome` refused it, the refusal's text. Ends with a line feed.
std::string demoJson(const std::string& typedName, const OpenDemo& demo, const DemoFindings& findings,
                     const Outcome& outcome, const RunOptions& options);

// An object that holds only the refusal of the whole run.
std::string runRefusalJson(const Outcome& outcome);

}  // namespace tikvor
