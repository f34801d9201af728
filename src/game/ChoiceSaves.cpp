// The in-memory records of the choices offered.
#include "game/ChoiceSaves.h"

namespace game {

void ChoiceSaves::offered(GameSave record) {
    offered_ = std::make_shared<const GameSave>(std::move(record));
}

void ChoiceSaves::answered() {
    if (!offered_) {
        return;
    }
    kept_.push_back(std::move(offered_));
    offered_.reset();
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
    offered_.reset();
    return newest;
}

void ChoiceSaves::clear() {
    offered_.reset();
    kept_.clear();
}

}  // namespace game
