#include "fuzz/demo_model.h"

#include <algorithm>
#include <cstdio>

namespace tikvor::fuzz {

namespace {

const Bytes SIGNATURE_A = {0x1D, 0x42, 0x6F, 0x6F, 0x6D, 0xE6};
const Bytes SIGNATURE_B = {0x1D, 0x4D, 0x42, 0x46, 0xE6, 0x00};
const Bytes NAMES_MAGIC = {0xFF, 0x50, 0x52, 0x2B, 0x55, 0x4D, 0x00};
const Bytes ACTIONS_MAGIC = {0xFF, 0x1D, 0x44, 0x53, 0x44, 0x41, 0xE6};

bool bytesAt(const Bytes& d, std::size_t at, const Bytes& want) {
    return at + want.size() <= d.size() && std::equal(want.begin(), want.end(), d.begin() + static_cast<long>(at));
}

std::uint32_t le32(const Bytes& d, std::size_t at) {
    return d[at] | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
           (std::uint32_t{d[at + 3]} << 24);
}

// The length of the prefix at the file's start and its kind; `cutShort`
// when the file ends inside it.
std::size_t prefixAt(const Bytes& d, Prefix& kind, bool& cutShort, int& form, std::string& name) {
    if (bytesAt(d, 0, ACTIONS_MAGIC)) {
        if (d.size() < 8) {
            cutShort = true;
            kind = Prefix::ActionBytes;
            return d.size();
        }
        if (d[7] < 1 || d[7] > 3) return 0;  // no such format: no prefix
        kind = Prefix::ActionBytes;
        form = 2 + d[7];
        name = "actions F" + std::to_string(d[7]) + " + ";
        return std::size_t{8} + 8 + (d[7] >= 2 ? 1 : 0) + (d[7] >= 3 ? 1 : 0);
    }
    if (bytesAt(d, 0, NAMES_MAGIC)) {
        if (d.size() >= 8 && d[7] != 1) return 0;  // another extension version: no prefix
        kind = Prefix::MapNames;
        if (d.size() < 10) {
            cutShort = true;
            return d.size();
        }
        const std::size_t count = d[8] | (std::size_t{d[9]} << 8);
        std::size_t at = 10;
        bool mapName = false;
        for (std::size_t n = 0; n < count; ++n) {
            if (at >= d.size() || at + 1 + d[at] > d.size()) {
                cutShort = true;
                return d.size();
            }
            mapName = mapName || (d[at] == 8 && bytesAt(d, at + 1, {'U', 'M', 'A', 'P', 'I', 'N', 'F', 'O'}));
            at += 1 + d[at];
        }
        form = mapName ? 2 : 1;
        name = mapName ? "names+map + " : "names + ";
        return at + (mapName ? 8 : 0);
    }
    return 0;
}

}  // namespace

ModelLayout modelLayout(const Bytes& d) {
    ModelLayout l;
    if (d.empty()) return l;
    std::string prefixName;
    if (d[0] == 255) l.prefixSize = prefixAt(d, l.prefix, l.cutShort, l.prefixForm, prefixName);
    const std::size_t b = l.prefixSize;  // the base header's first byte
    if (l.prefix != Prefix::None) l.classic = l.classicHeader = false;
    if (l.cutShort || b >= d.size()) {  // only after a prefix
        l.headerSize = d.size() + 1;
        l.cutShort = true;
        l.row = ModelLayout::CUT_SHORT;
        l.name = (l.prefix == Prefix::MapNames ? "names" : "actions") + std::string(" cut short");
        return l;
    }
    const std::uint8_t v = d[b];
    const bool a = bytesAt(d, b + 1, SIGNATURE_A), sigB = bytesAt(d, b + 1, SIGNATURE_B);
    // headerSize, commandSize, skill, view, respawn, presence (base offsets)
    auto set = [&](int row, std::size_t header, std::size_t command, std::size_t skill, std::size_t view,
                   std::size_t respawn, std::size_t presence, const char* name) {
        l.row = row;
        l.headerSize = b + header;
        l.commandSize = command;
        l.skill = b + skill;
        l.view = b + view;
        l.options = b + respawn;
        l.presence = b + presence;
        l.name = prefixName + name;
    };
    const int compatibilityByte = b + 7 < d.size() ? d[b + 7] : 0;
    if (v >= 104 && v <= 110) {
        set(0, 13, 4, 1, 8, 5, 9, "1.4-1.10");
    } else if (v == 111) {
        set(1, 13, 5, 1, 8, 5, 9, "1.11");
        l.classic = false;
    } else if (v == 200 && a) {
        set(2, 301, 4, 8, 12, 19, 269, "2.0");
        l.compatibility = compatibilityByte == 0 ? 8 : 7;
    } else if ((v == 201 || v == 202) && a) {
        set(3, 109, 4, 8, 12, 19, 77, "2.1-2.2");
        l.compatibility = compatibilityByte == 0 ? (v == 201 ? 8 : 9) : 7;
    } else if (v == 203 && sigB) {
        set(4, 109, 4, 8, 12, 19, 77, "2.3 B");
        l.compatibility = 11;
    } else if (v == 203 && a) {
        set(5, 108, 4, 7, 11, 18, 76, "2.3 A");
        l.compatibility = 10;
    } else if (v >= 210 && v <= 213 && sigB) {
        set(6, 109, 4, 8, 12, 19, 77, "2.10-2.13");
        l.compatibility = 13 + (v - 210);
    } else if (v == 214 && sigB) {
        set(7, 109, 5, 8, 12, 19, 77, "2.14");
        l.compatibility = 17;
    } else if (v == 221 && sigB) {
        if (b + 32 >= d.size()) {
            l.headerSize = d.size() + 1;
            l.cutShort = true;
            l.classic = l.classicHeader = false;
            l.row = ModelLayout::CUT_SHORT;
            l.name = prefixName + "2.21 cut short";
            return l;
        }
        const std::size_t n = d[b + 32];
        set(8, 33 + n + 32, 5, 7, 11, 15, 33 + n, "2.21");
        l.compatibility = 21;
    } else {
        set(ModelLayout::NO_ROW, 13, 4, 1, 8, 5, 9, "no row");
    }
    if (l.compatibility >= 0) l.classic = false;
    if (l.headerSize > d.size() && !l.classic) l.cutShort = true;
    l.classicHeader = l.classic;
    return l;
}

ModelStream stepCommands(const Bytes& d, const ModelLayout& layout) {
    ModelStream s;
    for (std::size_t at = layout.headerSize;;) {
        if (at >= d.size()) break;
        s.starts.push_back(at);
        if (d[at] == END) {
            s.marker = true;
            return s;
        }
        std::size_t length = layout.commandSize;
        if (layout.prefix == Prefix::ActionBytes) {
            if (at + length >= d.size()) break;  // the action byte is missing
            const std::uint8_t action = d[at + length];
            length += 1 + ((action & 0x02) != 0 ? 1 : 0) + ((action & 0x04) != 0 ? 1 : 0) +
                      ((action & 0x20) != 0 ? 2 : 0);
        }
        if (at + length > d.size()) break;
        at += length;
    }
    s.starts.clear();
    return s;
}

ModelFooter modelFooter(const Bytes& f) {
    ModelFooter footer;
    if (f.empty()) return footer;
    // Trailing white space and zero bytes off, '?' for what is not printable
    // ASCII, at most 200 characters and then "...".
    auto clean = [&](std::size_t from, std::size_t length) {
        while (length > 0) {
            const std::uint8_t last = f[from + length - 1];
            if (last != 0 && last != ' ' && (last < 9 || last > 13)) break;
            --length;
        }
        std::string text;
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 200); ++i) {
            const std::uint8_t c = f[from + i];
            text += c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
        }
        if (length > 200) text += "...";
        return text;
    };
    const Bytes pwad = {'P', 'W', 'A', 'D'};
    if (f.size() >= 12 && bytesAt(f, 0, pwad)) {
        const std::uint64_t count = le32(f, 4), directory = le32(f, 8);
        bool inside = directory + 16 * count <= f.size();
        std::optional<std::pair<std::size_t, std::size_t>> engine, commandLine;
        for (std::uint64_t i = 0; inside && i < count; ++i) {
            const std::size_t entry = static_cast<std::size_t>(directory + 16 * i);
            const std::uint64_t offset = le32(f, entry), size = le32(f, entry + 4);
            if (offset + size > f.size()) {
                inside = false;
                break;
            }
            const Bytes lumpName(f.begin() + static_cast<long>(entry + 8), f.begin() + static_cast<long>(entry + 16));
            const std::pair<std::size_t, std::size_t> lump{offset, size};
            if (lumpName == Bytes{'P', 'O', 'R', 'T', 'N', 'A', 'M', 'E'} && !engine) engine = lump;
            if (lumpName == Bytes{'C', 'M', 'D', 'L', 'I', 'N', 'E', 0} && !commandLine) commandLine = lump;
        }
        if (inside) {
            footer.kind = FooterKind::Block;
            if (engine) footer.recordedWith = clean(engine->first, engine->second);
            if (commandLine) footer.commandLine = clean(commandLine->first, commandLine->second);
            return footer;
        }
    }
    const bool text = std::all_of(f.begin(), f.end(), [](std::uint8_t c) {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126);
    });
    if (!text) {
        footer.kind = FooterKind::Unrecognised;
        return footer;
    }
    footer.kind = FooterKind::Text;
    const std::size_t lineEnd = static_cast<std::size_t>(std::find(f.begin(), f.end(), '\n') - f.begin());
    footer.recordedWith = clean(0, lineEnd);
    if (lineEnd < f.size()) footer.commandLine = clean(lineEnd + 1, f.size() - lineEnd - 1);
    return footer;
}

