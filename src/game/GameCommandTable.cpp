// The GAME command table's argument forms for the linter, and the endings.
#include "game/GameCommandTable.h"

#include <array>

namespace game {

std::span<const script::CommandSignature> gameCommandSignatures() {
    return gameCommandTable().signatures();
}

std::span<const std::string_view> postCreditsEndingNames() {
    static constexpr std::array<std::string_view, 7> names{
        "AMNESIA_0", "AMNESIA_1",     "DEATH_OF_A_HERO_0", "DEATH_OF_A_HERO_1",
        "MELTDOWN",  "TRUE_MELTDOWN", "DEMO_END"};
    return names;
}

}  // namespace game
