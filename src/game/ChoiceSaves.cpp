// The in-memory records of the choices offered.
#include "game/ChoiceSaves.h"

namespace game {

// Holds one pending record and a bounded queue of answered ones: offering replaces the pending
// record, answering moves it to the back, and going back takes from there. Records are immutable
// and shared, so a script edit swaps in changed copies.
void ChoiceSaves::offered(GameSave record) {
    offered_ = std::make_shared<const GameSave>(std::move(record));
}

void ChoiceSaves::answered() {
    // A second answer to the same offer, or one with no record, adds nothing.
    if (!offered_) {
        return;
    }
    kept_.push_back(std::move(offered_));
    offered_.reset();
    // With 20 kept, the 21st pushes out the front, which is the oldest.
    while (kept_.size() > capacity) {
        kept_.pop_front();
    }
}

std::shared_ptr<const GameSave> ChoiceSaves::takeNewest() {
    if (kept_.empty()) {
        return nullptr;
    }
    std::shared_ptr<const GameSave> newest = std::move(kept_.back());
    kept_.pop_back();
    // Going back leaves the unanswered choice behind, so its record must not be kept by a later
    // answer.
    offered_.reset();
    return newest;
}

namespace {

// The record with its positions in the edited script moved, or the record itself when it
// has none there.
std::shared_ptr<const GameSave> moved(const std::shared_ptr<const GameSave>& record,
                                      const std::string& savedPath,
                                      const script::ScriptEdit& edit) {
    if (!record || !record->cmdScriptPositions) {
        return record;
    }
    auto copy = std::make_shared<GameSave>(*record);
    bool changed = false;
    for (script::cmdScriptPosition& position : *copy->cmdScriptPositions) {
        if (position.cmdScriptPath == savedPath) {
            position = edit.moved(position);
            changed = true;
        }
    }
    // If no position matched the path, the copy is dropped and the original stays shared.
    return changed ? copy : record;
}

}  // namespace

void ChoiceSaves::edited(const std::string& savedPath, const script::ScriptEdit& edit) {
    if (edit.changesNothing()) {
        return;
    }
    offered_ = moved(offered_, savedPath, edit);
    for (std::shared_ptr<const GameSave>& record : kept_) {
        record = moved(record, savedPath, edit);
    }
}

void ChoiceSaves::clear() {
    offered_.reset();
    kept_.clear();
}

}  // namespace game
