// The reading of the text form (text/text_form.h): each line checked and
// turned into the demo's bytes as it comes, written out a block at a time,
// so that a text of any length compiles in fixed memory. A line that does not
// compile stops it with "Error: line N: " and what is wrong there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/layout.h"
#include "text/line_reader.h"

namespace tikvor {

// Where the demo's bytes go, in order.
class DemoSink {
public:
    // False when the bytes cannot be written; the sink keeps why.
    virtual bool write(const std::uint8_t* bytes, std::size_t count) = 0;

protected:
    ~DemoSink() = default;
};

// What the text made.
struct CompiledDemo {
    DemoLayout layout;
    std::vector<std::uint8_t> header;  // as written
    std::uint32_t playerCount = 0;
    std::uint64_t tics = 0;          // whole gametics
    std::uint64_t markerOffset = 0;  // of the end marker
    std::uint64_t size = 0;          // every byte written
};

enum class ParseStatus { Done, Refused, ReadFailed, WriteFailed };

// Reads every line of `lines` and writes the demo they describe to `sink`.
// Refused: `refusal` holds the message, line end included. ReadFailed: the
// reader's error() says why. WriteFailed: the sink's. The bytes already
// written are then no demo: the caller drops them.
ParseStatus parseText(LineReader& lines, DemoSink& sink, CompiledDemo& demo, std::string& refusal);

}  // namespace tikvor
