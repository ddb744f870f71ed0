#include "text/text_parser.h"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "demo/block_reader.h"
#include "demo/format.h"
#include "demo/open_demo.h"
#include "demo/tic_stream.h"
#include "text/text_form.h"

namespace tikvor {

namespace {

// The demo's bytes are gathered into blocks of this size; a line adds at
// most half its length in bytes.
constexpr std::size_t OUTPUT_BLOCK_SIZE = READ_BUFFER_SIZE;
constexpr std::size_t OUTPUT_CAPACITY = OUTPUT_BLOCK_SIZE + MAX_LINE_LENGTH;

// Where the text has got to: each part may only follow the ones before it.
enum class Part { Start, Form, Header, Fields, Gametics, Partial, End, Footer };
constexpr const char* PART_NAMES[] = {"",
                                      "the tikvor-demo line",
                                      "a header line",
                                      "a field line",
                                      "a gametic line",
                                      "a partial line",
                                      "the end line",
                                      "a footer line"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::int8_t, 256> hexValues() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = -1;
    for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    return values;
}
constexpr std::array<std::int8_t, 256> HEX_VALUES = hexValues();
int hexValue(char c) { return HEX_VALUES[static_cast<unsigned char>(c)]; }

// A token: the bytes from `p` up to a blank, the line's end or, where
// commands are read, a COMMAND_SEPARATOR or an ACTION_SEPARATOR.
std::string_view token(const char* p, const char* end, bool inCommand) {
    const char* q = p;
    while (q < end && !isBlank(*q) && !(inCommand && (*q == COMMAND_SEPARATOR || *q == ACTION_SEPARATOR))) ++q;
    return {p, static_cast<std::size_t>(q - p)};
}

// Text of a line in quotes for a message: a control byte (a NUL, a
// carriage return inside the line) as a visible escape such as \x00, so
// that the message shows it and is printed whole.
std::string quoted(std::string_view text) {
    std::string shown = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        static constexpr char DIGITS[] = "0123456789abcdef";
        shown += "\\x";
        shown += DIGITS[byte >> 4];
        shown += DIGITS[byte & 0x0F];
    }
    return shown + "\"";
}

// "1 player", "2 players": a count and its noun, singular for one.
std::string counted(std::uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

enum class Value { Ok, NotNumber, OutOfRange };

// A value in decimal or 0x hex, with an optional sign, within `range`; hex
// without a sign may go up to range.hexHigh. `bits` gets the value as stored.
Value readValue(std::string_view text, ValueRange range, std::uint32_t& bits) {
    std::size_t i = 0;
    const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
    const bool negative = sign && text[0] == '-';
    if (sign) ++i;
    const bool hex = text.size() >= i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
    if (hex) i += 2;
    if (i == text.size()) return Value::NotNumber;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hex ? hexValue(text[i]) : isDigit(text[i]) ? text[i] - '0' : -1;
        if (digit < 0) return Value::NotNumber;
        if (value <= 0xFFFFFF) value = value * (hex ? 16 : 10) + digit;
    }
    if (negative) value = -value;
    const std::int64_t high = hex && !sign ? range.hexHigh : range.high;
    if (value < range.low || value > high) return Value::OutOfRange;
    bits = static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(range.hexHigh);
    return Value::Ok;
}

// A byte in hex: one or two hex digits, or 0x and one or two.
bool readHexByte(std::string_view text, std::uint8_t& byte) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 2) return false;
    int value = 0;
    for (char c : text) {
        if (hexValue(c) < 0) return false;
        value = value * 16 + hexValue(c);
    }
    byte = static_cast<std::uint8_t>(value);
    return true;
}

class Parser {
public:
    Parser(DemoSink& sink, CompiledDemo& demo)
        : sink_(sink), demo_(demo), out_(std::make_unique<std::uint8_t[]>(OUTPUT_CAPACITY)) {}

