#include "demo/format.h"

namespace tikvor {

const char* const SKILL_NAMES[SKILL_COUNT] = {
    "I'm too young to die!", "Hey, not too rough.", "Hurt me plenty.",
    "Ultra-Violence!",       "NIGHTMARE!",
};
const char* const RULES_NAMES[RULES_COUNT] = {"Cooperative/Single", "Deathmatch", "Altdeath"};
const char* const PLAYER_COLOUR_NAMES[MAX_PLAYERS] = {"Green ", "Indigo", "Brown ", "Red   "};
const char* const NO_YES[2] = {"No", "Yes"};

PresenceFlags presenceFlags(const DemoHeader& header) {
    PresenceFlags presence{};
    for (int p = 0; p < MAX_PLAYERS; ++p) presence[p] = header.playerInGame[p] != 0 ? 1 : 0;
    return presence;
}

std::uint32_t countPlayers(const PresenceFlags& presence) {
    std::uint32_t count = 0;
    for (std::uint8_t flag : presence) count += flag;
    return count;
}

std::uint32_t countTotalTics(std::uint32_t fileSize, std::uint32_t playerCount) {
    return (fileSize - HEADER_SIZE) / (playerCount * TIC_COMMAND_SIZE);
}

std::string colourName(std::uint16_t player) {
    std::string name = PLAYER_COLOUR_NAMES[player % MAX_PLAYERS];
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

std::uint16_t byteMagnitude(std::uint8_t b) {
    if ((b & 0x80) == 0) return b;
    return static_cast<std::uint16_t>((128 - b) & 127);
}

}  // namespace tikvor
