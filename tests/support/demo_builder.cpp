#include "support/demo_builder.h"

#include <algorithm>

namespace tikvor::test {

DemoHeader headerWith(std::initializer_list<int> players) {
    DemoHeader header{109, 2, 1, 1, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
    for (int p : players) header.playerInGame[p] = 1;
    return header;
}

Bytes headerBytes(const DemoHeader& h) {
    return {h.version,    h.skill,           h.episode,         h.map,
            h.rules,      h.respawn,         h.fast,            h.noMonsters,
            h.viewPlayer, h.playerInGame[0], h.playerInGame[1], h.playerInGame[2],
            h.playerInGame[3]};
}

Bytes commandBytes(const std::vector<TicCommand>& commands) {
    Bytes bytes;
    bytes.reserve(commands.size() * 4);
    for (const TicCommand& c : commands) bytes.insert(bytes.end(), {c.forward, c.side, c.turn, c.buttons});
    return bytes;
}

Bytes demoBytesWithoutEnd(const DemoHeader& header, const std::vector<TicCommand>& commands) {
    return headerBytes(header) + commandBytes(commands);
}

Bytes demoBytes(const DemoHeader& header, const std::vector<TicCommand>& commands) {
    Bytes bytes = demoBytesWithoutEnd(header, commands);
    bytes.push_back(END_MARKER);
    return bytes;
}

std::vector<TicCommand> numbered(std::uint8_t first, std::uint8_t last) {
    std::vector<TicCommand> commands;
    for (int f = first; f <= last; ++f) commands.push_back({static_cast<std::uint8_t>(f), 0, 0, 0});
    return commands;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes sampleDemo() {
    DemoHeader header = twoPlayerHeader();
    header.skill = 3;
    header.map = 7;
    // 20 seconds of two players: player 1 runs on the keyboard, player 2
    // turns with the mouse and strafes; both fire, both use doors, the game
    // is paused for two seconds and saved to slot 3.
    const std::uint32_t tics = 700;
    std::vector<TicCommand> commands;
    for (std::uint32_t t = 0; t < tics; ++t) {
        TicCommand green{0, 0, 0, 0};
        TicCommand indigo{0, 0, 0, 0};
        if (t % 50 < 40) green.forward = 50;
        else if (t % 50 < 45) green.forward = 0xE7;  // backwards, 25
        if (t % 30 < 5) green.turn = (t % 60 < 30) ? 5 : 0xFB;
        if (t % 70 == 10) green.buttons = BTN_FIRE;
        if (t == 120 || t == 400) green.buttons = BTN_USE;
        indigo.forward = (t % 100 < 80) ? 25 : 0;
        if (t % 40 < 10) indigo.side = (t % 80 < 40) ? 24 : 0xE8;
        indigo.turn = static_cast<std::uint8_t>((t % 20 < 10) ? 12 + t % 7 : 0x100 - (20 + t % 9));
        if (t % 25 == 0) indigo.buttons = BTN_FIRE;
        if (t == 610) indigo.buttons = BTN_USE;
        if (t == 300 || t == 370) green.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (t == 500) green.buttons = BTN_SPECIAL | SPECIAL_SAVE | (2 << 2);  // slot 3
        if (t >= 300 && t < 370 && green.buttons == 0) {
            green = {0, 0, 0, 0};
            indigo = {0, 0, 0, 0};
        }
        commands.push_back(green);
        commands.push_back(indigo);
    }
    return demoBytes(header, commands);
}

}  // namespace tikvor::test

namespace tikvor::test {

namespace {

const Bytes SIGNATURE_A = {0x1D, 0x42, 0x6F, 0x6F, 0x6D, 0xE6};
const Bytes SIGNATURE_B = {0x1D, 0x4D, 0x42, 0x46, 0xE6, 0x00};

struct LayoutFacts {
    std::uint8_t version;
    const Bytes* signature;
    std::size_t headerSize, skill, view, respawn, presence;
    std::uint8_t count;  // N of version 2.21, 0 for the others
};

LayoutFacts factsOf(Layout layout) {
    switch (layout) {
    case Layout::V111: return {111, nullptr, 13, 1, 8, 5, 9, 0};
    case Layout::V200: return {200, &SIGNATURE_A, 301, 8, 12, 19, 269, 0};
    case Layout::V201: return {201, &SIGNATURE_A, 109, 8, 12, 19, 77, 0};
    case Layout::V202: return {202, &SIGNATURE_A, 109, 8, 12, 19, 77, 0};
    case Layout::V203B: return {203, &SIGNATURE_B, 109, 8, 12, 19, 77, 0};
    case Layout::V203A: return {203, &SIGNATURE_A, 108, 7, 11, 18, 76, 0};
    case Layout::V210: return {210, &SIGNATURE_B, 109, 8, 12, 19, 77, 0};
    case Layout::V213: return {213, &SIGNATURE_B, 109, 8, 12, 19, 77, 0};
    case Layout::V214: return {214, &SIGNATURE_B, 109, 8, 12, 19, 77, 0};
    case Layout::V221: return {221, &SIGNATURE_B, 90, 7, 11, 15, 58, 25};
    case Layout::V221_OLD: return {221, &SIGNATURE_B, 88, 7, 11, 15, 56, 23};
    }
    return {};
}

}  // namespace

std::uint8_t layoutVersion(Layout layout) { return factsOf(layout).version; }
std::size_t layoutHeaderSize(Layout layout) { return factsOf(layout).headerSize; }
bool longTurns(Layout layout) {
    return layout == Layout::V111 || layout == Layout::V214 || layout == Layout::V221 ||
           layout == Layout::V221_OLD;
}

Bytes layoutHeader(Layout layout, const DemoHeader& h, std::uint8_t compatibility) {
    const LayoutFacts f = factsOf(layout);
    Bytes bytes(f.headerSize, 0);
    bytes[0] = f.version;
    if (f.signature != nullptr) {
        std::copy(f.signature->begin(), f.signature->end(), bytes.begin() + 1);
        bytes[7] = compatibility;
    }
    if (f.count != 0) bytes[32] = f.count;
    bytes[f.skill] = h.skill;
    bytes[f.skill + 1] = h.episode;
    bytes[f.skill + 2] = h.map;
    bytes[f.skill + 3] = h.rules;
    bytes[f.view] = h.viewPlayer;
    bytes[f.respawn] = h.respawn;
    bytes[f.respawn + 1] = h.fast;
    bytes[f.respawn + 2] = h.noMonsters;
    for (int p = 0; p < MAX_PLAYERS; ++p) bytes[f.presence + p] = h.playerInGame[p];
    return bytes;
}

Bytes longTurnBytes(const std::vector<LongTurnCommand>& commands) {
    Bytes bytes;
    for (const LongTurnCommand& c : commands)
        bytes.insert(bytes.end(), {c.forward, c.side, static_cast<std::uint8_t>(c.turn & 0xFF),
                                   static_cast<std::uint8_t>(c.turn >> 8), c.buttons});
    return bytes;
}

Bytes asLongTurns(const std::vector<TicCommand>& commands) {
    std::vector<LongTurnCommand> long_;
    for (const TicCommand& c : commands)
        long_.push_back({c.forward, c.side, static_cast<std::uint16_t>(c.turn << 8), c.buttons});
    return longTurnBytes(long_);
}

Bytes mapNamesPrefix(std::initializer_list<const char*> names, const char* mapName) {
    Bytes bytes = {0xFF, 0x50, 0x52, 0x2B, 0x55, 0x4D, 0x00, 1, static_cast<std::uint8_t>(names.size()), 0};
    bool mapInfo = false;
    for (const char* name : names) {
        std::string text(name);
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        mapInfo = mapInfo || text == "UMAPINFO";
    }
    if (mapInfo) bytes.insert(bytes.end(), mapName, mapName + 8);
    return bytes;
}

Bytes actionBytesPrefix(std::uint8_t format, std::uint32_t endOffset, std::uint32_t tics) {
    Bytes bytes = {0xFF, 0x1D, 0x44, 0x53, 0x44, 0x41, 0xE6, format};
    for (std::uint32_t value : {endOffset, tics})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    for (int extra = 1; extra < format; ++extra) bytes.push_back(0);
    return bytes;
}

Bytes blockFooter(const std::vector<Lump>& lumps) {
    const auto le32 = [](Bytes& bytes, std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    Bytes data, directory;
    for (const Lump& lump : lumps) {
        le32(directory, static_cast<std::uint32_t>(12 + data.size()));
        le32(directory, static_cast<std::uint32_t>(lump.data.size()));
        std::string name(lump.name);
        name.resize(8, '\0');
        directory.insert(directory.end(), name.begin(), name.end());
        data.insert(data.end(), lump.data.begin(), lump.data.end());
    }
    Bytes bytes = {0x50, 0x57, 0x41, 0x44};
    le32(bytes, static_cast<std::uint32_t>(lumps.size()));
    le32(bytes, static_cast<std::uint32_t>(12 + data.size()));
    return bytes + data + directory;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace tikvor::test
