// Writes the demos the page's tests drop on the page into one folder: every
// layout fixture, the sample, a damaged demo, and two files that are no
// demo (a picture and an empty file).
#include <cstdio>
#include <string>

#include "support/demo_builder.h"
#include "support/layout_fixtures.h"
#include "support/scratch_dir.h"

int main(int argc, char** argv) {
    using namespace tikvor;
    using namespace tikvor::test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_web_fixtures <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool written = true;
    for (const Fixture& f : fixtures()) written = writeFile(folder + "/" + f.file, wholeDemo(f)) && written;
    written = writeFile(folder + "/sample.lmp", sampleDemo()) && written;
    // Two players, three gametics and half of a fourth: the scan reports the
    // end marker in the middle of a gametic.
    Bytes cut = demoBytes(twoPlayerHeader(), commandsOf(7, [](std::uint32_t i) {
                                        return TicCommand{static_cast<std::uint8_t>(i + 1), 0, 0, 0};
                                    }));
    written = writeFile(folder + "/cut.lmp", cut) && written;
    const Bytes picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    written = writeFile(folder + "/picture.png", picture) && written;
    written = writeFile(folder + "/empty.lmp", {}) && written;
    if (!written) {
        std::fprintf(stderr, "write_web_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
