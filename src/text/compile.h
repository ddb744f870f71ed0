// A text (text/text_form.h) made into the demo it describes, written the way
// every new demo is (write/temporary_demo.h): into a temporary file beside the
// target, which takes the target's place by one rename once whole. A text
// that does not compile leaves nothing behind.
#pragma once
#include <cstdio>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

struct CompileFiles {
    std::FILE* text = nullptr;  // open, at its start; the caller closes it
    std::string textName;       // the text's name in messages
    std::string outPath;        // the new demo, as typed
    std::string outName;        // and in messages
};

// Compiles the text into the demo at outPath. On success, when the demo
// went into a file, `compiled` holds what opening it found (closed again),
// for its report, and `described` is set; a device such as /dev/null has
// no report. Refuses a
// text that does not compile ("Error: line N: ..."), a target that is the
// text itself, cannot be written or is held by another run, a failed read or
// write, an interruption.
Outcome compileDemo(const CompileFiles& files, OpenDemo& compiled, bool& described);

}  // namespace tikvor
