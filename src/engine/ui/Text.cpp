// Text labels and their kept layout.
#include "engine/ui/Text.h"

#include "engine/render/GlyphAtlas.h"

namespace engine {

const TextLayoutResult& Text::layout(const FontFace& font, float width) const {
    const float effectiveWidth = wrap ? width : 0;
    if (laidFont_ != &font || laidSize_ != fontSize || laidWidth_ != effectiveWidth ||
        laidVisible_ != maxVisibleCharacters || laidWrap_ != wrap || laidText_ != text) {
        laid_ = layoutText(text, font, fontSize, effectiveWidth, richText, maxVisibleCharacters);
        laidFont_ = &font;
        laidSize_ = fontSize;
        laidWidth_ = effectiveWidth;
        laidVisible_ = maxVisibleCharacters;
        laidWrap_ = wrap;
        laidText_ = text;
        ++layouts_;
    }
    return laid_;
}

const std::vector<const AtlasGlyph*>& Text::glyphs(const FontFace& font, GlyphAtlas& atlas) const {
    if (glyphsAtlas_ != &atlas || glyphsLayout_ != layouts_) {
        glyphs_.clear();
        for (const StyledChar& c : laid_.characters) {
            const int size = c.style.size > 0 ? c.style.size : fontSize;
            glyphs_.push_back(
                c.codePoint == U' ' || c.codePoint == U'\n'
                    ? nullptr
                    : atlas.glyph(font, c.codePoint, size, c.style.bold, c.style.italic));
        }
        glyphsAtlas_ = &atlas;
        glyphsLayout_ = layouts_;
    }
    return glyphs_;
}

}  // namespace engine