    // Takes line `number`; false once the text is refused or a write failed.
    bool take(std::string_view line, std::uint64_t number);
    // Takes line `number` at `p` when it is a gametic line written as the
    // dump writes it (one space between fields, " | " between commands, no
    // action bytes, a line feed at its end) and returns where the next line
    // starts; otherwise nullptr, and take() is to read the line (or the text
    // was refused: status says so).
    const char* takeQuick(const char* p, std::uint64_t number);
    // The text has ended after `lines` lines.
    bool finish(std::uint64_t lines);

    ParseStatus status = ParseStatus::Done;
    std::string refusal;

private:
    bool fail(const std::string& what) { return failAt(line_, what); }
    // Whether the demo has grown past what an LMP file may hold, refused so.
    bool grownTooLarge() {
        if (flushed_ + used_ <= MAX_DEMO_SIZE) return false;
        fail("the demo grows to 4 GiB here; LMP files that large are not supported");
        return true;
    }
    bool failAt(std::uint64_t line, const std::string& what) {
        refusal = "Error: line " + std::to_string(line) + ": " + what + "\n";
        status = ParseStatus::Refused;
        return false;
    }
    // "1 player is in game", "2 players are in game".
    std::string playersInGame() const {
        return counted(demo_.playerCount, "player") + (demo_.playerCount == 1 ? " is" : " are") + " in game";
    }
    bool outOfOrder(Part part);
    bool enter(Part part);
    bool closeHeader();
    bool writeHeader();
    bool flush();
    bool wordLine(const char* p, const char* end);
    bool formLine(const char* p, const char* end);
    bool fieldLine(const FieldWord& field, const char* p, const char* end);
    bool hexLine(std::string_view word, const char* p, const char* end);
    bool gameticLine(const char* p, const char* end);
    bool command(const char*& p, const char* end, std::size_t index);
    bool partialBytes(const std::uint8_t* bytes, std::size_t count);
    bool endLine(const char* p, const char* end);

    DemoSink& sink_;
    CompiledDemo& demo_;
    std::unique_ptr<std::uint8_t[]> out_;
    std::size_t used_ = 0;        // bytes of out_ not yet written
    std::uint64_t flushed_ = 0;   // bytes written to the sink
    std::uint64_t line_ = 0;
    Part part_ = Part::Start;
    std::uint64_t firstHeaderLine_ = 0, lastHeaderLine_ = 0, lastPartialLine_ = 0, lastFooterLine_ = 0;
    std::array<std::uint64_t, HEADER_FIELD_COUNT> fieldLines_{};
    // The partial bytes: how many, the whole commands among them, and the
    // bytes of a command not yet whole.
    std::uint64_t partialCount_ = 0, partialCommands_ = 0;
    std::array<std::uint8_t, MAX_COMMAND_SIZE + HEX_BYTES_PER_LINE> carry_{};
    std::size_t carried_ = 0;
    // In a classic demo of versions 1.4 to 1.10, the first line that keeps it
    // from being read up to its first command that starts with 128, as it
    // is with a footer; and the last footer byte, which must not be 128 then.
    std::uint64_t unstreamedLine_ = 0;
    std::uint8_t lastFooterByte_ = 0;
    void noteUnstreamed() {
        if (demo_.layout.footerWhenUnended && unstreamedLine_ == 0) unstreamedLine_ = line_;
    }
    // The base command's fields: their ranges and where their (first) bytes stand.
    std::array<ValueRange, 4> ranges_{};
    std::array<std::size_t, 4> fieldOffsets_{};
};

bool Parser::take(std::string_view line, std::uint64_t number) {
    line_ = number;
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && isBlank(*p)) ++p;
    if (p == end || *p == COMMENT_MARK) return true;
    if (used_ >= OUTPUT_BLOCK_SIZE && !flush()) return false;
    const bool taken = isDigit(*p) ? gameticLine(p, end) : wordLine(p, end);
    if (!taken) return false;
    return !grownTooLarge();
}

