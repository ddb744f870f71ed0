#include "text/dump.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "demo/block_reader.h"
#include "write/file_replace.h"
#include "text/text_form.h"

namespace tikvor {

namespace {

// The text is written a block at a time; a line never runs longer than
// MAX_TEXT_LINE, so the block is written once a line may no longer fit.
constexpr std::size_t TEXT_BLOCK_SIZE = READ_BUFFER_SIZE;
constexpr std::size_t MAX_TEXT_LINE = 512;

// A short piece of text in 8 bytes, copied whole and then counted by its
// length: the text of a value and the space after it.
struct Piece {
    std::array<char, 7> text;
    std::uint8_t length;
};
static_assert(sizeof(Piece) == 8);

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Every byte as a signed decimal value followed by a space.
constexpr std::array<Piece, 256> signedPieces() {
    std::array<Piece, 256> pieces{};
    for (int b = 0; b < 256; ++b) {
        Piece& piece = pieces[static_cast<std::size_t>(b)];
        int value = b < 128 ? b : b - 256;
        std::size_t at = 0;
        if (value < 0) {
            piece.text[at++] = '-';
            value = -value;
        }
        if (value >= 100) piece.text[at++] = static_cast<char>('0' + value / 100);
        if (value >= 10) piece.text[at++] = static_cast<char>('0' + value / 10 % 10);
        piece.text[at++] = static_cast<char>('0' + value % 10);
        piece.text[at++] = ' ';
        piece.length = static_cast<std::uint8_t>(at);
    }
    return pieces;
}
constexpr std::array<Piece, 256> SIGNED_PIECES = signedPieces();

// Every byte as two hex digits.
constexpr std::array<std::array<char, 2>, 256> hexPairs() {
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t b = 0; b < 256; ++b) pairs[b] = {HEX_DIGITS[b >> 4], HEX_DIGITS[b & 15]};
    return pairs;
}
constexpr std::array<std::array<char, 2>, 256> HEX_PAIRS = hexPairs();

char* putHex(char* at, std::uint8_t b) {
    std::memcpy(at, HEX_PAIRS[b].data(), 2);
    return at + 2;
}

char* putText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// A signed 16-bit value in decimal.
char* putSigned16(char* at, std::int32_t value) {
    if (value < 0) {
        *at++ = '-';
        value = -value;
    }
    char digits[6];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *at++ = digits[--count];
    return at;
}

// One command of the layout: forward side turn buttons, then " + " and the
// action byte and its data in hex when the layout has them.
char* putCommand(char* at, const std::uint8_t* command, const DemoLayout& layout) {
    std::memcpy(at, &SIGNED_PIECES[command[FORWARD_OFFSET]], sizeof(Piece));
    at += SIGNED_PIECES[command[FORWARD_OFFSET]].length;
    std::memcpy(at, &SIGNED_PIECES[command[SIDE_OFFSET]], sizeof(Piece));
    at += SIGNED_PIECES[command[SIDE_OFFSET]].length;
    if (turnSize(layout) == 1) {
        std::memcpy(at, &SIGNED_PIECES[command[TURN_OFFSET]], sizeof(Piece));
        at += SIGNED_PIECES[command[TURN_OFFSET]].length;
    } else {
        const auto turn = static_cast<std::int16_t>(command[TURN_OFFSET] | (command[TURN_OFFSET + 1] << 8));
        at = putSigned16(at, turn);
        *at++ = ' ';
    }
    *at++ = '0';
    *at++ = 'x';
    at = putHex(at, command[buttonsOffset(layout)]);
    if (fixedCommands(layout)) return at;
    const std::uint8_t action = command[layout.commandSize];
    *at++ = ' ';
    *at++ = ACTION_SEPARATOR;
    *at++ = ' ';
    at = putHex(at, action);
    for (std::size_t i = 1; i <= actionDataLength(action); ++i) {
        *at++ = ' ';
        at = putHex(at, command[layout.commandSize + i]);
    }
    return at;
}

// The gametic number at the start of each line, counted up in its digits.
class GameticNumber {
public:
    char* put(char* at) const {
        std::memcpy(at, digits_.data() + first_, digits_.size() - first_);
        return at + (digits_.size() - first_);
    }
    void next() {
        std::size_t i = digits_.size();
        while (i > first_ && digits_[i - 1] == '9') digits_[--i] = '0';
        if (i == first_) {
            digits_[--first_] = '1';
            return;
        }
        ++digits_[i - 1];
    }

private:
    std::array<char, 24> digits_ = [] {
        std::array<char, 24> d{};
        d.back() = '0';
        return d;
    }();
    std::size_t first_ = 23;
};

// The text's output: a block filled line by line and written when full.
class TextOutput {
public:
    explicit TextOutput(std::FILE* out) : out_(out), buffer_(std::make_unique<char[]>(TEXT_BLOCK_SIZE + MAX_TEXT_LINE)) {}

