// The story flag map.
#include "game/StoryFlags.h"

namespace game {

// Values live in a vector in first-write order, while a map gives each name's position there, so
// rewriting a flag changes its value in place and keeps its rank.
void StoryFlags::set(std::string_view flagID, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(flagID);
    if (it != index_.end()) {
        entries_[it->second].second = value;
        return;
    }
    // The size before the append is the new entry's position: the first flag gets 0, the second 1.
    index_.emplace(std::string(flagID), entries_.size());
    entries_.emplace_back(std::string(flagID), value);
}

std::optional<std::uint8_t> StoryFlags::get(std::string_view flagID) const {
    std::lock_guard lock(mutex_);
    auto it = index_.find(flagID);
    if (it == index_.end()) {
        return std::nullopt;
    }
    return entries_[it->second].second;
}

void StoryFlags::clear() {
    // Both containers empty under one lock; a leftover index would point past the vector's end.
    std::lock_guard lock(mutex_);
    entries_.clear();
    index_.clear();
}

std::size_t StoryFlags::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::vector<std::pair<std::string, std::uint8_t>> StoryFlags::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

}  // namespace game