namespace {

// A decimal value as the dump writes it, then `after`: an optional minus sign
// and one to five digits, the count of the first three found without a
// branch (the bytes past the line are read but not taken).
inline bool quickDecimal(const char*& p, char after, ValueRange range, std::uint32_t& bits) {
    const bool negative = *p == '-';
    const char* q = p + (negative ? 1 : 0);
    const auto d0 = static_cast<unsigned>(static_cast<unsigned char>(q[0]) - '0');
    const auto d1 = static_cast<unsigned>(static_cast<unsigned char>(q[1]) - '0');
    const auto d2 = static_cast<unsigned>(static_cast<unsigned char>(q[2]) - '0');
    if (d0 > 9) return false;
    const bool two = d1 <= 9, three = two && d2 <= 9;
    auto value = static_cast<std::int32_t>(three ? d0 * 100 + d1 * 10 + d2 : two ? d0 * 10 + d1 : d0);
    q += three ? 3 : two ? 2 : 1;
    for (int more = 0; more < 2 && isDigit(*q); ++more) value = value * 10 + (*q++ - '0');
    if (*q != after) return false;
    value = negative ? -value : value;
    if (value < range.low || value > range.high) return false;
    bits = static_cast<std::uint32_t>(value);
    p = q + 1;
    return true;
}

}  // namespace

const char* Parser::takeQuick(const char* p, std::uint64_t number) {
    const DemoLayout& layout = demo_.layout;
    if (part_ != Part::Gametics || !fixedCommands(layout)) return nullptr;
    line_ = number;
    if (used_ >= OUTPUT_BLOCK_SIZE && !flush()) return nullptr;
    const char* q = p;
    while (isDigit(*q)) ++q;
    if (q == p || q[0] != GAMETIC_MARK || q[1] != ' ') return nullptr;
    q += 2;
    std::uint8_t* out = out_.get() + used_;
    for (std::uint32_t player = 0; player < demo_.playerCount; ++player, out += layout.commandSize) {
        if (player > 0) {
            if (q[0] != ' ' || q[1] != COMMAND_SEPARATOR || q[2] != ' ') return nullptr;
            q += 3;
        }
        std::uint32_t forward = 0, side = 0, turn = 0;
        if (!quickDecimal(q, ' ', ranges_[0], forward) || !quickDecimal(q, ' ', ranges_[1], side) ||
            !quickDecimal(q, ' ', ranges_[2], turn))
            return nullptr;
        if (q[0] != '0' || q[1] != 'x' || hexValue(q[2]) < 0 || hexValue(q[3]) < 0) return nullptr;
        out[FORWARD_OFFSET] = static_cast<std::uint8_t>(forward);
        out[SIDE_OFFSET] = static_cast<std::uint8_t>(side);
        out[TURN_OFFSET] = static_cast<std::uint8_t>(turn);
        if (turnSize(layout) == 2) out[TURN_OFFSET + 1] = static_cast<std::uint8_t>(turn >> 8);
        out[buttonsOffset(layout)] = static_cast<std::uint8_t>(hexValue(q[2]) * 16 + hexValue(q[3]));
        q += 4;
        if (out[FORWARD_OFFSET] == END_MARKER) return nullptr;
    }
    if (*q == '\r') ++q;
    if (*q != '\n') return nullptr;
    used_ += std::size_t{demo_.playerCount} * layout.commandSize;
    ++demo_.tics;
    return grownTooLarge() ? nullptr : q + 1;
}

bool Parser::outOfOrder(Part part) {
    const std::string what = PART_NAMES[static_cast<int>(part)];
    if (part_ == Part::Form) return fail(what + " before the header; the header lines come first");
    if (part_ == Part::End) return fail(what + " after the end line; only footer lines may follow it");
    if (part_ == Part::Footer) return fail(what + " after the footer");
    return fail(what + " after " + PART_NAMES[static_cast<int>(part_)] +
                "; the order is header, field lines, gametics, partial, end, footer");
}

