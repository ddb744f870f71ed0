// The hash of a demo's commands as what they mean (demo/command_inputs.h):
// the same for the same players and inputs whatever the layout's bytes, the
// header's other fields or the footer. xxHash's XXH3, 128 bits, of:
//   - the present players' flags (MAX_PLAYERS bytes);
//   - the index (8 bytes, little-endian) of the first command whose turn has
//     a low byte other than 0, or the number of commands when none has;
//   - the hash of the commands before it in the 4-byte form the reports
//     count (forward, side, turn byte, buttons), and that of the commands
//     from it on as forward, side, turn low and high byte, buttons (0 when
//     none);
//   - the hash of each command whose action byte is not 0, as its index
//     (8 bytes, little-endian), the action byte and its data (0 when none).
// Each of the three hashes is 16 bytes, big-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "demo/format.h"
#include "demo/layout.h"
#include "demo/open_demo.h"
#include "demo/tic_stream.h"

namespace tikvor {

class CommandsHash {
public:
    CommandsHash();
    ~CommandsHash();
    CommandsHash(const CommandsHash&) = delete;
    CommandsHash& operator=(const CommandsHash&) = delete;

    // Adds `count` whole commands of the layout at `data`, `bytes` long, the
    // next ones of the demo. `counted`, when there is one, holds the same
    // commands in the 4-byte form (decodeCommands'), which spares working it
    // out.
    void add(const DemoLayout& layout, const std::uint8_t* data, std::size_t bytes, std::uint64_t count,
             const std::uint8_t* counted = nullptr);

    // The hash of the commands added, for a demo of these players: 32
    // lower-case hexadecimal digits.
    std::string hex(const PresenceFlags& presence) const;

private:
    struct States;
    std::unique_ptr<States> states_;
};

// Hashes the commands that opening steps through to find the end marker
// (every layout but the classic one, fixed-length commands), so that a run
// that reports without a scan reads such a demo once.
class HashWhileOpening final : public StreamWatcher {
public:
    explicit HashWhileOpening(CommandsHash& hash) : hash_(hash) {}

    void begin(const OpenDemo& demo) override;
    std::size_t take(const std::uint8_t* bytes, std::size_t count) override;
    bool taking() const override { return taking_; }

    // Whether every command up to the end marker was hashed.
    bool hashedAll() const { return hashedAll_; }

private:
    CommandsHash& hash_;
    DemoLayout layout_;
    bool taking_ = false;
    bool hashedAll_ = false;
};

// The hash of the demo's commands, read with its reader from the first
// command on as the scan reads them; leaves the reader after them.
std::string hashCommands(OpenDemo& demo);

}  // namespace tikvor
