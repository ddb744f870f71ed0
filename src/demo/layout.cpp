#include "demo/layout.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tikvor {

namespace {

using Signature = std::array<std::uint8_t, 6>;
constexpr Signature SIGNATURE_A = {0x1D, 0x42, 0x6F, 0x6F, 0x6D, 0xE6};
constexpr Signature SIGNATURE_B = {0x1D, 0x4D, 0x42, 0x46, 0xE6, 0x00};

// The version byte that announces a prefix, and the two prefixes' first bytes.
constexpr std::uint8_t PREFIX_VERSION = 255;
constexpr std::array<std::uint8_t, 7> MAP_NAMES_MAGIC = {0xFF, 0x50, 0x52, 0x2B, 0x55, 0x4D, 0x00};
constexpr std::array<std::uint8_t, 7> ACTION_BYTES_MAGIC = {0xFF, 0x1D, 0x44, 0x53, 0x44, 0x41, 0xE6};
constexpr const char* MAP_INFO_NAME = "UMAPINFO";
constexpr std::uint32_t MAP_NAME_SIZE = 8;

// One layout: the versions and signature that identify it and where its
// fields stand, counted from the base header's first byte.
struct LayoutRow {
    std::uint8_t firstVersion, lastVersion;
    const Signature* signature;  // nullptr: none
    std::uint32_t headerSize;    // 0: 33 + N + 32, with N at byte COUNT_OFFSET
    std::uint32_t commandSize;
    std::uint32_t skillOffset, viewOffset, respawnOffset, presenceOffset;  // 0: after the N bytes
    int compatibility;  // for firstVersion, rising by one a version; -1: none
    bool compatibilityByte;  // byte 7 set means level 7
};

constexpr std::uint32_t COUNT_OFFSET = 32;
constexpr std::uint32_t COMPATIBILITY_BYTE = 7;
constexpr int COMPATIBILITY_BYTE_LEVEL = 7;

constexpr LayoutRow LAYOUTS[] = {
    {104, 110, nullptr, 13, 4, 1, 8, 5, 9, -1, false},
    {111, 111, nullptr, 13, LONG_TURN_COMMAND_SIZE, 1, 8, 5, 9, -1, false},
    {200, 200, &SIGNATURE_A, 301, 4, 8, 12, 19, 269, 8, true},
    {201, 202, &SIGNATURE_A, 109, 4, 8, 12, 19, 77, 8, true},
    {203, 203, &SIGNATURE_B, 109, 4, 8, 12, 19, 77, 11, false},
    {203, 203, &SIGNATURE_A, 108, 4, 7, 11, 18, 76, 10, false},
    {210, 213, &SIGNATURE_B, 109, 4, 8, 12, 19, 77, 13, false},
    {214, 214, &SIGNATURE_B, 109, LONG_TURN_COMMAND_SIZE, 8, 12, 19, 77, 17, false},
    {221, 221, &SIGNATURE_B, 0, LONG_TURN_COMMAND_SIZE, 7, 11, 15, 0, 21, false},
};

// The first row that `base` matches, or nullptr.
const LayoutRow* matchRow(std::span<const std::uint8_t> base) {
    if (base.empty()) return nullptr;
    for (const LayoutRow& row : LAYOUTS) {
        if (base[0] < row.firstVersion || base[0] > row.lastVersion) continue;
        if (row.signature == nullptr) return &row;
        if (base.size() > row.signature->size() &&
            std::equal(row.signature->begin(), row.signature->end(), base.begin() + 1))
            return &row;
    }
    return nullptr;
}

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> head, const std::array<std::uint8_t, N>& magic) {
    return head.size() >= N && std::equal(magic.begin(), magic.end(), head.begin());
}

// The length and kind of a prefix at the start of `head`: 0 when there is
// none, `head.size() + 1` when `head` ends inside it.
std::uint32_t prefixLength(std::span<const std::uint8_t> head, PrefixKind& kind) {
    const auto beyond = static_cast<std::uint32_t>(head.size() + 1);
    if (startsWith(head, ACTION_BYTES_MAGIC)) {
        if (head.size() > 7 && (head[7] < 1 || head[7] > 3)) return 0;
        kind = PrefixKind::ActionBytes;
        if (head.size() < 8) return beyond;
        return 15 + head[7];  // 16, 17 or 18 bytes
    }
    if (startsWith(head, MAP_NAMES_MAGIC)) {
        if (head.size() > 7 && head[7] != 1) return 0;
        kind = PrefixKind::MapNames;
        if (head.size() < 10) return beyond;
        const std::uint32_t names = head[8] | (std::uint32_t{head[9]} << 8);
        std::size_t at = 10;
        bool mapInfo = false;
        for (std::uint32_t n = 0; n < names; ++n) {
            if (at >= head.size()) return beyond;
            const std::size_t length = head[at];
            if (at + 1 + length > head.size()) return beyond;
            mapInfo = mapInfo || (length == std::strlen(MAP_INFO_NAME) &&
                                  std::memcmp(head.data() + at + 1, MAP_INFO_NAME, length) == 0);
            at += 1 + length;
        }
        return static_cast<std::uint32_t>(at) + (mapInfo ? MAP_NAME_SIZE : 0);
    }
    return 0;
}

}  // namespace