// Moves on to `part`, or refuses a part out of its order.
bool Parser::enter(Part part) {
    if (part == part_ && part != Part::End) return true;
    bool allowed = false;
    switch (part) {
    case Part::Header: allowed = part_ == Part::Form; break;
    case Part::Fields: allowed = part_ == Part::Header; break;
    case Part::Gametics: allowed = part_ == Part::Header || part_ == Part::Fields; break;
    case Part::Partial:
    case Part::End: allowed = part_ >= Part::Header && part_ <= Part::Partial; break;
    case Part::Footer: allowed = part_ == Part::End; break;
    default: break;
    }
    if (!allowed) return outOfOrder(part);
    if (part_ == Part::Header && !closeHeader()) return false;
    if ((part_ == Part::Header || part_ == Part::Fields) && part != Part::Fields && !writeHeader()) return false;
    part_ = part;
    return true;
}

// The header is whole: its layout must take exactly its bytes.
bool Parser::closeHeader() {
    const std::vector<std::uint8_t>& header = demo_.header;
    demo_.layout = detectLayout(header, true).layout;
    if (demo_.layout.headerSize != header.size())
        return failAt(lastHeaderLine_, "the header holds " + counted(header.size(), "byte") +
                                           "; the layout its first bytes give takes " +
                                           std::to_string(demo_.layout.headerSize));
    const std::uint8_t version = header[demo_.layout.versionOffset];
    if (version < MIN_VERSION)
        return failAt(firstHeaderLine_, "the header's version byte is " + std::to_string(version) +
                                            "; versions below 1.4 are not supported");
    return true;
}

// The header with its field lines set, the first bytes of the demo.
bool Parser::writeHeader() {
    const DemoLayout& layout = demo_.layout;
    demo_.playerCount = countPlayers(presenceFlags(decodeHeader(layout, demo_.header.data())));
    for (int field = 0; field < 4; ++field) ranges_[field] = commandFieldRange(layout, field);
    fieldOffsets_ = {FORWARD_OFFSET, SIDE_OFFSET, TURN_OFFSET, buttonsOffset(layout)};
    for (std::size_t at = 0; at < demo_.header.size();) {
        const std::size_t part = std::min(demo_.header.size() - at, OUTPUT_BLOCK_SIZE);
        std::memcpy(out_.get() + used_, demo_.header.data() + at, part);
        used_ += part;
        at += part;
        if (!flush()) return false;
    }
    return true;
}

bool Parser::flush() {
    if (used_ == 0) return true;
    if (!sink_.write(out_.get(), used_)) {
        status = ParseStatus::WriteFailed;
        return false;
    }
    flushed_ += used_;
    used_ = 0;
    return true;
}

bool Parser::wordLine(const char* p, const char* end) {
    const std::string_view word = token(p, end, false);
    p += word.size();
    if (part_ == Part::Start) {
        if (word != FORM_NAME) return fail("the text must begin with \"tikvor-demo 1\"");
        return formLine(p, end);
    }
    if (word == HEADER_WORD || word == PARTIAL_WORD || word == FOOTER_WORD) return hexLine(word, p, end);
    if (word == END_WORD) return endLine(p, end);
    for (const FieldWord& field : FIELD_WORDS)
        if (word == field.word) return fieldLine(field, p, end);
    if (word == FORM_NAME) return fail("a second tikvor-demo line");
    return fail("unknown word " + quoted(word));
}

bool Parser::formLine(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    const std::string_view version = token(p, end, false);
    std::uint32_t value = 0;
    if (version.empty()) return fail("tikvor-demo needs the version of the form, " + std::to_string(FORM_VERSION));
    if (readValue(version, {0, INT32_MAX, INT32_MAX}, value) != Value::Ok ||
        value != static_cast<std::uint32_t>(FORM_VERSION))
        return fail("version " + quoted(version) + " of the text form is not known; this tool reads version " +
                    std::to_string(FORM_VERSION));
    p += version.size();
    while (p < end && isBlank(*p)) ++p;
    if (p < end) return fail("extra field " + quoted(token(p, end, false)) + " after tikvor-demo 1");
    part_ = Part::Form;
    return true;
}

