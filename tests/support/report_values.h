// The values of a text report read back into the keys of the JSON report:
// what a run with -json must print for a demo, found from what the same run
// without it prints. Shared by the tests and the fuzzer.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tikvor::test {

// What a run over one demo or several prints after the banner, cut into
// each demo's text: the runs' outputs joined by one empty line, the line of
// refusals at the end left out. `names` is how many demos were given.
std::vector<std::string> demoSections(const std::string& afterBanner, std::size_t names);

// The JSON object that the text `section` of the demo named `typedName`
// stands for; `refused` when its run was refused, whose last line is then
// the refusal.
nlohmann::json textReportValues(const std::string& section, const std::string& typedName, bool refused);

// Takes "commands_hash" out of a demo's JSON object, which no text shows:
// false unless an object with the header's keys has it, as 32 lower-case
// hexadecimal digits, and one without them has none.
bool takeCommandsHash(nlohmann::json& report);

}  // namespace tikvor::test
