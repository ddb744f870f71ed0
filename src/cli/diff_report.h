// The run of -diff: two demos side by side, as text after the banner or as
// one JSON object. Its exit status is cmp's: 0 the same, 1 they differ, 2 a
// demo could not be read or the command line is refused.
#pragma once
#include <string>
#include <vector>

namespace tikvor {

constexpr int DEMOS_SAME = 0;
constexpr int DEMOS_DIFFER = 1;
constexpr int DEMOS_NOT_COMPARED = 2;

// Whether -diff stands among the lower-cased arguments after the tool's name.
bool asksForDiff(const std::vector<std::string>& lowered);

// The run on the arguments (argv[0] first) as typed and lower-cased; prints
// on standard output and returns the exit status.
int runDiff(const std::vector<std::string>& typed, const std::vector<std::string>& lowered,
            const std::string& banner);

}  // namespace tikvor
