// Hashing for maps keyed by strings that are looked up by string views: a lookup makes no
// string of its own (a name past the short-string buffer would be a heap allocation).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

struct StringKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};

// An unordered map from strings that finds by std::string_view as well as by string.
template <typename Value>
using StringKeyMap = std::unordered_map<std::string, Value, StringKeyHash, std::equal_to<>>;

}  // namespace engine