bool Parser::fieldLine(const FieldWord& field, const char* p, const char* end) {
    if (!enter(Part::Fields)) return false;
    const auto index = static_cast<std::size_t>(field.field);
    const std::string name(field.word);
    if (fieldLines_[index] != 0)
        return fail(name + " is given twice (first on line " + std::to_string(fieldLines_[index]) + ")");
    fieldLines_[index] = line_;
    const std::uint32_t offset = headerFieldOffset(demo_.layout, field.field);
    for (int i = 0; i < field.values; ++i) {
        while (p < end && isBlank(*p)) ++p;
        const std::string_view text = token(p, end, false);
        if (text.empty())
            return fail(name + " needs " + (field.values == 1 ? "a value" : std::to_string(field.values) + " values") +
                        ", 0 to 255");
        std::uint32_t value = 0;
        switch (readValue(text, BYTE_RANGE, value)) {
        case Value::NotNumber: return fail(name + " " + quoted(text) + " is not a number");
        case Value::OutOfRange: return fail(name + " " + std::string(text) + " is out of its range, 0 to 255");
        default: break;
        }
        demo_.header[offset + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value);
        p += text.size();
    }
    while (p < end && isBlank(*p)) ++p;
    if (p < end) return fail("extra field " + quoted(token(p, end, false)) + " after " + name);
    return true;
}

// A header, partial or footer line: hex digits, two a byte, in groups
// split by blanks.
bool Parser::hexLine(std::string_view word, const char* p, const char* end) {
    const Part part = word == HEADER_WORD ? Part::Header : word == PARTIAL_WORD ? Part::Partial : Part::Footer;
    if (part == Part::Footer && demo_.layout.classic && part_ == Part::End) {
        if (!demo_.layout.footerWhenUnended)
            return fail("a demo of the classic layout with this version has no footer: its last byte is the end "
                        "marker");
        if (unstreamedLine_ != 0)
            return fail("a footer, but line " + std::to_string(unstreamedLine_) +
                        " holds a command that starts with 128 or partial bytes that are no whole commands: with a "
                        "footer, a demo of versions 1.4 to 1.10 is read up to its first command that starts with 128");
    }
    if (!enter(part)) return false;
    if (part == Part::Header) {
        if (firstHeaderLine_ == 0) firstHeaderLine_ = line_;
        lastHeaderLine_ = line_;
    }
    std::uint8_t bytes[MAX_LINE_LENGTH / 2];
    std::size_t count = 0;
    for (;;) {
        while (p < end && isBlank(*p)) ++p;
        if (p == end) break;
        const std::string_view digits = token(p, end, false);
        for (std::size_t i = 0; i < digits.size(); ++i)
            if (hexValue(digits[i]) < 0) return fail(quoted(digits) + " is not hex digits");
        if (digits.size() % 2 != 0) return fail("odd hex digits in " + quoted(digits));
        for (std::size_t i = 0; i < digits.size(); i += 2)
            bytes[count++] = static_cast<std::uint8_t>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1]));
        p += digits.size();
    }
    if (count == 0) return fail(std::string(word) + " needs hex digits");
    if (part == Part::Header) {
        demo_.header.insert(demo_.header.end(), bytes, bytes + count);
        return true;
    }
    if (part == Part::Footer) lastFooterLine_ = line_;
    if (part == Part::Partial) {
        lastPartialLine_ = line_;
        if (!partialBytes(bytes, count)) return false;
    }
    std::memcpy(out_.get() + used_, bytes, count);
    used_ += count;
    lastFooterByte_ = bytes[count - 1];
    return true;
}

