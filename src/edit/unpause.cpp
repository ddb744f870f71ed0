#include "edit/unpause.h"

#include <algorithm>

#include "demo/tic_stream.h"
#include "edit/byte_copy.h"
#include "edit/demo_rewrite.h"

namespace tikvor {

namespace {

// A pause event: BTN_SPECIAL with special type SPECIAL_PAUSE; bits 2 to 6
// play no part. Taking the event out clears bits 0, 1 and 7.
constexpr std::uint8_t PAUSE_TEST_MASK = BTN_SPECIAL | SPECIAL_TYPE_MASK;
constexpr std::uint8_t PAUSE_EVENT = BTN_SPECIAL | SPECIAL_PAUSE;
constexpr std::uint8_t PAUSE_EVENT_CLEAR_MASK = 0x7C;

enum class PauseState { NOT_PAUSED, PAUSED };

bool isPauseEvent(std::uint8_t buttons) { return (buttons & PAUSE_TEST_MASK) == PAUSE_EVENT; }

struct PausePass {
    const DemoLayout* layout = nullptr;
    std::uint32_t playerCount = 0;
    PauseState state = PauseState::NOT_PAUSED;
    std::uint32_t ticsWritten = 0;
};

// Takes the pause events out of the whole gametic at `gametic` (`size`
// bytes), or only tells whether it has one when `clear` is false.
bool pauseEvents(const PausePass& pass, std::uint8_t* gametic, std::size_t size, bool clear) {
    bool found = false;
    const std::size_t buttons = buttonsOffset(*pass.layout);
    for (std::size_t at = 0; at < size; at += commandLength(*pass.layout, gametic + at, size - at)) {
        std::uint8_t& b = gametic[at + buttons];
        if (!isPauseEvent(b)) continue;
        found = true;
        if (clear) b &= PAUSE_EVENT_CLEAR_MASK;
    }
    return found;
}

// Runs the pass over the gametics buffered at `data` (`have` bytes, all
// before the end marker, where a byte of 128 is data), writing what stays,
// up to the first gametic that is not whole there. Returns the bytes passed
// over. Runs of gametics without a pause event or a byte of 128 at a command
// start are passed over a command at a time where commands have a fixed
// length; every other gametic is measured on its own.
std::size_t passOverBlock(PausePass& pass, std::uint8_t* data, std::size_t have, BlockTarget& target) {
    const std::size_t gameticSize =
        fixedCommands(*pass.layout) ? std::size_t{pass.playerCount} * pass.layout->commandSize : 0;
    std::size_t keepFrom = 0;  // the first byte not yet written or dropped
    std::size_t at = 0;
    while (at < have) {
        if (gameticSize != 0) {
            const std::size_t whole = (have - at) / gameticSize * gameticSize;
            const std::size_t marked =
                findMarkedCommand(*pass.layout, data + at, whole, ButtonsTest{PAUSE_TEST_MASK, PAUSE_EVENT});
            const std::size_t plain = marked / gameticSize * gameticSize;
            if (pass.state == PauseState::NOT_PAUSED) pass.ticsWritten += static_cast<std::uint32_t>(plain / gameticSize);
            at += plain;
            if (pass.state == PauseState::PAUSED) keepFrom = at;
            if (at == have) break;
        }
        // A whole gametic of fixed-length commands, whatever its bytes.
        CommandRun run;
        if (gameticSize == 0)
            run = measureCommands(*pass.layout, data + at, have - at, pass.playerCount);
        else if (have - at >= gameticSize)
            run = CommandRun{gameticSize, pass.playerCount, false};
        if (run.commands < pass.playerCount) break;
        const bool pause = pauseEvents(pass, data + at, run.bytes, false);
        if (pass.state == PauseState::NOT_PAUSED && pause) {
            // The gametic that begins the pause is dropped.
            if (!writeBlock(target, data + keepFrom, at - keepFrom)) break;
            pass.state = PauseState::PAUSED;
        } else if (pass.state == PauseState::PAUSED && pause) {
            // The gametic that ends it is kept, its pause events taken out.
            pauseEvents(pass, data + at, run.bytes, true);
            keepFrom = at;
            pass.state = PauseState::NOT_PAUSED;
        }
        at += run.bytes;
        if (pass.state == PauseState::PAUSED)
            keepFrom = at;
        else
            ++pass.ticsWritten;
    }
    if (pass.state == PauseState::NOT_PAUSED) writeBlock(target, data + keepFrom, at - keepFrom);
    return at;
}

}  // namespace

Outcome removePauses(OpenDemo& demo, std::int16_t newView) {
    BlockReader source = makeBlockReader(demo.file, demo.name, 0);
    TemporaryDemo temporary;
    if (Outcome created = startDemoRewrite(demo, source, newView, temporary); created.refused) return created;

    PausePass pass;
    pass.layout = &demo.layout;
    pass.playerCount = demo.playerCount;
    // The gametics up to the demo's end marker.
    CopyStatus status = commandsEndAt(demo.layout, source.position, demo.markerOffset) ? CopyStatus::Done
                                                                                        : CopyStatus::CutShort;
    while (status == CopyStatus::Done) {
        const std::uint64_t left = demo.markerOffset - source.position;
        const std::size_t have =
            static_cast<std::size_t>(std::min<std::uint64_t>(fillReader(source, MAX_GAMETIC_SIZE), left));
        const std::size_t used = passOverBlock(pass, readerData(source), have, temporary.target);
        skipBytes(source, used);
        if (temporary.target.error.failed()) {
            status = CopyStatus::WriteFailed;
            break;
        }
        // Less than a gametic before the marker ends the demo; its commands
        // are not written.
        if (have - used == left) break;
        if (used == 0) status = source.error != 0 ? CopyStatus::ReadFailed : CopyStatus::NoEndMarker;
    }
    if (status == CopyStatus::Done) status = finishDemo(source, temporary.target, demo, pass.ticsWritten);
    if (status != CopyStatus::Done) return abandonCopy(temporary, status, source);
    return finishDemoRewrite(temporary, demo, newView);
}

}  // namespace tikvor
