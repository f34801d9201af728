// Colours written as text.
#include "engine/core/Color.h"

namespace engine {

// Turns a hash sign and six or eight hex digits into a Color32, pair by pair, and returns nullopt
// on a wrong length or a bad digit.
std::optional<Color32> parseHexColor(std::string_view t) {
    if ((t.size() != 7 && t.size() != 9) || t[0] != '#') {
        return std::nullopt;
    }
    // Alpha starts at 255, so seven characters give an opaque colour: the loop runs three times
    // and leaves parts[3] alone.
    std::uint8_t parts[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i * 2 + 1 < t.size(); ++i) {
        unsigned value = 0;
        for (const char c : t.substr(1 + i * 2, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        parts[i] = static_cast<std::uint8_t>(value);
    }
    return Color32{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace engine
