#include "fuzz/edit_model.h"

#include <algorithm>

namespace tikvor::fuzz {

namespace {

constexpr std::size_t HEADER = 13;

Bytes range(const Bytes& d, std::size_t from, std::size_t to) {
    return Bytes(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to));
}

void add(Bytes& to, const Bytes& d, std::size_t from, std::size_t end) {
    to.insert(to.end(), d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(end));
}

std::uint32_t be32(const Bytes& d, std::size_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           d[at + 3];
}

// The end of a demo not classic: one end, right after the body, the
// demo's footer, and the stored figures of its prefix when it has them.
void finish(Expected& out, const ModelDemo& demo, std::uint64_t tics) {
    out.ends = {out.body.size()};
    out.footer = demo.footer;
    out.rewritten = true;
    if (demo.layout.prefix != Prefix::ActionBytes) return;
    const std::uint32_t values[2] = {static_cast<std::uint32_t>(out.body.size()), static_cast<std::uint32_t>(tics)};
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 4; ++i)
            out.body[8 + 4 * static_cast<std::size_t>(v) + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(values[v] >> (24 - 8 * i));
}

bool isPause(std::uint8_t buttons) { return (buttons & 0x83) == 0x81; }

// ---- the classic demo, as the tool has always edited it ----

// Commands from `start` in 4-byte steps up to the first one whose first byte
// is END_MARKER, appended to `out.body`.
void appendCommandsToEnd(const Bytes& src, std::size_t start, Expected& out) {
    std::set<std::size_t> boundaries{out.body.size()};
    out.rewritten = true;
    for (std::size_t pos = start;; pos += 4) {
        if (pos < src.size() && src[pos] == END) {
            out.ends = {out.body.size()};
            return;
        }
        if (pos + 4 > src.size()) break;  // the file ends before a marker
        add(out.body, src, pos, pos + 4);
        boundaries.insert(out.body.size());
    }
    out.ends = boundaries;
    out.ranOut = true;
}

// Commands from `start` up to the end marker at `end`, which a classic
// demo's last byte is: a 128 at a command start before it is data. When
// 4-byte commands do not end there, no command starts with the marker: the
// edit must refuse (no end is right).
void appendCommandsUpTo(const Bytes& src, std::size_t start, std::size_t end, Expected& out) {
    out.rewritten = true;
    if (end < start || (end - start) % 4 != 0) {
        out.ranOut = true;
        return;
    }
    add(out.body, src, start, end);
    out.ends = {out.body.size()};
}

// Gametic by gametic up to the marker at the last byte; commands that make
// no whole gametic before it are dropped.
Expected classicUnpause(const Bytes& d, const ModelDemo& demo) {
    Expected out{range(d, 0, HEADER), {}, {}};
    out.rewritten = true;
    const std::size_t end = demo.markerOffset;
    if ((end - HEADER) % 4 != 0) {
        out.ranOut = true;
        return out;
    }
    const std::size_t gameticSize = 4 * std::size_t{demo.players};
    bool paused = false;
    for (std::size_t pos = HEADER; pos + gameticSize <= end; pos += gameticSize) {
        Bytes gametic = range(d, pos, pos + gameticSize);
        bool pause = false;
        for (std::size_t b = 3; b < gametic.size(); b += 4) pause = pause || isPause(gametic[b]);
        if (!paused && !pause) {
            out.body.insert(out.body.end(), gametic.begin(), gametic.end());
        } else if (paused && pause) {
            for (std::size_t b = 3; b < gametic.size(); b += 4)
                if (isPause(gametic[b])) gametic[b] &= 0x7C;
            out.body.insert(out.body.end(), gametic.begin(), gametic.end());
        }
        if (pause) paused = !paused;
    }
    out.ends = {out.body.size()};
    return out;
}

// A demo the tool wrote: 13 header bytes, whole 4-byte commands, and
// END_MARKER as the last byte and, unless `innerMarkers`, at no command
// start before it.
bool classicWellFormed(const Bytes& d, bool innerMarkers = false) {
    if (d.size() < HEADER + 1 || d.back() != END || (d.size() - HEADER - 1) % 4 != 0) return false;
    for (std::size_t pos = HEADER; pos + 1 < d.size() && !innerMarkers; pos += 4)
        if (d[pos] == END) return false;
    return true;
}

// Whether a second demo's commands end at its last byte, by its size.
bool endsBySize(const Bytes& second) {
    return modelLayout(second).classic && second.size() >= HEADER + 1 && second.back() == END;
}

}  // namespace

bool Expected::matches(const Bytes& got) const {
    if (got.size() < footer.size() + 1) return false;
    const std::size_t end = got.size() - footer.size() - 1;
    if (ends.count(end) == 0 || got[end] != END) return false;
    return std::equal(got.begin(), got.begin() + static_cast<long>(end), body.begin()) &&
           std::equal(footer.begin(), footer.end(), got.begin() + static_cast<long>(end) + 1);
}

Expected expectedCopy(const Bytes& d, const ModelDemo& demo, std::uint32_t from, std::uint32_t to) {
    Expected out{range(d, 0, demo.layout.headerSize), {}, {}};
    add(out.body, d, demo.gameticStart(from), demo.gameticStart(to + 1));
    if (demo.layout.classic) {
        out.ends = {out.body.size()};
        out.rewritten = true;
        return out;
    }
    finish(out, demo, std::uint64_t{to} - from + 1);
    return out;
}

