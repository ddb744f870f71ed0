// The runs of the text form: -dump, a demo written as text to standard
// output, and -compile, a text made into a demo. Each goes with no other
// option: `tikvor -dump <lmpfile.lmp>`, `tikvor -compile <text> <new.lmp>`.
#pragma once
#include <string>
#include <vector>

#include "demo/outcome.h"

namespace tikvor {

enum class TextRun { None, Dump, Compile };

// Which of the two the lower-cased arguments name, anywhere among them
// (-dump before -compile), or None.
TextRun textRunNamed(const std::vector<std::string>& lowered);

// The dump: its text on standard output and nothing else; a refusal on
// standard error with nothing on standard output. Returns the exit status.
int runDump(const std::vector<std::string>& typed, const std::vector<std::string>& lowered);

// The compile, after the banner: the new demo's header report and "Done!",
// or the refusal.
Outcome runCompile(const std::vector<std::string>& typed, const std::vector<std::string>& lowered);

}  // namespace tikvor
