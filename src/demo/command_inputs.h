// What a command asks of the game, whatever bytes its layout gives it: the
// form in which two demos' commands are compared and hashed, so that 4-byte
// and 5-byte recordings of the same moves are equal.
#pragma once
#include <cstddef>
#include <cstdint>

#include "demo/format.h"
#include "demo/layout.h"

namespace tikvor {

// The most bytes of data an action byte brings (bits 0x02, 0x04 and 0x20).
constexpr std::size_t MAX_ACTION_DATA = 4;

struct CommandInputs {
    std::uint8_t forward = 0, side = 0;
    // The 16-bit turn; a 4-byte command's turn byte is its high byte.
    std::uint16_t turn = 0;
    std::uint8_t buttons = 0;
    // The action byte and its data, of a layout that has them; 0 elsewhere.
    std::uint8_t action = 0;
    std::uint8_t actionData[MAX_ACTION_DATA] = {};

    bool operator==(const CommandInputs&) const = default;
};

// The command at `command` (commandLength bytes of the layout).
CommandInputs commandInputs(const DemoLayout& layout, const std::uint8_t* command);

// The 4-byte form the reports count (decodeCommand's).
inline TicCommand countedCommand(const CommandInputs& inputs) {
    return TicCommand{inputs.forward, inputs.side, turnByte(inputs.turn), inputs.buttons};
}

// Whether the turn has bits that a 4-byte command cannot hold.
inline bool fineTurn(const CommandInputs& inputs) { return (inputs.turn & 0xFF) != 0; }

// Commands written as records of one size, equal as bytes when their inputs
// are: Short for 4-byte commands alone (their bytes as they stand), Turn for
// commands without action bytes (forward, side, the turn's low and high
// byte, buttons: a 5-byte command's bytes), Full for any (Turn's five bytes,
// the action byte, MAX_ACTION_DATA bytes of its data).
enum class InputsForm : std::uint8_t { Short = 4, Turn = 5, Full = 10 };

inline std::size_t recordSize(InputsForm form) { return static_cast<std::size_t>(form); }

// The form in which the commands of both layouts compare as records.
InputsForm commonForm(const DemoLayout& a, const DemoLayout& b);

// Writes `count` whole commands of the layout from `data` (`bytes` bytes) to
// `out` as records of `form`, a form that holds the layout's commands (see
// commonForm). May write up to RECORD_SLACK bytes beyond the last record.
void writeInputRecords(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::size_t count,
                       InputsForm form, std::uint8_t* out);

// The first five bytes of a record of Turn or Full form.
void writeTurnRecord(const CommandInputs& inputs, std::uint8_t* out);

constexpr std::size_t RECORD_SLACK = 8;

// A record of `form` read back.
CommandInputs recordInputs(const std::uint8_t* record, InputsForm form);

}  // namespace tikvor
