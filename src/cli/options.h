// The command line's option words, the values they take, and what the option
// loop makes of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "demo/outcome.h"
#include "edit/view_change.h"

namespace tikvor {

struct RunOptions {
    bool scanRequested = false;
    bool statsRequested = false;
    bool lastUseRequested = false;
    std::int16_t newView = NO_VIEW_CHANGE;
    bool copyRequested = false;
    std::int32_t copyFrom = 0, copyTo = 0;
    std::string copyOutPath, copyOutName;  // as typed, lower-cased
    bool appendRequested = false;
    std::string appendPath, appendName;    // as typed, lower-cased
    bool cutRequested = false;
    std::int32_t cutFrom = 0, cutTo = 0;
    bool unpauseRequested = false;
    std::string announcements;  // a line for each option word met, in order
};

// An argument as the option loop matches it and messages show it: the
// letters A to Z lowered, every other byte as typed.
std::string lowerCase(std::string text);

// A decimal number as the command line reads it: leading white space, one
// optional sign, digits up to the first other character; no digits give 0;
// a number out of range keeps its low 32 bits.
std::int32_t parseNumber(const char* text);

// The option loop over the arguments between the tool's name and the demo
// name. `typed` holds every argument as typed and `lowered` the same in lower
// case. Adds one announcement per option word met to options.announcements;
// refuses when a value that an option takes would be the demo name or lie
// beyond it.
Outcome parseOptions(const std::vector<std::string>& typed,
                     const std::vector<std::string>& lowered, RunOptions& options);

// The two rules on options that cannot go together.
Outcome checkExclusions(const RunOptions& options);

}  // namespace tikvor