std::size_t ModelDemo::gameticStart(std::uint32_t g) const {
    if (layout.classic) return 13 + std::size_t{g} * 4 * players;
    return starts[std::size_t{g} * players];
}

std::optional<ModelDemo> acceptedDemo(const Bytes& d) {
    ModelDemo demo;
    demo.layout = modelLayout(d);
    ModelLayout& l = demo.layout;
    // Versions 1.4 to 1.10 whose last byte is not 128: read to the first
    // command starting with 128, or refused as classic when none does.
    if (l.classic && l.row == 0 && !d.empty() && d.back() != END) {
        if (!stepCommands(d, l).marker) return std::nullopt;
        l.classic = false;
    }
    if (l.classic) {
        // Today's rules: the last byte, the version, a whole header.
        if (d.empty() || d.back() != END || d[0] < 104 || d.size() < 14) return std::nullopt;
        demo.markerOffset = d.size() - 1;
    } else {
        if (l.cutShort || l.headerSize >= d.size() || d[l.prefixSize] < 104) return std::nullopt;
        ModelStream stream = stepCommands(d, l);
        if (!stream.marker) return std::nullopt;
        demo.starts = stream.starts;
        demo.markerOffset = stream.markerOffset();
        demo.footer.assign(d.begin() + static_cast<long>(demo.markerOffset) + 1, d.end());
    }
    for (int p = 0; p < 4; ++p) {
        demo.presence[p] = d[l.presence + static_cast<std::size_t>(p)] != 0;
        demo.players += demo.presence[p];
    }
    if (demo.players > 0) {
        demo.totalTics = l.classic ? static_cast<std::uint32_t>((d.size() - 13) / (4 * demo.players))
                                   : static_cast<std::uint32_t>((demo.starts.size() - 1) / demo.players);
    }
    return demo;
}

