// The high-contrast look: the same screens, the same layout, stronger colours. Light texts
// grow lighter and dark ones darker, dark fills (surfaces, bubbles) no lighter than a dark
// ceiling and light fills (accent buttons, chips) no darker than a light floor, each hue
// kept, so that every text stands at least 7:1 against what it stands on. The screens keep
// their own colours; the frame is drawn through this theme while the setting is on.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "engine/render/DrawTheme.h"

namespace ui {

class HighContrastTheme final : public engine::DrawTheme {
public:
    // The luminances the theme holds colours to (relative luminance, 0 black to 1 white):
    // (lightText + 0.05) / (darkFill + 0.05) and (lightFill + 0.05) / (darkText + 0.05)
    // both stand above 7 with room to spare.
    static constexpr double darkFill = 0.06;
    static constexpr double lightFill = 0.45;
    static constexpr double lightText = 0.76;
    static constexpr double darkText = 0.015;

    engine::Color32 text(engine::Color32 given) const override;
    engine::Color32 fill(engine::Color32 given) const override;

private:
    // Colours already worked out, by their 32 bits: a frame asks for the same few again and
    // again, once a glyph.
    mutable std::unordered_map<std::uint32_t, engine::Color32> texts_;
    mutable std::unordered_map<std::uint32_t, engine::Color32> fills_;
};

// Draws the frames that follow in the high-contrast look, or in the scenes' own colours.
void applyHighContrast(bool on);
bool highContrastApplied();
// How opaque a locked control (a home button with nothing to open yet) stands: dimmed, yet
// its caption still readable at 7:1 in high contrast.
float lockedControlAlpha();

}  // namespace ui
