// The text form of a demo, the words and shapes that the dump writes and the
// parser reads. Line by line, in order:
//   tikvor-demo 1                 the form's name and version
//   header HEX...                 the whole header, prefix included; each line continues the last
//   skill N ... players A B C D   field lines: the header's byte at the layout's offset
//   350: 50 -24 -3 0x01 | ...     a gametic: each player's command, forward side turn buttons
//                                 [+ action byte and its data bytes, in hex]
//   partial HEX...                bytes before the end that are no whole gametic
//   end                           the end marker
//   footer HEX...                 what follows the end marker
// Empty lines and lines that begin with '#' are comments. A UTF-8 byte order
// mark at the start of the text (as some editors save one) is skipped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "demo/layout.h"

namespace tikvor {

inline constexpr std::string_view FORM_NAME = "tikvor-demo";
inline constexpr int FORM_VERSION = 1;

inline constexpr std::string_view HEADER_WORD = "header";
inline constexpr std::string_view PARTIAL_WORD = "partial";
inline constexpr std::string_view END_WORD = "end";
inline constexpr std::string_view FOOTER_WORD = "footer";

// The field lines, in the order the dump writes them; each value is the byte
// as stored, 0 to 255, and `players` takes one per presence byte.
struct FieldWord {
    std::string_view word;
    HeaderField field;
    int values;
};
inline constexpr FieldWord FIELD_WORDS[HEADER_FIELD_COUNT] = {
    {"skill", HeaderField::Skill, 1},     {"episode", HeaderField::Episode, 1},
    {"map", HeaderField::Map, 1},         {"rules", HeaderField::Rules, 1},
    {"respawn", HeaderField::Respawn, 1}, {"fast", HeaderField::Fast, 1},
    {"nomonsters", HeaderField::NoMonsters, 1}, {"view", HeaderField::View, 1},
    {"players", HeaderField::Players, MAX_PLAYERS},
};

// Bytes written in hex on one header, partial or footer line.
constexpr std::size_t HEX_BYTES_PER_LINE = 32;

// UTF-8's byte order mark, taken as nothing before the text's first line.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

inline constexpr char COMMENT_MARK = '#';
inline constexpr char GAMETIC_MARK = ':';        // after a gametic's number
inline constexpr char COMMAND_SEPARATOR = '|';   // between two players' commands
inline constexpr char ACTION_SEPARATOR = '+';    // before a command's action byte

// The fields of a base command, as messages name them.
inline constexpr const char* COMMAND_FIELD_NAMES[] = {"forward", "side", "turn", "buttons"};

// The lowest and highest value a base command's field takes in decimal;
// written in hex without a sign, it may go up to the field's unsigned
// largest value (the bits as stored).
struct ValueRange {
    std::int32_t low, high, hexHigh;
};
constexpr ValueRange BYTE_RANGE = {0, 255, 255};
constexpr ValueRange SIGNED_BYTE_RANGE = {-128, 127, 255};
constexpr ValueRange SIGNED_TURN_RANGE = {-32768, 32767, 65535};

// The range of field `index` (0 forward to 3 buttons) of the layout's base command.
ValueRange commandFieldRange(const DemoLayout& layout, int index);

}  // namespace tikvor