LayoutMatch detectLayout(std::span<const std::uint8_t> head, bool wholeFile) {
    LayoutMatch match;
    DemoLayout& layout = match.layout;
    if (!head.empty() && head[0] == PREFIX_VERSION) {
        PrefixKind kind = PrefixKind::None;
        std::uint32_t length = prefixLength(head, kind);
        if (length > head.size()) {
            match.needsMoreBytes = !wholeFile;
            // A prefix that the end of the file cuts off: a prefixed demo
            // whose header lies beyond the end of the file, as the caller
            // finds.
            layout.classic = false;
            layout.classicHeader = false;
            layout.prefix = kind;
            layout.headerSize = length;
            return match;
        }
        layout.prefix = kind;
        layout.prefixSize = length;
    }
    const std::uint32_t at = layout.prefixSize;
    std::span<const std::uint8_t> base = head.subspan(at);
    // A signature needs 7 bytes, the count of the longest row 33.
    if (!wholeFile && base.size() <= COUNT_OFFSET) {
        match.needsMoreBytes = true;
        return match;
    }
    const LayoutRow* row = matchRow(base);
    layout.classic = layout.prefix == PrefixKind::None && (row == nullptr || row == &LAYOUTS[0]);
    layout.classicHeader = layout.classic;
    layout.footerWhenUnended = layout.classic && row == &LAYOUTS[0];
    if (layout.prefix == PrefixKind::ActionBytes) {
        layout.storedEndOffsetAt = 8;
        layout.storedTicsAt = 12;
    }
    layout.versionOffset = at;
    if (row == nullptr) {
        layout.headerSize = at + HEADER_SIZE;
        layout.skillOffset += at;
        layout.respawnOffset += at;
        layout.viewOffset += at;
        layout.presenceOffset += at;
        return match;
    }
    std::uint32_t count = 0;
    if (row->headerSize == 0) {
        if (base.size() <= COUNT_OFFSET) {
            // The count lies beyond the end of the file: the header does too.
            layout.headerSize = static_cast<std::uint32_t>(head.size()) + 1;
            return match;
        }
        count = base[COUNT_OFFSET];
    }
    layout.headerSize = at + (row->headerSize != 0 ? row->headerSize : COUNT_OFFSET + 1 + count + 32);
    layout.commandSize = row->commandSize;
    layout.skillOffset = at + row->skillOffset;
    layout.viewOffset = at + row->viewOffset;
    layout.respawnOffset = at + row->respawnOffset;
    layout.presenceOffset = at + (row->presenceOffset != 0 ? row->presenceOffset : COUNT_OFFSET + 1 + count);
    if (row->compatibility >= 0) {
        layout.compatibility = row->compatibility + (base[0] - row->firstVersion);
        if (row->compatibilityByte && base.size() > COMPATIBILITY_BYTE && base[COMPATIBILITY_BYTE] != 0)
            layout.compatibility = COMPATIBILITY_BYTE_LEVEL;
    }
    return match;
}

std::uint32_t headerFieldOffset(const DemoLayout& layout, HeaderField field) {
    switch (field) {
    case HeaderField::Skill: return layout.skillOffset;
    case HeaderField::Episode: return layout.skillOffset + 1;
    case HeaderField::Map: return layout.skillOffset + 2;
    case HeaderField::Rules: return layout.skillOffset + 3;
    case HeaderField::Respawn: return layout.respawnOffset;
    case HeaderField::Fast: return layout.respawnOffset + 1;
    case HeaderField::NoMonsters: return layout.respawnOffset + 2;
    case HeaderField::View: return layout.viewOffset;
    default: return layout.presenceOffset;
    }
}

DemoHeader decodeHeader(const DemoLayout& layout, const std::uint8_t* header) {
    auto at = [&](HeaderField field) { return header[headerFieldOffset(layout, field)]; };
    DemoHeader h{};
    h.version = header[layout.versionOffset];
    h.skill = at(HeaderField::Skill);
    h.episode = at(HeaderField::Episode);
    h.map = at(HeaderField::Map);
    h.rules = at(HeaderField::Rules);
    h.respawn = at(HeaderField::Respawn);
    h.fast = at(HeaderField::Fast);
    h.noMonsters = at(HeaderField::NoMonsters);
    h.viewPlayer = at(HeaderField::View);
    const std::uint32_t presence = headerFieldOffset(layout, HeaderField::Players);
    for (int p = 0; p < MAX_PLAYERS; ++p) h.playerInGame[p] = header[presence + p];
    return h;
}

TicCommand decodeCommand(const DemoLayout& layout, const std::uint8_t* command) {
    if (layout.commandSize == TIC_COMMAND_SIZE) return {command[0], command[1], command[2], command[3]};
    const auto turn = static_cast<std::uint16_t>(command[2] | (command[3] << 8));
    return {command[0], command[1], turnByte(turn), command[4]};
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           bytes[3];
}

void writeBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace tikvor