// Checks the partial bytes as they come: fewer than a gametic, and, where
// the end marker is found by stepping through the commands, whole commands
// none of which starts with it.
bool Parser::partialBytes(const std::uint8_t* bytes, std::size_t count) {
    const DemoLayout& layout = demo_.layout;
    const std::uint32_t players = demo_.playerCount;
    partialCount_ += count;
    if (layout.classic) {
        const std::uint64_t gametic = std::uint64_t{players} * layout.commandSize;
        if (players > 0 && partialCount_ >= gametic)
            return fail("the partial bytes run to " + std::to_string(partialCount_) + ", a whole gametic of " +
                        std::to_string(gametic) + " bytes or more; write it as a gametic line");
        if (!layout.footerWhenUnended) return true;
    }
    for (std::size_t at = 0; at < count;) {
        const std::size_t part = std::min(count - at, carry_.size() - carried_);
        std::memcpy(carry_.data() + carried_, bytes + at, part);
        carried_ += part;
        at += part;
        const CommandRun run = measureCommands(layout, carry_.data(), carried_);
        if (run.marker && !layout.classic) return fail("a command of the partial bytes starts with 128, the end marker");
        if (run.marker) {
            noteUnstreamed();
            carried_ = 0;
            return true;
        }
        partialCommands_ += run.commands;
        std::memmove(carry_.data(), carry_.data() + run.bytes, carried_ - run.bytes);
        carried_ -= run.bytes;
        if (players > 0 && partialCommands_ >= players)
            return fail("the partial bytes hold " + counted(partialCommands_, "whole command") +
                        ", a gametic of the players in game; write it as a gametic line");
    }
    return true;
}

bool Parser::endLine(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    if (p < end) return fail("extra field " + quoted(token(p, end, false)) + " after end");
    if (part_ == Part::End || part_ == Part::Footer) return fail("a second end line");
    if (!enter(Part::End)) return false;
    if (carried_ > 0 && !demo_.layout.classic)
        return failAt(lastPartialLine_, "the partial bytes end inside a command");
    if (carried_ > 0) unstreamedLine_ = unstreamedLine_ != 0 ? unstreamedLine_ : lastPartialLine_;
    demo_.markerOffset = flushed_ + used_;
    out_[used_++] = END_MARKER;
    return true;
}

bool Parser::gameticLine(const char* p, const char* end) {
    if (!enter(Part::Gametics)) return false;
    if (demo_.playerCount == 0) return fail("a gametic line, but no player is in game");
    while (p < end && isDigit(*p)) ++p;
    while (p < end && isBlank(*p)) ++p;
    if (p == end || *p != GAMETIC_MARK) return fail("a gametic's number must be followed by \":\"");
    ++p;
    std::size_t commands = 0;
    for (;;) {
        if (commands == demo_.playerCount) {
            std::size_t more = commands;
            for (const char* q = p; q < end; ++q) more += *q == COMMAND_SEPARATOR ? 1 : 0;
            return fail("the gametic holds " + counted(more + 1, "command") + "; " + playersInGame());
        }
        if (!command(p, end, commands)) return false;
        ++commands;
        if (p == end) break;
        ++p;  // COMMAND_SEPARATOR, as command() found it
    }
    if (commands != demo_.playerCount)
        return fail("the gametic holds " + counted(commands, "command") + "; " + playersInGame());
    ++demo_.tics;
    return true;
}

