// Writes the compile fuzzer's seed corpus into the directory named on the
// command line: the dump of a demo of every layout, prefix and footer kind
// (the tests' layout fixtures), of a classic demo with bytes left over, one
// with no player, and the sample demo; each also without its comment lines,
// so that the fuzzer's changes fall on the lines that make the demo.
#include <cstdio>
#include <fstream>
#include <string>

#include "cli/header_report.h"
#include "demo/open_demo.h"
#include "support/demo_builder.h"
#include "support/layout_fixtures.h"
#include "text/dump.h"

using namespace tikvor;
using namespace tikvor::test;

namespace {

bool writeSeed(const std::string& directory, const std::string& name, const Bytes& demo) {
    const std::string lmp = directory + "/" + name + ".lmp";
    std::FILE* file = std::fopen(lmp.c_str(), "wb");
    if (file == nullptr || std::fwrite(demo.data(), 1, demo.size(), file) != demo.size()) return false;
    std::fclose(file);
    OpenDemo opened;
    opened.path = lmp;
    opened.name = name + ".lmp";
    Outcome outcome = openDemo(opened);
    std::FILE* text = std::fopen((directory + "/" + name + ".txt").c_str(), "wb");
    if (!outcome.refused && text != nullptr)
        outcome = dumpDemo(opened, {headerReportText(opened), footerReportText(opened.footer)}, text);
    closeDemo(opened);
    if (text != nullptr) std::fclose(text);
    std::remove(lmp.c_str());
    if (outcome.refused || text == nullptr) return false;
    std::ifstream dumped(directory + "/" + name + ".txt");
    std::ofstream bare(directory + "/" + name + ".bare.txt");
    for (std::string line; std::getline(dumped, line);)
        if (line.rfind("# ", 0) != 0) bare << line << '\n';
    return static_cast<bool>(bare);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_text_corpus <directory>\n");
        return 1;
    }
    const Bytes classic = demoBytes(headerWith({0, 1}), {{1, 2, 3, 0}, {4, 5, 6, 1}, {128, 8, 9, 2}, {1, 1, 1, 0}});
    bool written = writeSeed(argv[1], "leftover", Bytes(classic.begin(), classic.end() - 1) + Bytes{9, 8, END_MARKER}) &&
                   writeSeed(argv[1], "noplayer", demoBytes(headerWith({}), {{5, 0, 0, 0}})) &&
                   writeSeed(argv[1], "sample", sampleDemo());
    for (const Fixture& f : fixtures()) written = written && writeSeed(argv[1], f.file, wholeDemo(f));
    if (!written) std::fprintf(stderr, "make_text_corpus: could not write the seeds\n");
    return written ? 0 : 1;
}
