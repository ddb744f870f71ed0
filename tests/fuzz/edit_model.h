// What each edit must write, worked out from the fuzzer's model of the demo
// (demo_model.h): the header as it stands (prefix included, with the view
// byte of -view), the edited commands, the end marker, and the demo's own
// footer; with the prefix that states the end marker's offset and the
// gametic count, both as the written demo holds them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz/demo_model.h"

namespace tikvor::fuzz {

// A written file must be body[0, end) followed by END and the footer, for
// one of the ends: one end where the result is fixed, every command or
// gametic boundary where a classic demo's commands ran out before an end
// marker (the tool may then stop at any whole command, or refuse).
struct Expected {
    Bytes body;
    std::set<std::size_t> ends;
    Bytes footer;
    bool ranOut = false;     // the source had no end marker where the edit looked for one
    bool rewritten = false;  // written by an edit, not only patched by -view
    bool matches(const Bytes& got) const;
};

Expected expectedCopy(const Bytes& d, const ModelDemo& demo, std::uint32_t from, std::uint32_t to);
Expected expectedCut(const Bytes& d, const ModelDemo& demo, std::uint32_t from, std::uint32_t to);
Expected expectedUnpause(const Bytes& d, const ModelDemo& demo);
Expected expectedAppend(const Bytes& d, const ModelDemo& demo, const Bytes& second);
// The demo as it stands, for -view on its own.
Expected unchangedDemo(const Bytes& d, const ModelDemo& demo);
// -view X: the layout's view byte, and no other.
void setView(Expected& out, const ModelDemo& demo, std::int16_t newView);

// Why appending `second` to the demo must be refused, or nullptr.
const char* appendRefusal(const ModelDemo& demo, const Bytes& second);

// Whether `written`, made by an edit from the demo `source` (and the
// `second` demo it appended), is a demo of the same kind: for a classic demo
// (when `source` is a well formed one) whole 4-byte commands and 128 only as
// the last one (or also at other command starts, when `second` had them);
// for any other, a demo the tool reads, of the same layout, with the
// source's footer, and (when `rewritten`) stored figures that are what it
// holds.
bool wellFormedResult(const Bytes& written, const Bytes& source, const ModelDemo& demo, bool rewritten,
                      const Bytes* second = nullptr);

}  // namespace tikvor::fuzz
