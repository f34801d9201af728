// ChoiceSaves: the records the game keeps in memory of the moments a choice was offered, so
// the player can go back to the last one and answer differently. A record is the one a save
// file holds, taken the same way; the newest answered choices are kept, the oldest dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "game/GameSave.h"
#include "script/ScriptEdits.h"

namespace game {

class ChoiceSaves {
public:
    static constexpr std::size_t capacity = 20;

    // The moment a choice is on screen: kept aside until the player answers it (a choice
    // left unanswered is where the player is, not a place to go back to).
    void offered(GameSave record);
    // The player sent an option: the choice's moment joins the kept ones.
    void answered();
    // The newest answered choice, or none; it leaves the list (offered again once loaded).
    std::shared_ptr<const GameSave> takeNewest();
    bool empty() const { return kept_.empty(); }
    std::size_t size() const { return kept_.size(); }
    // Another game begins (new, or loaded from a file): its past is not this one's.
    void clear();
    // An author edited the script saved as `savedPath` ("/CommandScripts/MAIN/a.cMsg"): the
    // kept moments' positions in it follow their lines into the new text.
    void edited(const std::string& savedPath, const script::ScriptEdit& edit);

private:
    std::shared_ptr<const GameSave> offered_;
    std::deque<std::shared_ptr<const GameSave>> kept_;
};

}  // namespace game
