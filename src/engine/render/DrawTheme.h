// DrawTheme: the colours a frame is drawn in. Every text's and every fill's colour goes
// through the theme while the draw list is built, so a theme reaches all that shows (the
// colours screens set as they run included) without touching a scene; with none set, the
// scenes' own colours are drawn. Set and read on the frame loop.
#pragma once

#include <memory>

#include "engine/core/Color.h"

namespace engine {

class DrawTheme {
public:
    virtual ~DrawTheme() = default;
    // The colour a text's glyphs (or its outline) are drawn in, alpha kept.
    virtual Color32 text(Color32 given) const = 0;
    // The colour an image, a picture's tint or a flat fill is drawn in, alpha kept.
    virtual Color32 fill(Color32 given) const = 0;
};

// The theme the next frames are drawn in; none for the scenes' own colours.
void setDrawTheme(std::shared_ptr<const DrawTheme> theme);
const DrawTheme* drawTheme();

}  // namespace engine
