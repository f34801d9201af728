// The conversations as a save would hold them now: what the player has been shown, message by
// message, for tests that check what a run put on screen.
#pragma once

#include <string>
#include <vector>

#include "game/Game.h"
#include "game/GameSave.h"

namespace testing_support {

// What a save file would hold now.
inline game::GameSave recordNow() {
    game::GameSave save;
    game::Game::Instance()->updateSaveFile(save);
    return save;
}

// Every message of the record's conversations, one a line: "PANEL OWNER: text".
inline std::string messagesOf(const game::GameSave& save) {
    std::string out;
    for (const auto& panel : save.dialog.value_or(decltype(save.dialog)::value_type{})) {
        for (const auto& m : panel.Value.ownerAndMessage.value_or(
                 std::vector<game::KeyValuePair<std::string, std::string>>{})) {
            out += panel.Key + " " + m.Key + ": " + m.Value + "\n";
        }
    }
    return out;
}

}  // namespace testing_support
