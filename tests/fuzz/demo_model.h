// The fuzzer's own reading of a demo file, written from the description of
// the layouts and not from the tool's code (nothing here includes src/demo):
// which files the tool must take, where their fields and commands stand,
// what follows the end marker, and the header report the tool must print.
// The edits' model (edit_model.h) builds on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace tikvor::fuzz {

constexpr std::uint8_t END = 128;

enum class Prefix : std::uint8_t { None, MapNames, ActionBytes };

// Where a file's fields stand; offsets count from the file's first byte.
struct ModelLayout {
    // 13-byte header, 4-byte commands, last byte 128, length from the size:
    // versions 1.4 to 1.10 and every file that matches no row, unprefixed.
    bool classic = true;
    // The same header and commands, also when a 1.4-1.10 demo whose last
    // byte is not 128 is read to its first command starting with 128
    // (`classic` false then): two such demos are never compared by -append.
    bool classicHeader = true;
    Prefix prefix = Prefix::None;
    std::size_t prefixSize = 0;
    std::size_t headerSize = 13;  // prefix included
    std::size_t commandSize = 4;  // base command; action bytes come on top
    std::size_t skill = 1, options = 5, view = 8, presence = 9;
    int compatibility = -1;       // none
    bool cutShort = false;        // the file ends inside the prefix or the header
    // For the fuzzer's statistics and coverage: the row of the table (0 to
    // 8, in the table's order), NO_ROW or CUT_SHORT; the prefix (0 none, 1
    // names, 2 names and a map name, 3 to 5 action bytes of format 1 to 3).
    int row = NO_ROW, prefixForm = 0;
    std::string name = "no row";
    static constexpr int NO_ROW = 9, CUT_SHORT = 10, ROWS = 11, PREFIX_FORMS = 6;
};

ModelLayout modelLayout(const Bytes& d);

// The commands from the end of the header, stepped one by one up to the
// first one whose first byte is 128.
struct ModelStream {
    bool marker = false;
    std::vector<std::size_t> starts;  // each command's offset, then the marker's
    std::size_t commands() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::size_t markerOffset() const { return starts.back(); }
};

ModelStream stepCommands(const Bytes& d, const ModelLayout& layout);

enum class FooterKind : std::uint8_t { None, Block, Text, Unrecognised };
inline const char* const FOOTER_KIND_NAMES[] = {"none", "block", "text", "unrecognised"};

struct ModelFooter {
    FooterKind kind = FooterKind::None;
    std::string recordedWith, commandLine;  // as the report shows them; empty: no line
};

ModelFooter modelFooter(const Bytes& footer);

// A file the tool must read.
struct ModelDemo {
    ModelLayout layout;
    std::uint8_t presence[4] = {};
    std::uint32_t players = 0, totalTics = 0;
    std::size_t markerOffset = 0;     // classic: the last byte
    std::vector<std::size_t> starts;  // not classic: as ModelStream
    Bytes footer;
    // The offset of gametic `g` (at most totalTics) from the file's start.
    std::size_t gameticStart(std::uint32_t g) const;
};

// The demo `d` is, or none when the tool must refuse it.
std::optional<ModelDemo> acceptedDemo(const Bytes& d);

// The lines from "File name" to the footer's, for a demo typed as `name`.
std::string headerReport(const Bytes& d, const ModelDemo& demo, const std::string& name);

}  // namespace tikvor::fuzz