std::string headerReport(const Bytes& d, const ModelDemo& demo, const std::string& name) {
    static const char* const skills[] = {"I'm too young to die!", "Hey, not too rough.", "Hurt me plenty.",
                                         "Ultra-Violence!", "NIGHTMARE!"};
    static const char* const rules[] = {"Cooperative/Single", "Deathmatch", "Altdeath"};
    static const char* const colours[] = {"Green ", "Indigo", "Brown ", "Red   "};
    const ModelLayout& l = demo.layout;
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char line[512];
    std::string r = "File name       : " + lower + "\n";
    const int version = d[l.prefixSize];
    std::snprintf(line, sizeof line, "Version         : %d.%d\n", version / 100, version % 100);
    r += line;
    const bool actions = l.prefix == Prefix::ActionBytes;
    if (l.headerSize != 13 || l.commandSize != 4 || actions) {
        r += "Format          : " + std::to_string(l.headerSize) + "-byte header";
        if (l.prefixSize > 0) r += " with a " + std::to_string(l.prefixSize) + "-byte prefix";
        r += ", " + std::to_string(l.commandSize) + "-byte commands" + (actions ? " with action bytes" : "") + "\n";
    }
    if (l.compatibility >= 0) r += "Compatibility   : level " + std::to_string(l.compatibility) + "\n";
    const int skill = d[l.skill];
    r += "Skill           : " + std::to_string(skill + 1) + " = " + (skill < 5 ? skills[skill] : "Unknown") + "\n";
    r += "Episode         : " + std::to_string(d[l.skill + 1]) + "\n";
    r += "Map             : " + std::to_string(d[l.skill + 2]) + "\n";
    const int rule = d[l.skill + 3];
    r += std::string("Rules           : ") + (rule < 3 ? rules[rule] : "Unknown (" + std::to_string(rule) + ")") + "\n";
    const bool respawn = d[l.options] != 0, fast = d[l.options + 1] != 0, noMonsters = d[l.options + 2] != 0;
    if (!respawn && !fast && !noMonsters)
        r += "Options         : none\n";
    else
        r += std::string("Options         : ") + (respawn ? "-respawn " : "") + (fast ? "-fast " : "") +
             (noMonsters ? "-nomonsters " : "") + "\n";
    r += "View            : Player " + std::to_string(d[l.view] + 1) + "'s\n";
    r += "Players in game : ";
    for (int p = 0; p < 4; ++p)
        if (demo.presence[p] != 0) r += std::string(colours[p]) + " ";
    r += "\n";
    if (demo.players == 0) {
        r += "Length          : unknown - no player in game!\n";
    } else {
        const std::uint32_t t = demo.totalTics;
        std::snprintf(line, sizeof line, "Length          : %u gametics = %u minutes %u.%02u seconds\n", t, t / 2100,
                      t % 2100 / 35, t % 35 * 100 / 35);
        r += line;
    }
    if (!demo.footer.empty()) {
        const ModelFooter footer = modelFooter(demo.footer);
        r += "Footer          : " + std::to_string(demo.footer.size()) + " bytes" +
             (footer.kind == FooterKind::Unrecognised ? ", not recognised" : "") + "\n";
        if (!footer.recordedWith.empty()) r += "Recorded with   : " + footer.recordedWith + "\n";
        if (!footer.commandLine.empty()) r += "Command line    : " + footer.commandLine + "\n";
    }
    return r;
}

}  // namespace tikvor::fuzz
