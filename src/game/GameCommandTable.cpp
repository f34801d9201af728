// Looking up the GAME command table, and its argument forms for the linter.
#include "game/GameCommandTable.h"

#include <array>
#include <vector>

namespace game {

const GameCommand* findGameCommand(std::string_view tag) {
    for (const GameCommand& command : gameCommands()) {
        if (command.signature.tag == tag) {
            return &command;
        }
    }
    return nullptr;
}

std::span<const script::CommandSignature> gameCommandSignatures() {
    static const std::vector<script::CommandSignature> signatures = [] {
        std::vector<script::CommandSignature> out;
        for (const GameCommand& command : gameCommands()) {
            out.push_back(command.signature);
        }
        return out;
    }();
    return signatures;
}

std::span<const std::string_view> postCreditsEndingNames() {
    static constexpr std::array<std::string_view, 7> names{
        "AMNESIA_0", "AMNESIA_1",     "DEATH_OF_A_HERO_0", "DEATH_OF_A_HERO_1",
        "MELTDOWN",  "TRUE_MELTDOWN", "DEMO_END"};
    return names;
}

}  // namespace game
