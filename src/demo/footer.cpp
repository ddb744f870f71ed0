#include "demo/footer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "demo/block_reader.h"

namespace tikvor {

namespace {

// A block: "PWAD", the lump count and the directory's offset (little-endian
// 32-bit), then the lumps' data; the directory holds 16 bytes a lump: offset,
// size and an 8-byte name padded with zero bytes. Offsets count from the
// block's first byte.
constexpr std::uint8_t BLOCK_MAGIC[4] = {0x50, 0x57, 0x41, 0x44};
constexpr std::uint64_t BLOCK_HEAD_SIZE = 12;
constexpr std::uint64_t LUMP_ENTRY_SIZE = 16;
constexpr std::size_t LUMP_NAME_SIZE = 8;
constexpr char ENGINE_LUMP[LUMP_NAME_SIZE] = {'P', 'O', 'R', 'T', 'N', 'A', 'M', 'E'};
constexpr char COMMAND_LINE_LUMP[LUMP_NAME_SIZE] = {'C', 'M', 'D', 'L', 'I', 'N', 'E', 0};
constexpr std::size_t ENTRIES_PER_READ = 256;

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

bool isTrailing(std::uint8_t b) { return b == 0 || b == ' ' || (b >= '\t' && b <= '\r'); }
bool isTextByte(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b <= 126); }

// A range of the file, in file offsets.
struct Range {
    std::uint64_t offset = 0, length = 0;
};

// The range's bytes as a footer line shows them. False when a read fails.
bool cleanedText(ReadSource file, Range range, std::string& text) {
    std::uint8_t tail[256];
    while (range.length > 0) {
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(range.length, sizeof tail));
        if (!readAt(file, range.offset + range.length - part, tail, part)) return false;
        std::size_t keep = part;
        while (keep > 0 && isTrailing(tail[keep - 1])) --keep;
        range.length -= part - keep;
        if (keep > 0) break;
    }
    const auto shown = static_cast<std::size_t>(std::min<std::uint64_t>(range.length, FOOTER_TEXT_LIMIT));
    std::vector<std::uint8_t> bytes(shown);
    if (shown > 0 && !readAt(file, range.offset, bytes.data(), shown)) return false;
    text.clear();
    for (std::uint8_t b : bytes) text += (b >= 32 && b <= 126) ? static_cast<char>(b) : '?';
    if (range.length > FOOTER_TEXT_LIMIT) text += "...";
    return true;
}

// Whether the footer is a consistent block; if so, where its engine and
// command line lumps stand (length 0 when absent).
bool findBlock(ReadSource file, const Footer& footer, Range& engine, Range& commandLine) {
    std::uint8_t head[BLOCK_HEAD_SIZE];
    if (footer.size < BLOCK_HEAD_SIZE || !readAt(file, footer.start, head, sizeof head) ||
        std::memcmp(head, BLOCK_MAGIC, sizeof BLOCK_MAGIC) != 0)
        return false;
    const std::uint64_t lumps = littleEndian32(head + 4);
    const std::uint64_t directory = littleEndian32(head + 8);
    if (directory > footer.size || lumps * LUMP_ENTRY_SIZE > footer.size - directory) return false;
    std::vector<std::uint8_t> entries(ENTRIES_PER_READ * LUMP_ENTRY_SIZE);
    bool engineFound = false, commandLineFound = false;
    for (std::uint64_t first = 0; first < lumps; first += ENTRIES_PER_READ) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(ENTRIES_PER_READ, lumps - first));
        if (!readAt(file, footer.start + directory + first * LUMP_ENTRY_SIZE, entries.data(),
                    count * LUMP_ENTRY_SIZE))
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = entries.data() + i * LUMP_ENTRY_SIZE;
            const std::uint64_t offset = littleEndian32(entry), size = littleEndian32(entry + 4);
            if (offset > footer.size || size > footer.size - offset) return false;
            const Range lump{footer.start + offset, size};
            if (!engineFound && std::memcmp(entry + 8, ENGINE_LUMP, LUMP_NAME_SIZE) == 0) {
                engine = lump;
                engineFound = true;
            } else if (!commandLineFound && std::memcmp(entry + 8, COMMAND_LINE_LUMP, LUMP_NAME_SIZE) == 0) {
                commandLine = lump;
                commandLineFound = true;
            }
        }
    }
    return true;
}

// Whether every byte of the footer is text; if so, its first line and the
// rest.
bool findText(ReadSource file, const Footer& footer, Range& engine, Range& commandLine) {
    // A footer of up to a page is read into one here; a longer one into a
    // read buffer, in step with the file's pages.
    std::uint8_t page[FILE_PAGE_SIZE];
    const ReadBuffer buffer = footer.size > FILE_PAGE_SIZE ? acquireReadBuffer() : ReadBuffer();
    std::uint64_t lineEnd = footer.size;  // the first line feed
    for (std::uint64_t at = 0; at < footer.size;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(READ_BUFFER_SIZE, footer.size - at));
        std::uint8_t* chunk = buffer != nullptr ? buffer.get() + pageOffset(footer.start + at) : page;
        if (!readAt(file, footer.start + at, chunk, part)) return false;
        for (std::size_t i = 0; i < part; ++i) {
            if (!isTextByte(chunk[i])) return false;
            if (chunk[i] == '\n' && lineEnd == footer.size) lineEnd = at + i;
        }
        at += part;
    }
    engine = {footer.start, lineEnd};
    if (lineEnd < footer.size) commandLine = {footer.start + lineEnd + 1, footer.size - lineEnd - 1};
    return true;
}

}  // namespace

Footer describeFooter(ReadSource file, std::uint64_t start, std::uint64_t size) {
    Footer footer;
    footer.start = start;
    footer.size = size;
    if (size == 0) return footer;
    Range engine, commandLine;
    if (findBlock(file, footer, engine, commandLine))
        footer.kind = FooterKind::Block;
    else if (findText(file, footer, engine, commandLine))
        footer.kind = FooterKind::Text;
    else
        footer.kind = FooterKind::Unrecognised;
    if (footer.kind != FooterKind::Unrecognised &&
        (!cleanedText(file, engine, footer.recordedWith) || !cleanedText(file, commandLine, footer.commandLine))) {
        footer = Footer{start, size, FooterKind::Unrecognised, {}, {}};
    }
    return footer;
}

}  // namespace tikvor
