// StoryFlags: the story's named unsigned 8-bit flags. A flag that was never written has no
// value, which is not the same as 0. Written and read from the script thread and the frame
// loop, so every access takes the map's own lock; enumeration follows the order in which
// flags were first written.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/StringKeys.h"

namespace game {

class StoryFlags {
public:
    StoryFlags();
    void set(std::string_view flagID, std::uint8_t value);
    std::optional<std::uint8_t> get(std::string_view flagID) const;
    void clear();
    std::size_t size() const;
    // A copy, in first-write order.
    std::vector<std::pair<std::string, std::uint8_t>> entries() const;
    // A stamp that moves with every set and clear, never the same for two states of any two
    // maps of the process: a reader that keeps something made of flags (the narrative
    // time) makes it again only when this has moved. Any thread.
    std::uint64_t changeCount() const { return changes_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::uint8_t>> entries_;
    engine::StringKeyMap<std::size_t> index_;
    std::atomic<std::uint64_t> changes_;
};

// A script value taken modulo 256, as flags store it.
constexpr std::uint8_t flagValue(std::int64_t value) {
    return static_cast<std::uint8_t>(((value % 256) + 256) % 256);
}

}  // namespace game
