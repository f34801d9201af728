// Colours written as text.
#include "engine/core/Color.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::optional<Color32> parseHexColor(std::string_view t) {
    if ((t.size() != 7 && t.size() != 9) || t[0] != '#') {
        return std::nullopt;
    }
    // Alpha starts at 255, so the seven-character form, which fills only three parts, comes out
    // opaque.
    std::uint8_t parts[4] = {0, 0, 0, 255};
    // Seven characters give i = 0 to 2, nine give 0 to 3.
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
            // "80" becomes 8, then 8 * 16 + 0 = 128; two digits reach at most 255, so the cast
            // below loses nothing.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        parts[i] = static_cast<std::uint8_t>(value);
    }
    return Color32{parts[0], parts[1], parts[2], parts[3]};
}

namespace {

double linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    // Channels up to 10 (10 / 255 = 0.039) take the straight part near black, 11 and up the power
    // curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(Color32 c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(Color32 a, Color32 b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Ordering the two makes the arguments interchangeable, and 0.05 keeps the divisor above zero
    // for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color32 blendOver(Color32 top, Color32 under) {
    const auto mix = [&](std::uint8_t t, std::uint8_t u) {
        // The weights sum to 255, so the result stays in range: 200 at alpha 128 over 100 gives
        // 38300 / 255, rounded to 150.
        return static_cast<std::uint8_t>(std::lround((t * top.a + u * (255 - top.a)) / 255.0));
    };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

}  // namespace engine
