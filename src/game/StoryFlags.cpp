// The story flag map.
#include "game/StoryFlags.h"

namespace game {

namespace {

// Keeps the flags in a vector in the order they were first set, with an index from name to
// position, both guarded by one mutex. Stamps come from one counter shared by all the maps, so
// each new map, set and clear gets a number of its own.
std::uint64_t nextChangeStamp() {
    static std::atomic<std::uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

StoryFlags::StoryFlags() : changes_(nextChangeStamp()) {}

void StoryFlags::set(std::string_view flagID, std::uint8_t value) {
    std::lock_guard lock(mutex_);
    // Setting a flag to the value it already has also takes a new stamp.
    changes_.store(nextChangeStamp(), std::memory_order_release);
    auto it = index_.find(flagID);
    if (it != index_.end()) {
        entries_[it->second].second = value;
        return;
    }
    // The size before the append is the new entry's position, so this must come first.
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
    std::lock_guard lock(mutex_);
    changes_.store(nextChangeStamp(), std::memory_order_release);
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
