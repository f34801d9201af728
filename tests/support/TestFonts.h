// A font for tests whose every glyph is a solid block half its size wide (a bold one a
// pixel more) and as tall as its size, standing on the baseline.
#pragma once

#include "engine/text/TextLayout.h"

namespace testing_support {

class BlockFont final : public engine::FontFace {
public:
    explicit BlockFont(float lineFactor = 1.0f) : lineFactor_(lineFactor) {}
    engine::GlyphMetrics glyph(char32_t, int size, bool bold, bool) const override {
        return {static_cast<float>(size) / 2 + (bold ? 1.0f : 0.0f)};
    }
    float lineHeight(int size) const override { return static_cast<float>(size) * lineFactor_; }
    float ascent(int size) const override { return static_cast<float>(size); }
    engine::GlyphBitmap rasterize(char32_t, int size, bool, bool) const override {
        engine::GlyphBitmap b;
        b.width = size / 2;
        b.height = size;
        b.offsetY = static_cast<float>(size);
        b.coverage.assign(static_cast<std::size_t>(b.width * b.height), 255);
        return b;
    }

private:
    float lineFactor_;
};

}  // namespace testing_support
