#include "edit/unpause.h"

#include "edit/byte_copy.h"

namespace tikvor {

namespace {

// A pause event: BTN_SPECIAL with special type SPECIAL_PAUSE; bits 2 to 6
// play no part. Taking the event out clears bits 0, 1 and 7.
constexpr std::uint8_t PAUSE_TEST_MASK = BTN_SPECIAL | SPECIAL_TYPE_MASK;
constexpr std::uint8_t PAUSE_EVENT = BTN_SPECIAL | SPECIAL_PAUSE;
constexpr std::uint8_t PAUSE_EVENT_CLEAR_MASK = 0x7C;
constexpr std::size_t BUTTONS_OFFSET = 3;

enum class PauseState { NOT_PAUSED, PAUSED };

inline bool isPauseEvent(const std::uint8_t* command) {
    return (command[BUTTONS_OFFSET] & PAUSE_TEST_MASK) == PAUSE_EVENT;
}

// The offset of the first command in `data` (commands every 4 bytes) that
// starts with END_MARKER or carries a pause event, or `count`.
std::size_t findMarkedCommand(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; i += TIC_COMMAND_SIZE)
        if (data[i] == END_MARKER || isPauseEvent(data + i)) return i;
    return count;
}

// What is left at the end of the file when it holds less than a gametic:
// a short gametic ends the demo; a command cut off by the end of the file,
// or no command start with END_MARKER at all, is damage.
bool tailEndsShort(const std::uint8_t* tail, std::size_t have) {
    for (std::size_t c = 0; c < have; c += TIC_COMMAND_SIZE) {
        if (tail[c] == END_MARKER) return true;
        if (c + TIC_COMMAND_SIZE > have) return false;
    }
    return false;
}

struct PausePass {
    PauseState state = PauseState::NOT_PAUSED;
    std::size_t gameticSize = 0;
};

// Runs the pass over the whole gametics buffered in `data` (`whole` bytes),
// writing what stays. Returns the offset of a short gametic that ends the
// demo, or `whole` when the demo goes on.
std::size_t passOverBlock(PausePass& pass, std::uint8_t* data, std::size_t whole, BlockTarget& target) {
    const std::size_t size = pass.gameticSize;
    std::size_t keepFrom = 0;  // the first byte not yet written or dropped
    std::size_t at = 0;
    while (at < whole) {
        std::size_t marked = at + findMarkedCommand(data + at, whole - at);
        std::size_t gametic = marked - marked % size;  // the gametics before it are plain
        if (pass.state == PauseState::PAUSED) keepFrom = gametic;
        at = gametic;
        if (at == whole) break;
        if (findEndMarker(data + at, size) < size) break;  // a short gametic
        if (pass.state == PauseState::NOT_PAUSED) {
            // The gametic that begins the pause is dropped.
            if (!writeBlock(target, data + keepFrom, at - keepFrom)) return whole;
            pass.state = PauseState::PAUSED;
        } else {
            // The gametic that ends it is kept, its pause events taken out.
            for (std::size_t c = at; c < at + size; c += TIC_COMMAND_SIZE)
                if (isPauseEvent(data + c)) data[c + BUTTONS_OFFSET] &= PAUSE_EVENT_CLEAR_MASK;
            keepFrom = at;
            pass.state = PauseState::NOT_PAUSED;
        }
        at += size;
        if (pass.state == PauseState::PAUSED) keepFrom = at;
    }
    if (pass.state == PauseState::NOT_PAUSED) writeBlock(target, data + keepFrom, at - keepFrom);
    return at;
}

}  // namespace

Outcome removePauses(OpenDemo& demo, std::int16_t newView) {
    BlockSource source = makeBlockSource(demo.file, demo.name);
    TemporaryDemo temporary;
    if (Outcome created = createTemporaryDemo(demo, source, newView, temporary); created.refused) return created;

    PausePass pass;
    pass.gameticSize = std::size_t{demo.playerCount} * TIC_COMMAND_SIZE;
    CopyStatus status = CopyStatus::Done;
    for (;;) {
        std::size_t have = fillSource(source, pass.gameticSize);
        if (have < pass.gameticSize) {
            if (source.error.failed())
                status = CopyStatus::ReadFailed;
            else if (!tailEndsShort(sourceData(source), have))
                status = CopyStatus::NoEndMarker;
            break;
        }
        std::size_t whole = have - have % pass.gameticSize;
        std::size_t stop = passOverBlock(pass, sourceData(source), whole, temporary.target);
        if (temporary.target.error.failed()) {
            status = CopyStatus::WriteFailed;
            break;
        }
        source.next += stop;
        if (stop < whole) break;  // a short gametic: its commands are not written
    }
    // The commands of a short last gametic are not written; END_MARKER ends the demo.
    if (status == CopyStatus::Done && !writeBlock(temporary.target, &END_MARKER, 1))
        status = CopyStatus::WriteFailed;
    if (status != CopyStatus::Done) return abandonTemporaryDemo(temporary, status, source);
    return replaceDemoWithTemporary(temporary, source, demo);
}

}  // namespace tikvor
