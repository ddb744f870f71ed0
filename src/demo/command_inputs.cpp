#include "demo/command_inputs.h"

#include <bit>
#include <cstring>

#include "demo/processor.h"

#ifdef TIKVOR_AVX2_TARGET
#include <immintrin.h>
#endif

namespace tikvor {

namespace {

#ifdef TIKVOR_AVX2_TARGET
// 4-byte commands as Turn records, 3 at a time: one shuffle puts a low byte
// of 0 before each turn byte; each 16-byte store runs a byte over into the
// next record (or the slack). Reads a command beyond the three.
TIKVOR_FOR_AVX2 std::size_t widenTurnsAvx2(const std::uint8_t* data, std::size_t count, std::uint8_t* out) {
    const __m128i pick = _mm_setr_epi8(0, 1, -1, 2, 3, 4, 5, -1, 6, 7, 8, 9, -1, 10, 11, -1);
    std::size_t done = 0;
    for (; done + 4 <= count; done += 3) {
        const __m128i commands = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + done * TIC_COMMAND_SIZE));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done * LONG_TURN_COMMAND_SIZE),
                         _mm_shuffle_epi8(commands, pick));
    }
    return done;
}
#endif

}  // namespace

CommandInputs commandInputs(const DemoLayout& layout, const std::uint8_t* command) {
    CommandInputs inputs;
    inputs.forward = command[FORWARD_OFFSET];
    inputs.side = command[SIDE_OFFSET];
    if (turnSize(layout) == 1)
        inputs.turn = static_cast<std::uint16_t>(command[TURN_OFFSET] << 8);
    else
        inputs.turn = static_cast<std::uint16_t>(command[TURN_OFFSET] | (command[TURN_OFFSET + 1] << 8));
    inputs.buttons = command[buttonsOffset(layout)];
    if (!fixedCommands(layout)) {
        inputs.action = command[layout.commandSize];
        std::memcpy(inputs.actionData, command + layout.commandSize + 1, actionDataLength(inputs.action));
    }
    return inputs;
}

InputsForm commonForm(const DemoLayout& a, const DemoLayout& b) {
    if (!fixedCommands(a) || !fixedCommands(b)) return InputsForm::Full;
    if (a.commandSize == TIC_COMMAND_SIZE && b.commandSize == TIC_COMMAND_SIZE) return InputsForm::Short;
    return InputsForm::Turn;
}

void writeInputRecords(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::size_t count,
                       InputsForm form, std::uint8_t* out) {
    const std::size_t size = recordSize(form);
    if (fixedCommands(layout) && layout.commandSize == size) {
        std::memcpy(out, data, bytes);
        return;
    }
    if (fixedCommands(layout) && layout.commandSize == TIC_COMMAND_SIZE && form == InputsForm::Turn) {
        // Forward and side as they stand, a low byte of 0 before the turn byte,
        // the buttons: on a little-endian processor one 8-byte store a
        // command, each over the last's slack.
        std::size_t i = 0;
#ifdef TIKVOR_AVX2_TARGET
        if (widestVectors() == VectorWidth::Bytes32) {
            i = widenTurnsAvx2(data, count, out);
            data += i * TIC_COMMAND_SIZE;
            out += i * size;
        }
#endif
        for (; i < count; ++i, data += TIC_COMMAND_SIZE, out += size) {
            if constexpr (std::endian::native == std::endian::little) {
                std::uint32_t command;
                std::memcpy(&command, data, sizeof command);
                const std::uint64_t record = (command & 0xFFFFu) | (std::uint64_t{command & 0xFFFF0000u} << 8);
                std::memcpy(out, &record, sizeof record);
            } else {
                const std::uint8_t record[LONG_TURN_COMMAND_SIZE] = {data[0], data[1], 0, data[2], data[3]};
                std::memcpy(out, record, sizeof record);
            }
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, out += size) {
        const CommandInputs inputs = commandInputs(layout, data);
        data += commandLength(layout, data, MAX_COMMAND_SIZE);
        writeTurnRecord(inputs, out);
        if (form == InputsForm::Full) {
            out[5] = inputs.action;
            std::memcpy(out + 6, inputs.actionData, MAX_ACTION_DATA);
        }
    }
}

void writeTurnRecord(const CommandInputs& inputs, std::uint8_t* out) {
    out[0] = inputs.forward;
    out[1] = inputs.side;
    out[2] = static_cast<std::uint8_t>(inputs.turn & 0xFF);
    out[3] = static_cast<std::uint8_t>(inputs.turn >> 8);
    out[4] = inputs.buttons;
}

CommandInputs recordInputs(const std::uint8_t* record, InputsForm form) {
    CommandInputs inputs;
    inputs.forward = record[0];
    inputs.side = record[1];
    if (form == InputsForm::Short) {
        inputs.turn = static_cast<std::uint16_t>(record[2] << 8);
        inputs.buttons = record[3];
        return inputs;
    }
    inputs.turn = static_cast<std::uint16_t>(record[2] | (record[3] << 8));
    inputs.buttons = record[4];
    if (form == InputsForm::Full) {
        inputs.action = record[5];
        std::memcpy(inputs.actionData, record + 6, MAX_ACTION_DATA);
    }
    return inputs;
}

}  // namespace tikvor
