// A small demo of every layout the tool reads (each prefix, each footer
// kind), cut into the pieces the edits keep or move, for the tests that run
// every layout end to end.
#pragma once
#include <string>
#include <vector>

#include "support/demo_builder.h"

namespace tikvor::test {

// A demo cut into the pieces the edits must keep or move: its header (prefix
// included), its gametics, and what follows the end marker.
struct Fixture {
    std::string file;
    Bytes header;
    std::vector<Bytes> gametics;
    Bytes footer;
    std::size_t viewOffset;      // the byte -view patches
    std::size_t buttons;         // a command's buttons byte
    bool storedFigures = false;  // the prefix holds the marker's offset and the gametic count
};

// The demo made of `gametics` of the fixture, its stored figures set to
// what it holds.
Bytes demoOf(const Fixture& f, const std::vector<std::size_t>& gametics);
// Gametics 0 to 3: the whole fixture.
Bytes wholeDemo(const Fixture& f);

// Players 1 and 3 of the layout's header, four gametics; player 1 pauses in
// gametic 1 and resumes in gametic 2, a side byte of 128 in gametic 3.
Fixture layoutFixture(const std::string& file, Layout layout, Bytes footer, std::uint8_t compatibility = 0);
Fixture prefixedFixture(const std::string& file, Bytes prefix, Layout layout, bool actionBytes, Bytes footer);
// A 13-byte base header of version 1.9 after a prefix.
Fixture prefixedClassicFixture(const std::string& file, Bytes prefix, bool actionBytes, Bytes footer);
// A demo of version 1.9 whose last byte is not 128: read up to its end
// marker like the layouts after it, its footer kept.
Fixture footerClassicFixture(const std::string& file, Bytes footer);

extern const Bytes TEXT_FOOTER, BLOCK_FOOTER, ODD_FOOTER;
// Not text, not a block, and not ending in 128 (a 1.9 demo that ends in 128
// is read by its file size).
extern const Bytes ODD_FOOTER_109;

// One fixture of each layout, prefix and footer kind.
std::vector<Fixture> fixtures();

}  // namespace tikvor::test
