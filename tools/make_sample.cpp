// Writes the sample demo (two players, movement, fire, use, a pause and a
// save) to the file named on the command line.
#include <cstdio>

#include "support/demo_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <out.lmp>\n");
        return 1;
    }
    tikvor::test::Bytes bytes = tikvor::test::sampleDemo();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
