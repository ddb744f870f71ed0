#include "support/demo_builder.h"

namespace tikvor::test {

DemoHeader headerWith(std::initializer_list<int> players) {
    DemoHeader header{109, 2, 1, 1, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
    for (int p : players) header.playerInGame[p] = 1;
    return header;
}

Bytes headerBytes(const DemoHeader& h) {
    return {h.version,    h.skill,           h.episode,         h.map,
            h.rules,      h.respawn,         h.fast,            h.noMonsters,
            h.viewPlayer, h.playerInGame[0], h.playerInGame[1], h.playerInGame[2],
            h.playerInGame[3]};
}

Bytes commandBytes(const std::vector<TicCommand>& commands) {
    Bytes bytes;
    bytes.reserve(commands.size() * 4);
    for (const TicCommand& c : commands) bytes.insert(bytes.end(), {c.forward, c.side, c.turn, c.buttons});
    return bytes;
}

Bytes demoBytesWithoutEnd(const DemoHeader& header, const std::vector<TicCommand>& commands) {
    return headerBytes(header) + commandBytes(commands);
}

Bytes demoBytes(const DemoHeader& header, const std::vector<TicCommand>& commands) {
    Bytes bytes = demoBytesWithoutEnd(header, commands);
    bytes.push_back(END_MARKER);
    return bytes;
}

std::vector<TicCommand> numbered(std::uint8_t first, std::uint8_t last) {
    std::vector<TicCommand> commands;
    for (int f = first; f <= last; ++f) commands.push_back({static_cast<std::uint8_t>(f), 0, 0, 0});
    return commands;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes sampleDemo() {
    DemoHeader header = twoPlayerHeader();
    header.skill = 3;
    header.map = 7;
    // 20 seconds of two players: player 1 runs on the keyboard, player 2
    // turns with the mouse and strafes; both fire, both use doors, the game
    // is paused for two seconds and saved to slot 3.
    const std::uint32_t tics = 700;
    std::vector<TicCommand> commands;
    for (std::uint32_t t = 0; t < tics; ++t) {
        TicCommand green{0, 0, 0, 0};
        TicCommand indigo{0, 0, 0, 0};
        if (t % 50 < 40) green.forward = 50;
        else if (t % 50 < 45) green.forward = 0xE7;  // backwards, 25
        if (t % 30 < 5) green.turn = (t % 60 < 30) ? 5 : 0xFB;
        if (t % 70 == 10) green.buttons = BTN_FIRE;
        if (t == 120 || t == 400) green.buttons = BTN_USE;
        indigo.forward = (t % 100 < 80) ? 25 : 0;
        if (t % 40 < 10) indigo.side = (t % 80 < 40) ? 24 : 0xE8;
        indigo.turn = static_cast<std::uint8_t>((t % 20 < 10) ? 12 + t % 7 : 0x100 - (20 + t % 9));
        if (t % 25 == 0) indigo.buttons = BTN_FIRE;
        if (t == 610) indigo.buttons = BTN_USE;
        if (t == 300 || t == 370) green.buttons = BTN_SPECIAL | SPECIAL_PAUSE;
        if (t == 500) green.buttons = BTN_SPECIAL | SPECIAL_SAVE | (2 << 2);  // slot 3
        if (t >= 300 && t < 370 && green.buttons == 0) {
            green = {0, 0, 0, 0};
            indigo = {0, 0, 0, 0};
        }
        commands.push_back(green);
        commands.push_back(indigo);
    }
    return demoBytes(header, commands);
}

}  // namespace tikvor::test
