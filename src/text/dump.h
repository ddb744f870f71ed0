// A demo written as text (text/text_form.h): every byte of the file, so that
// the text compiles back to the same file. Streams: the demo is read once in
// blocks and the text written in blocks as it is made, in fixed memory at any
// demo size.
#pragma once
#include <cstdio>
#include <string>

#include "demo/open_demo.h"
#include "demo/outcome.h"

namespace tikvor {

// What the dump shows the reader in comment lines: the header report after
// the form's line, and the footer's lines of the report before the footer.
struct DumpComments {
    std::string header, footer;
};

// Writes `demo` (open, its checks passed) to `out`: the form's line, the
// header comments, the header's lines, the field lines, one line per whole
// gametic, the partial bytes, the end line, and the footer comments and lines
// when there is a footer. Refuses when a read or a write fails.
Outcome dumpDemo(const OpenDemo& demo, const DumpComments& comments, std::FILE* out);

}  // namespace tikvor
