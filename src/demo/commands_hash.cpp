#include "demo/commands_hash.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "demo/block_reader.h"
#include "demo/command_decode.h"
#include "demo/command_inputs.h"
#include "demo/processor.h"
#include "demo/tic_stream.h"

namespace tikvor {

namespace {

// Commands decoded at a time into the hash's own buffers.
constexpr std::size_t PIECE = 1024;

constexpr std::size_t TURN_RECORD = 5;  // forward, side, turn low, turn high, buttons
constexpr std::size_t ACTION_RECORD = 8 + 1 + MAX_ACTION_DATA;

}  // namespace

struct CommandsHash::States {
    XXH3_state_t main, turns, actions;
    bool fineTurns = false, someAction = false;
    std::uint64_t commands = 0;
    std::uint8_t counted[PIECE * TIC_COMMAND_SIZE];
    std::uint8_t records[PIECE * ACTION_RECORD];
};

CommandsHash::CommandsHash(const PresenceFlags& presence) : states_(std::make_unique<States>()) {
    XXH3_128bits_reset(&states_->main);
    XXH3_128bits_reset(&states_->turns);
    XXH3_128bits_reset(&states_->actions);
    XXH3_128bits_update(&states_->main, presence.data(), presence.size());
}

CommandsHash::~CommandsHash() = default;

void CommandsHash::add(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::uint64_t count) {
    States& s = *states_;
    if (fixedCommands(layout) && layout.commandSize == TIC_COMMAND_SIZE) {
        XXH3_128bits_update(&s.main, data, bytes);
        s.commands += count;
        return;
    }
    if (fixedCommands(layout) && layout.commandSize == LONG_TURN_COMMAND_SIZE) {
        XXH3_128bits_update(&s.turns, data, bytes);
        const VectorWidth width = widestVectors();
        for (std::uint64_t done = 0; done < count;) {
            const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, count - done));
            const std::uint8_t* from = data + done * LONG_TURN_COMMAND_SIZE;
            decodeCommands(layout, from, piece, s.counted, width);
            XXH3_128bits_update(&s.main, s.counted, piece * TIC_COMMAND_SIZE);
            std::uint8_t low = 0;
            for (std::size_t i = 0; i < piece; ++i) low |= from[i * LONG_TURN_COMMAND_SIZE + TURN_OFFSET];
            s.fineTurns = s.fineTurns || low != 0;
            done += piece;
        }
        s.commands += count;
        return;
    }
    // Commands of any other length, one by one.
    std::uint8_t turns[PIECE * TURN_RECORD];
    for (std::uint64_t done = 0; done < count;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, count - done));
        std::size_t actionBytes = 0;
        for (std::size_t i = 0; i < piece; ++i) {
            const CommandInputs inputs = commandInputs(layout, data);
            data += commandLength(layout, data, MAX_COMMAND_SIZE);
            const TicCommand counted = countedCommand(inputs);
            std::uint8_t* c = s.counted + i * TIC_COMMAND_SIZE;
            c[0] = counted.forward;
            c[1] = counted.side;
            c[2] = counted.turn;
            c[3] = counted.buttons;
            std::uint8_t* t = turns + i * TURN_RECORD;
            t[0] = inputs.forward;
            t[1] = inputs.side;
            t[2] = static_cast<std::uint8_t>(inputs.turn & 0xFF);
            t[3] = static_cast<std::uint8_t>(inputs.turn >> 8);
            t[4] = inputs.buttons;
            s.fineTurns = s.fineTurns || fineTurn(inputs);
            if (inputs.action != 0) {
                std::uint64_t index = s.commands + done + i;
                std::uint8_t* a = s.records + actionBytes;
                for (int b = 0; b < 8; ++b, index >>= 8) a[b] = static_cast<std::uint8_t>(index & 0xFF);
                a[8] = inputs.action;
                const std::size_t length = actionDataLength(inputs.action);
                std::memcpy(a + 9, inputs.actionData, length);
                actionBytes += 9 + length;
                s.someAction = true;
            }
        }
        XXH3_128bits_update(&s.main, s.counted, piece * TIC_COMMAND_SIZE);
        XXH3_128bits_update(&s.turns, turns, piece * TURN_RECORD);
        XXH3_128bits_update(&s.actions, s.records, actionBytes);
        done += piece;
    }
    s.commands += count;
}

std::string CommandsHash::hex() const {
    const States& s = *states_;
    XXH128_hash_t hash = XXH3_128bits_digest(&s.main);
    if (s.fineTurns || s.someAction) {
        XXH128_canonical_t parts[3] = {};
        XXH128_canonicalFromHash(&parts[0], hash);
        if (s.fineTurns) XXH128_canonicalFromHash(&parts[1], XXH3_128bits_digest(&s.turns));
        if (s.someAction) XXH128_canonicalFromHash(&parts[2], XXH3_128bits_digest(&s.actions));
        hash = XXH3_128bits(parts, sizeof parts);
    }
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    static const char* const DIGITS = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : canonical.digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

std::string hashCommands(OpenDemo& demo) {
    if (demo.reader.buffer == nullptr) demo.reader = makeBlockReader(readSource(demo), demo.name, demo.layout.headerSize);
    seekReader(demo.reader, demo.layout.headerSize);
    CommandsHash hash(demo.presence);
    CommandCursor cursor(demo.reader, demo.layout);
    for (CommandSpan span = cursor.next(); span.commands > 0; span = cursor.next())
        hash.add(demo.layout, span.data, span.bytes, span.commands);
    return hash.hex();
}

}  // namespace tikvor