    // Room for one line of at most MAX_TEXT_LINE bytes; end it with done().
    char* line() {
        if (static_cast<std::size_t>(at_ - buffer_.get()) >= TEXT_BLOCK_SIZE) flush();
        return at_;
    }
    void done(char* end) { at_ = end; }

    // Text of any length, such as a comment line.
    void write(std::string_view text) {
        while (!text.empty()) {
            const std::size_t part = std::min(text.size(), MAX_TEXT_LINE);
            done(putText(line(), text.substr(0, part)));
            text.remove_prefix(part);
        }
    }

    bool flush() {
        const auto count = static_cast<std::size_t>(at_ - buffer_.get());
        at_ = buffer_.get();
        if (error_ != 0 || count == 0) return error_ == 0;
        errno = 0;
        if (std::fwrite(buffer_.get(), 1, count, out_) != count) error_ = errno != 0 ? errno : EIO;
        return error_ == 0;
    }
    // Writes the block and flushes the stream.
    bool finish() {
        if (!flush()) return false;
        errno = 0;
        if (std::fflush(out_) != 0) error_ = errno != 0 ? errno : EIO;
        return error_ == 0;
    }
    int error() const { return error_; }

private:
    std::FILE* out_;
    std::unique_ptr<char[]> buffer_;
    char* at_ = buffer_.get();
    int error_ = 0;
};

// `word` and up to HEX_BYTES_PER_LINE bytes in hex, a line.
void putHexLine(TextOutput& text, std::string_view word, const std::uint8_t* bytes, std::size_t count) {
    char* at = putText(text.line(), word);
    *at++ = ' ';
    for (std::size_t i = 0; i < count; ++i) at = putHex(at, bytes[i]);
    *at++ = '\n';
    text.done(at);
}

// Lines of `word` for the `count` bytes at the reader's position.
bool putHexLines(TextOutput& text, std::string_view word, BlockReader& reader, std::uint64_t count) {
    while (count > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, HEX_BYTES_PER_LINE));
        if (fillReader(reader, want) < want) return false;
        putHexLine(text, word, readerData(reader), want);
        skipBytes(reader, want);
        count -= want;
    }
    return true;
}

// Each line of `lines` after "# ".
void putComments(TextOutput& text, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        text.write("# ");
        text.write(lines.substr(0, end));
        text.write("\n");
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
}

void putFieldLines(TextOutput& text, const DemoLayout& layout, const std::uint8_t* header) {
    for (const FieldWord& field : FIELD_WORDS) {
        char* at = putText(text.line(), field.word);
        const std::uint32_t offset = headerFieldOffset(layout, field.field);
        for (int i = 0; i < field.values; ++i) {
            unsigned value = header[offset + static_cast<std::uint32_t>(i)];
            *at++ = ' ';
            if (value >= 100) *at++ = static_cast<char>('0' + value / 100);
            if (value >= 10) *at++ = static_cast<char>('0' + value / 10 % 10);
            *at++ = static_cast<char>('0' + value % 10);
        }
        *at++ = '\n';
        text.done(at);
    }
}

