#include "support/layout_fixtures.h"

namespace tikvor::test {

namespace {

// Players 1 and 3; player 1 pauses in gametic 1 and resumes in gametic 2.
DemoHeader fixtureFields() {
    DemoHeader h = headerWith({0, 2});
    h.skill = 3;
    h.episode = 2;
    h.map = 7;
    h.rules = 1;
    h.fast = 1;
    return h;
}

TicCommand fixtureCommand(std::size_t gametic, int position) {
    TicCommand c{static_cast<std::uint8_t>(10 + gametic), static_cast<std::uint8_t>(position), 5, 0};
    if (position == 0 && (gametic == 1 || gametic == 2)) c.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
    if (position == 1 && gametic == 3) c.side = 128;  // a 128 that is not at a command start
    if (position == 1 && gametic == 0) c.buttons = BTN_FIRE;
    return c;
}

// The action byte of each command, and its data bytes of 128.
const std::uint8_t ACTIONS[] = {0x00, 0x02, 0x04, 0x20, 0x26, 0x80, 0x00, 0x02};

// Four gametics of two players in the base command of the layout, with an
// action byte after each command when `actionBytes`.
std::vector<Bytes> fixtureGametics(bool longTurn, bool actionBytes) {
    std::vector<Bytes> gametics;
    for (std::size_t g = 0; g < 4; ++g) {
        Bytes gametic;
        for (int p = 0; p < 2; ++p) {
            std::vector<TicCommand> command = {fixtureCommand(g, p)};
            gametic = gametic + (longTurn ? asLongTurns(command) : commandBytes(command));
            if (!actionBytes) continue;
            const std::uint8_t action = ACTIONS[2 * g + p];
            gametic.push_back(action);
            const std::size_t data = ((action & 2) ? 1 : 0) + ((action & 4) ? 1 : 0) + ((action & 0x20) ? 2 : 0);
            gametic.insert(gametic.end(), data, 128);
        }
        gametics.push_back(gametic);
    }
    return gametics;
}

// Offsets of the view byte in the base header, by layout.
std::size_t viewOffsetOf(Layout layout) {
    switch (layout) {
    case Layout::V111: return 8;
    case Layout::V203A:
    case Layout::V221:
    case Layout::V221_OLD: return 11;
    default: return 12;
    }
}

}  // namespace

// The demo made of `gametics` of the fixture, its stored figures set to
// what it holds.
Bytes demoOf(const Fixture& f, const std::vector<std::size_t>& gametics) {
    Bytes bytes = f.header;
    for (std::size_t g : gametics) bytes.insert(bytes.end(), f.gametics[g].begin(), f.gametics[g].end());
    if (f.storedFigures) {
        const std::uint32_t values[2] = {static_cast<std::uint32_t>(bytes.size()),
                                         static_cast<std::uint32_t>(gametics.size())};
        for (int v = 0; v < 2; ++v)
            for (int i = 0; i < 4; ++i) bytes[8 + 4 * v + i] = static_cast<std::uint8_t>(values[v] >> (24 - 8 * i));
    }
    bytes.push_back(END_MARKER);
    return bytes + f.footer;
}

Bytes wholeDemo(const Fixture& f) { return demoOf(f, {0, 1, 2, 3}); }

const Bytes TEXT_FOOTER = textBytes("Engine 1.2.3\n-data game.dat -record demo -skill 4\n");
const Bytes BLOCK_FOOTER = blockFooter({{"PORTNAME", "Engine 0.9 (build 42)"},
                                        {"", "unnamed data"},
                                        {"CMDLINE", std::string("-file map.dat -warp 7\0\0", 24)}});
const Bytes ODD_FOOTER = {0x00, 0x01, 0xFF, 0x80};

Fixture layoutFixture(const std::string& file, Layout layout, Bytes footer, std::uint8_t compatibility) {
    Fixture f;
    f.file = file;
    f.header = layoutHeader(layout, fixtureFields(), compatibility);
    f.gametics = fixtureGametics(longTurns(layout), false);
    f.footer = std::move(footer);
    f.viewOffset = viewOffsetOf(layout);
    f.buttons = longTurns(layout) ? 4 : 3;
    return f;
}

Fixture prefixedFixture(const std::string& file, Bytes prefix, Layout layout, bool actionBytes, Bytes footer) {
    Fixture f = layoutFixture(file, layout, std::move(footer));
    f.header = prefix + f.header;
    f.gametics = fixtureGametics(longTurns(layout), actionBytes);
    f.viewOffset += prefix.size();
    f.storedFigures = actionBytes;
    return f;
}

// A 13-byte base header of version 1.9 after a prefix.
Fixture prefixedClassicFixture(const std::string& file, Bytes prefix, bool actionBytes, Bytes footer) {
    Fixture f = prefixedFixture(file, prefix, Layout::V111, actionBytes, std::move(footer));
    DemoHeader h = fixtureFields();
    f.header = prefix + headerBytes(h);
    f.gametics = fixtureGametics(false, actionBytes);
    f.buttons = 3;
    return f;
}

// A demo of version 1.9 whose last byte is not 128: read up to its end
// marker like the layouts after it, its footer kept.
Fixture footerClassicFixture(const std::string& file, Bytes footer) {
    Fixture f = layoutFixture(file, Layout::V111, std::move(footer));
    f.header = headerBytes(fixtureFields());
    f.gametics = fixtureGametics(false, false);
    f.buttons = 3;
    return f;
}

const Bytes ODD_FOOTER_109 = {0x00, 0x01, 0xFF, 0x7F};

std::vector<Fixture> fixtures() {
    return {
        layoutFixture("v111.lmp", Layout::V111, {}),
        layoutFixture("v200.lmp", Layout::V200, TEXT_FOOTER),
        layoutFixture("v201.lmp", Layout::V201, {}, 1),
        layoutFixture("v202.lmp", Layout::V202, BLOCK_FOOTER),
        layoutFixture("v203b.lmp", Layout::V203B, {}),
        layoutFixture("v203a.lmp", Layout::V203A, ODD_FOOTER),
        layoutFixture("v210.lmp", Layout::V210, {}),
        layoutFixture("v213.lmp", Layout::V213, TEXT_FOOTER),
        layoutFixture("v214.lmp", Layout::V214, ODD_FOOTER),
        layoutFixture("v221.lmp", Layout::V221, BLOCK_FOOTER),
        layoutFixture("v221old.lmp", Layout::V221_OLD, TEXT_FOOTER),
        prefixedFixture("mapnames.lmp", mapNamesPrefix({"UMAPINFO"}), Layout::V202, false, BLOCK_FOOTER),
        prefixedFixture("actions.lmp", actionBytesPrefix(2, 0, 0), Layout::V221, true, BLOCK_FOOTER),
        prefixedClassicFixture("names109.lmp", mapNamesPrefix({"GAMEPLAY", "OTHER"}), false, TEXT_FOOTER),
        prefixedClassicFixture("actions109.lmp", actionBytesPrefix(3, 0, 0), true, {}),
        footerClassicFixture("block109.lmp", BLOCK_FOOTER),
        footerClassicFixture("text109.lmp", TEXT_FOOTER),
        footerClassicFixture("odd109.lmp", ODD_FOOTER_109),
    };
}

}  // namespace tikvor::test
