// Feeds arbitrary bytes to the preference reader as a file's text: it must read what it can or
// start empty, never crash, and what it writes of the values read must read back the same.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "engine/core/Log.h"
#include "engine/core/Preferences.h"

namespace {

bool sameValue(const engine::PreferenceValue& a, const engine::PreferenceValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* f = std::get_if<float>(&a)) {
        // A NaN is a NaN: its sign and payload are not part of the value (they are not
        // written). Every other float comes back bit for bit, the sign of zero included.
        const float g = std::get<float>(b);
        if (std::isnan(*f) || std::isnan(g)) {
            return std::isnan(*f) && std::isnan(g);
        }
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(g);
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Malformed entries are logged on every run; the copy on stderr would only slow the run.
    engine::EngineLog::setEchoToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::ReadPreferences first = engine::readPreferencesXml(text, "fuzz");
    const engine::ReadPreferences again =
        engine::readPreferencesXml(engine::preferencesXml(first.values), "fuzz (written back)");
    if (again.damaged || again.values.size() != first.values.size()) {
        __builtin_trap();
    }
    auto it = again.values.begin();
    for (const auto& [key, value] : first.values) {
        if (it->first != key || !sameValue(it->second, value)) {
            __builtin_trap();
        }
        ++it;
    }
    return 0;
}
