// The hash of a demo's commands as what they mean (demo/command_inputs.h):
// the same for the same players and inputs whatever the layout's bytes, the
// header's other fields or the footer. xxHash's XXH3, 128 bits:
//   - the main hash runs over the present players' flags (MAX_PLAYERS bytes)
//     and then every command in the 4-byte form the reports count (forward,
//     side, turn byte, buttons);
//   - when some command's turn has a low byte other than 0, a second runs
//     over every command as forward, side, turn low and high byte, buttons;
//   - when some command has an action byte other than 0, a third runs over
//     each such command's index (8 bytes, little-endian), action byte and data.
// The hash is the main one when neither of the others is needed, else the
// hash of the three (each 16 bytes, big-endian; 0 for one not needed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "demo/format.h"
#include "demo/layout.h"
#include "demo/open_demo.h"

namespace tikvor {

class CommandsHash {
public:
    explicit CommandsHash(const PresenceFlags& presence);
    ~CommandsHash();
    CommandsHash(const CommandsHash&) = delete;
    CommandsHash& operator=(const CommandsHash&) = delete;

    // Adds `count` whole commands of the layout at `data`, `bytes` long.
    void add(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::uint64_t count);

    // The hash of the commands added: 32 lower-case hexadecimal digits.
    std::string hex() const;

private:
    struct States;
    std::unique_ptr<States> states_;
};

// The hash of the demo's commands, read with its reader from the first
// command on as the scan reads them; leaves the reader after them.
std::string hashCommands(OpenDemo& demo);

}  // namespace tikvor
