#include "cli/text_run.h"

#include <algorithm>
#include <cstdio>

#include "cli/header_report.h"
#include "cli/option_table.h"
#include "cli/options.h"
#include "demo/open_demo.h"
#include "write/interruption.h"
#include "text/compile.h"
#include "text/dump.h"

namespace tikvor {

namespace {

// The name that stands for standard input as the text.
const char* const STANDARD_INPUT = "-";

// How each of the two goes, for its refusals.
const char* const DUMP_USAGE = "-dump goes with no other option: tikvor -dump <lmpfile.lmp>";
const char* const COMPILE_USAGE = "-compile goes with no other option: tikvor -compile <text> <new.lmp>";

// A word of the command line (-scan, --help, -j) where a file's name
// stands, refused as an option typed after the demo name is: no file of
// that name is opened or written.
Outcome checkFileName(const std::string& lowered, const char* usage) {
    if (isCommandWord(lowered)) return refuse("Error: \"%s\" is an option; %s\n", lowered.c_str(), usage);
    return proceed();
}

}  // namespace

TextRun textRunNamed(const std::vector<std::string>& lowered) {
    auto named = [&](const char* word) { return std::find(lowered.begin() + 1, lowered.end(), word) != lowered.end(); };
    if (named(DUMP_WORD.word)) return TextRun::Dump;
    if (named(COMPILE_WORD.word)) return TextRun::Compile;
    return TextRun::None;
}

int runDump(const std::vector<std::string>& typed, const std::vector<std::string>& lowered) {
    if (typed.size() != 3 || lowered[1] != DUMP_WORD.word || lowered[2] == COMPILE_WORD.word) {
        std::fprintf(stderr, "Error: %s\n", DUMP_USAGE);
        return 1;
    }
    if (Outcome named = checkFileName(lowered[2], DUMP_USAGE); named.refused) {
        std::fputs(named.message.c_str(), stderr);
        return 1;
    }
    OpenDemo demo;
    demo.path = typed[2];
    demo.name = lowered[2];
    Outcome outcome = openDemo(demo);
    if (!outcome.refused)
        outcome = dumpDemo(demo, DumpComments{headerReportText(demo), footerReportText(demo.footer)}, stdout);
    closeDemo(demo);
    if (!outcome.refused) return 0;
    std::fflush(stdout);
    std::fputs(outcome.message.c_str(), stderr);
    return 1;
}

Outcome runCompile(const std::vector<std::string>& typed, const std::vector<std::string>& lowered) {
    if (typed.size() != 4 || lowered[1] != COMPILE_WORD.word) return refuse("Error: %s\n", COMPILE_USAGE);
    for (std::size_t name = 2; name < 4; ++name)
        if (Outcome named = checkFileName(lowered[name], COMPILE_USAGE); named.refused) return named;
    CompileFiles files{nullptr, lowered[2], typed[3], lowered[3]};
    const bool standardInput = typed[2] == STANDARD_INPUT;
    if (standardInput) {
        files.text = stdin;
        files.textName = "standard input";
    } else {
        files.text = std::fopen(typed[2].c_str(), "rb");
        if (files.text == nullptr) return refuse("Error: cannot open file \"%s\"\n", files.textName.c_str());
    }
    // The text is read a large block at a time; the stream's own buffer
    // would only split the reads.
    std::setvbuf(files.text, nullptr, _IONBF, 0);
    OpenDemo compiled;
    bool described = false;
    Outcome outcome;
    {
        InterruptionGuard guard;
        outcome = compileDemo(files, compiled, described);
    }
    if (!standardInput) std::fclose(files.text);
    if (outcome.refused) return outcome;
    if (described) printHeaderReport(compiled);
    std::printf("Done!\n");
    return proceed();
}

}  // namespace tikvor
