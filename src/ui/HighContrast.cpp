// The high-contrast look.
#include "ui/HighContrast.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

std::uint32_t key(engine::Color32 c) {
    return static_cast<std::uint32_t>(c.r) << 24 | static_cast<std::uint32_t>(c.g) << 16 |
           static_cast<std::uint32_t>(c.b) << 8 | c.a;
}

engine::Color32 mix(engine::Color32 from, engine::Color32 to, double t) {
    const auto channel = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
    };
    return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), from.a};
}

// The least mix of `c` toward `to` (white or black) that reaches the luminance `target`
// from the side `c` starts on; `c` itself when it is there already.
engine::Color32 towards(engine::Color32 c, engine::Color32 to, double target) {
    const bool lighter = to.r == 255;
    const auto reached = [&](engine::Color32 m) {
        const double l = engine::relativeLuminance(m);
        return lighter ? l >= target : l <= target;
    };
    if (reached(c)) {
        return c;
    }
    double low = 0;
    double high = 1;
    for (int i = 0; i < 16; ++i) {
        const double t = (low + high) / 2;
        (reached(mix(c, to, t)) ? high : low) = t;
    }
    return mix(c, to, high);
}

constexpr engine::Color32 white{255, 255, 255, 255};
constexpr engine::Color32 black{0, 0, 0, 255};

// The theme in use, kept alive while frames are drawn through it.
std::shared_ptr<const HighContrastTheme>& applied() {
    static std::shared_ptr<const HighContrastTheme> theme;
    return theme;
}

}  // namespace

engine::Color32 HighContrastTheme::text(engine::Color32 given) const {
    const auto [at, fresh] = texts_.try_emplace(key(given));
    if (fresh) {
        // Our texts stand on dark surfaces unless they are nearly black (then on a light
        // chip or an accent button). A text meant to stand faint (a hint, a preview figure)
        // stands more than twice as strong; one fading from nothing still starts at nothing.
        engine::Color32 c = engine::relativeLuminance(given) >= 0.05
                                ? towards(given, white, lightText)
                                : towards(given, black, darkText);
        c.a = static_cast<std::uint8_t>(std::min(255, given.a * 5 / 2));
        at->second = c;
    }
    return at->second;
}

engine::Color32 HighContrastTheme::fill(engine::Color32 given) const {
    const auto [at, fresh] = fills_.try_emplace(key(given));
    if (fresh) {
        // The player's bubble and the surfaces carry light text, the accent and white fills
        // dark text: each side is pushed away from the middle, its hue kept.
        at->second = engine::relativeLuminance(given) < 0.2 ? towards(given, black, darkFill)
                                                            : towards(given, white, lightFill);
    }
    return at->second;
}

void applyHighContrast(bool on) {
    if (on == highContrastApplied()) {
        return;
    }
    applied() = on ? std::make_shared<const HighContrastTheme>() : nullptr;
    engine::setDrawTheme(applied());
}

bool highContrastApplied() {
    return applied() != nullptr && engine::drawTheme() == applied().get();
}

float lockedControlAlpha() {
    return highContrastApplied() ? 0.75f : 0.4f;
}

}  // namespace ui