// One command from `p`, which it leaves at the line's end or at the
// COMMAND_SEPARATOR after the command.
bool Parser::command(const char*& p, const char* end, std::size_t index) {
    const DemoLayout& layout = demo_.layout;
    auto failCommand = [&](const std::string& what) { return fail("command " + std::to_string(index + 1) + ": " + what); };
    std::uint8_t* out = out_.get() + used_;
    std::size_t length = layout.commandSize;
    for (int field = 0; field < 4; ++field) {
        while (p < end && isBlank(*p)) ++p;
        // A sign before a digit belongs to the value.
        const bool signedValue = p + 1 < end && (*p == '+' || *p == '-') && isDigit(p[1]);
        const std::string_view text =
            signedValue ? std::string_view(p, 1 + token(p + 1, end, true).size()) : token(p, end, true);
        const ValueRange range = ranges_[field];
        std::uint32_t value = 0;
        const Value read = text.empty() ? Value::NotNumber : readValue(text, range, value);
        if (read != Value::Ok) {
            const std::string name = COMMAND_FIELD_NAMES[field];
            if (text.empty()) return failCommand(name + " is missing");
            if (read == Value::NotNumber) return failCommand(name + " " + quoted(text) + " is not a number");
            return failCommand(name + " " + std::string(text) + " is out of its range, " + std::to_string(range.low) +
                               " to " + std::to_string(range.high));
        }
        p += text.size();
        out[fieldOffsets_[field]] = static_cast<std::uint8_t>(value);
        if (field == 2 && turnSize(layout) == 2) out[TURN_OFFSET + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    if (out[FORWARD_OFFSET] == END_MARKER) {
        if (!layout.classic)
            return failCommand("forward -128 starts the command with 128, which ends this layout's commands: "
                               "only the end line writes it");
        noteUnstreamed();
    }
    while (p < end && isBlank(*p)) ++p;
    const bool action = p < end && *p == ACTION_SEPARATOR;
    if (action && fixedCommands(layout)) return failCommand("the commands of this demo carry no action byte");
    if (!action && !fixedCommands(layout))
        return failCommand("each command of this demo carries an action byte, after \" + \"");
    if (action) {
        ++p;
        std::size_t data = 0;
        for (std::size_t i = 0; i <= data; ++i) {
            while (p < end && isBlank(*p)) ++p;
            const std::string_view text = token(p, end, true);
            if (text.empty())
                return failCommand(i == 0 ? std::string("the action byte is missing")
                                          : "action byte " + std::to_string(out[layout.commandSize]) + " takes " +
                                                counted(data, "data byte") + ", " + std::to_string(i - 1) +
                                                " given");
            std::uint8_t byte = 0;
            if (!readHexByte(text, byte)) return failCommand(quoted(text) + " is not a byte in hex");
            out[length++] = byte;
            if (i == 0) data = actionDataLength(byte);
            p += text.size();
        }
        while (p < end && isBlank(*p)) ++p;
    }
    if (p < end && *p != COMMAND_SEPARATOR) return failCommand("extra field " + quoted(token(p, end, true)));
    used_ += length;
    return true;
}

bool Parser::finish(std::uint64_t lines) {
    line_ = lines == 0 ? 1 : lines;
    if (part_ == Part::Start) return fail("the text must begin with \"tikvor-demo 1\"");
    if (part_ != Part::End && part_ != Part::Footer) return fail("the text ends with no end line");
    if (part_ == Part::Footer && demo_.layout.classic && lastFooterByte_ == END_MARKER)
        return failAt(lastFooterLine_, "the footer's last byte is 128: a demo of versions 1.4 to 1.10 whose last byte "
                                       "is 128 has no footer");
    if (!flush()) return false;
    demo_.size = flushed_;
    return true;
}

}  // namespace

ParseStatus parseText(LineReader& lines, DemoSink& sink, CompiledDemo& demo, std::string& refusal) {
    Parser parser(sink, demo);
    lines.skipLeading(BYTE_ORDER_MARK);
    for (;;) {
        // The gametic lines as the dump writes them, as many as are buffered;
        // then one line read the long way.
        const char* begin = nullptr;
        const char* end = nullptr;
        if (lines.buffered(begin, end)) {
            std::uint64_t count = 0;
            for (const char* next = nullptr; begin < end; begin = next, ++count) {
                next = parser.takeQuick(begin, lines.number() + count + 1);
                if (next == nullptr) break;
            }
            lines.skip(begin, count);
            if (parser.status != ParseStatus::Done) {
                refusal = parser.refusal;
                return parser.status;
            }
        }
        std::string_view line;
        const LineReader::Next next = lines.next(line);
        if (next == LineReader::Next::ReadFailed) return ParseStatus::ReadFailed;
        if (next == LineReader::Next::TooLong) {
            refusal = "Error: line " + std::to_string(lines.number()) + ": longer than " +
                      std::to_string(MAX_LINE_LENGTH) + " characters\n";
            return ParseStatus::Refused;
        }
        if (next == LineReader::Next::End) break;
        if (!parser.take(line, lines.number())) {
            refusal = parser.refusal;
            return parser.status;
        }
    }
    if (!parser.finish(lines.number())) refusal = parser.refusal;
    return parser.status;
}

}  // namespace tikvor
