// The JSON report of one demo: one object on one line (JSON Lines), its keys
// the lines of the text report, its numbers JSON numbers.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "cli/demo_run.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// The object for the demo named `typedName`: what its steps found (the
// header when it was opened, the scan's findings when it ran) and, when
// `outcome` refused it, the refusal's text. Ends with a line feed.
std::string demoJson(const std::string& typedName, const OpenDemo& demo, const DemoFindings& findings,
                     const Outcome& outcome, const RunOptions& options);

// The keys of the header report and their values, as every demo's object
// holds them.
nlohmann::ordered_json headerJson(const OpenDemo& demo);

// A gametic count in seconds as the text shows them: to the hundredth, cut.
double gameticSeconds(std::uint32_t tics);

// An object as one line of JSON Lines.
std::string jsonLine(const nlohmann::ordered_json& report);

// A refusal's text without "Error: " and its line end.
std::string refusalText(const Outcome& outcome);

// An object that holds only the refusal of the whole run.
std::string runRefusalJson(const Outcome& outcome);

}  // namespace tikvor