Expected expectedCut(const Bytes& d, const ModelDemo& demo, std::uint32_t from, std::uint32_t to) {
    Expected out{range(d, 0, demo.gameticStart(from)), {}, {}};
    if (demo.layout.classic) {
        appendCommandsUpTo(d, demo.gameticStart(to + 1), demo.markerOffset, out);
        return out;
    }
    add(out.body, d, demo.gameticStart(to + 1), demo.markerOffset);
    finish(out, demo, demo.totalTics - (std::uint64_t{to} - from + 1));
    return out;
}

Expected expectedUnpause(const Bytes& d, const ModelDemo& demo) {
    if (demo.layout.classic) return classicUnpause(d, demo);
    // Gametic by gametic up to the first one the end marker cuts short (its
    // commands are dropped); the gametic that begins a pause and those
    // inside it are dropped, the one that ends it is kept without its pause
    // events.
    Expected out{range(d, 0, demo.layout.headerSize), {}, {}};
    const std::size_t buttons = demo.layout.commandSize - 1;
    const std::size_t commands = demo.starts.size() - 1;
    bool paused = false;
    std::uint64_t tics = 0;
    for (std::size_t first = 0; first + demo.players <= commands; first += demo.players) {
        bool pause = false;
        for (std::size_t c = first; c < first + demo.players; ++c)
            pause = pause || isPause(d[demo.starts[c] + buttons]);
        Bytes gametic = range(d, demo.starts[first], demo.starts[first + demo.players]);
        if (paused && pause) {
            for (std::size_t c = first; c < first + demo.players; ++c) {
                std::uint8_t& b = gametic[demo.starts[c] - demo.starts[first] + buttons];
                if (isPause(b)) b &= 0x7C;
            }
        }
        if (paused == pause) {
            out.body.insert(out.body.end(), gametic.begin(), gametic.end());
            ++tics;
        }
        if (pause) paused = !paused;
    }
    finish(out, demo, tics);
    return out;
}

const char* appendRefusal(const ModelDemo& demo, const Bytes& second) {
    const ModelLayout s = modelLayout(second);
    const ModelLayout& l = demo.layout;
    if (l.classicHeader && s.classicHeader) return nullptr;  // nothing compared
    if (s.prefix != l.prefix) return "append across kinds of prefix";
    if (s.cutShort || s.headerSize >= second.size()) return "append of a demo whose header is cut short";
    if (s.headerSize != l.headerSize) return "append across header lengths";
    if (s.commandSize != l.commandSize) return "append across command sizes";
    for (std::size_t p = 0; p < 4; ++p)
        if ((second[s.presence + p] != 0) != (demo.presence[p] != 0)) return "append across players";
    if (!stepCommands(second, s).marker) return "append of a demo without an end marker";
    return nullptr;
}

Expected expectedAppend(const Bytes& d, const ModelDemo& demo, const Bytes& second) {
    Expected out{range(d, 0, demo.markerOffset), {}, {}};
    // A classic demo whose 4-byte commands do not end at its last byte:
    // the second's would follow out of step, and the edit must refuse.
    if (demo.layout.classic && (demo.markerOffset - HEADER) % 4 != 0) {
        out.rewritten = true;
        out.ranOut = true;
        return out;
    }
    // A classic demo, or a 1.4-1.10 one with a footer and a second of the
    // classic header: the second's 4-byte commands up to its own marker.
    if (demo.layout.classic || (demo.layout.classicHeader && modelLayout(second).classicHeader)) {
        // Into a demo read to its first marker, no 128 may stand at a
        // command start before the end: the second's commands end at its first.
        if (demo.layout.classic && endsBySize(second))
            appendCommandsUpTo(second, HEADER, second.size() - 1, out);
        else
            appendCommandsToEnd(second, HEADER, out);
        out.footer = demo.footer;
        return out;
    }
    const ModelLayout s = modelLayout(second);
    const ModelStream stream = stepCommands(second, s);
    add(out.body, second, s.headerSize, stream.markerOffset());
    finish(out, demo, (demo.starts.size() - 1 + stream.commands()) / demo.players);
    return out;
}

Expected unchangedDemo(const Bytes& d, const ModelDemo& demo) {
    Expected out{range(d, 0, demo.markerOffset), {demo.markerOffset}, demo.footer};
    return out;
}

void setView(Expected& out, const ModelDemo& demo, std::int16_t newView) {
    out.body[demo.layout.view] = static_cast<std::uint8_t>(newView & 0xFF);
}

bool wellFormedResult(const Bytes& written, const Bytes& source, const ModelDemo& demo, bool rewritten,
                      const Bytes* second) {
    if (demo.layout.classic)
        return !classicWellFormed(source) ||
               classicWellFormed(written, second != nullptr && !classicWellFormed(*second));
    const std::optional<ModelDemo> w = acceptedDemo(written);
    if (!w) return false;
    const ModelLayout &a = w->layout, &b = demo.layout;
    if (a.prefix != b.prefix || a.prefixSize != b.prefixSize || a.headerSize != b.headerSize ||
        a.commandSize != b.commandSize || a.view != b.view || w->footer != demo.footer)
        return false;
    if (!rewritten || a.prefix != Prefix::ActionBytes) return true;
    return be32(written, 8) == w->markerOffset && be32(written, 12) == w->totalTics;
}

}  // namespace tikvor::fuzz