// The lines of `tics` whole gametics from the reader's position.
bool putGametics(TextOutput& text, BlockReader& reader, const DemoLayout& layout, std::uint32_t players,
                 std::uint64_t tics) {
    GameticNumber number;
    for (std::uint64_t done = 0; done < tics;) {
        const std::size_t have = fillReader(reader, MAX_GAMETIC_SIZE);
        const std::uint8_t* data = readerData(reader);
        std::size_t used = 0;
        // Whole gametics of what the reader holds, a line each.
        while (done < tics) {
            std::size_t length = 0;
            for (std::uint32_t p = 0; p < players; ++p) {
                const std::size_t command = commandLength(layout, data + used + length, have - used - length);
                if (command == 0 || command > have - used - length) {
                    length = 0;
                    break;
                }
                length += command;
            }
            if (length == 0) break;
            char* at = number.put(text.line());
            *at++ = GAMETIC_MARK;
            *at++ = ' ';
            for (std::uint32_t p = 0, offset = 0; p < players; ++p) {
                if (p > 0) at = putText(at, " | ");
                const std::uint8_t* command = data + used + offset;
                at = putCommand(at, command, layout);
                offset += static_cast<std::uint32_t>(commandLength(layout, command, MAX_COMMAND_SIZE));
            }
            *at++ = '\n';
            text.done(at);
            number.next();
            used += length;
            ++done;
        }
        if (used == 0) return false;  // the file ended early
        skipBytes(reader, used);
    }
    return true;
}

}  // namespace

Outcome dumpDemo(const OpenDemo& demo, const DumpComments& comments, std::FILE* out) {
    const DemoLayout& layout = demo.layout;
    TextOutput text(out);
    BlockReader reader = makeBlockReader(demo.file, demo.name, layout.headerSize);
    auto readFailed = [&] {
        return refuse("Error: could not read \"%s\" (%s)\n", demo.name.c_str(),
                      reader.error != 0 ? FileError{reader.error}.text() : "it ended too soon");
    };

    text.write(FORM_NAME);
    text.write(" " + std::to_string(FORM_VERSION) + "\n");
    putComments(text, comments.header);
    std::vector<std::uint8_t> header(layout.headerSize);
    if (!readAt(demo.file, 0, header.data(), header.size())) return readFailed();
    for (std::size_t at = 0; at < header.size(); at += HEX_BYTES_PER_LINE)
        putHexLine(text, HEADER_WORD, header.data() + at, std::min(HEX_BYTES_PER_LINE, header.size() - at));
    putFieldLines(text, layout, header.data());

    // The whole gametics up to the end marker (in the classic layout, the
    // file's last byte); what is left before it is partial.
    const std::uint64_t streamBytes = demo.markerOffset - layout.headerSize;
    std::uint64_t tics = 0;
    if (demo.playerCount > 0)
        tics = layout.classic ? streamBytes / (std::uint64_t{demo.playerCount} * layout.commandSize)
                              : demo.commandCount / demo.playerCount;
    if (tics > 0)
        text.write("# gametic: forward side turn buttons" +
                   std::string(fixedCommands(layout) ? "" : " + action byte and its data") +
                   ", of each player in game\n");
    if (!putGametics(text, reader, layout, demo.playerCount, tics) ||
        !putHexLines(text, PARTIAL_WORD, reader, demo.markerOffset - reader.position))
        return readFailed();
    text.write(std::string(END_WORD) + "\n");

    if (demo.footer.size > 0) {
        putComments(text, comments.footer);
        seekReader(reader, demo.footer.start);
        if (!putHexLines(text, FOOTER_WORD, reader, demo.footer.size))
            return readFailed();
    }
    if (!text.finish()) return refuse("Error: could not write the text (%s)\n", FileError{text.error()}.text());
    return proceed();
}

}  // namespace tikvor
