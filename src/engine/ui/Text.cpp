// Text labels and their kept layout.
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/text/GlyphAtlas.h"

namespace engine {

const TextLayoutResult& Text::layout(const FontFace& font, float width, float pixelsPerUnit) const {
    // Unwrapped text is laid out with width 0, so a change of the rectangle's width does not cost
    // a new layout. The result refers to laid_, which the next new layout overwrites.
    const float effectiveWidth = wrap ? width : 0;
    if (laidFont_ != &font || laidScale_ != pixelsPerUnit || laidSize_ != fontSize ||
        laidWidth_ != effectiveWidth || laidWrap_ != wrap || laidText_ != text) {
        if (pixelsPerUnit == 1) {
            layoutTextInto(laid_, text, font, fontSize, effectiveWidth, richText);
        } else {
            const ScaledFontFace scaled(font, pixelsPerUnit);
            layoutTextInto(laid_, text, scaled, fontSize, effectiveWidth, richText);
        }
        laidFont_ = &font;
        laidScale_ = pixelsPerUnit;
        laidSize_ = fontSize;
        laidWidth_ = effectiveWidth;
        laidWrap_ = wrap;
        laidText_ = text;
        // The count tells glyphs() that the pointers it kept belong to an older layout.
        ++layouts_;
    }
    return laid_;
}

// Reads laid_ as it stands, so layout() must have run first with the same font and scale; nothing
// here makes the layout again.
const std::vector<const AtlasGlyph*>& Text::glyphs(const FontFace& font, GlyphAtlas& atlas,
                                                   float pixelsPerUnit) const {
    if (glyphsAtlas_ != &atlas || glyphsLayout_ != layouts_ || glyphsScale_ != pixelsPerUnit ||
        glyphsGeneration_ != atlas.generation()) {
        glyphs_.clear();
        for (const ShapedGlyph& g : laid_.glyphs) {
            const StyledChar& c = laid_.characters[g.cluster];
            // A character without a size of its own from the rich text takes the label's.
            const int size = c.style.size > 0 ? c.style.size : fontSize;
            // Spaces and line breaks get a null entry rather than none, so index i here matches
            // index i in laid_.glyphs. Callers must check for null.
            glyphs_.push_back(c.codePoint == U' ' || c.codePoint == U'\n'
                                  ? nullptr
                                  : atlas.glyph(font, g.face, g.glyph,
                                                glyphPixelSize(size, pixelsPerUnit), c.style.bold,
                                                c.style.italic));
        }
        glyphsAtlas_ = &atlas;
        glyphsLayout_ = layouts_;
        glyphsScale_ = pixelsPerUnit;
        glyphsGeneration_ = atlas.generation();
    }
    return glyphs_;
}

// Keeps its own record of what it measured and leaves laid_ and layouts_ alone, so asking for the
// width never makes the laid-out text or its glyphs stale.
float Text::preferredWidth(const FontFace& font, float pixelsPerUnit) const {
    if (measuredFont_ != &font || measuredScale_ != pixelsPerUnit || measuredSize_ != fontSize ||
        measuredRich_ != richText || measuredText_ != text) {
        // A scratch result shared by the labels of a thread; only its width is kept, so its
        // contents mean nothing after the call.
        thread_local TextLayoutResult unwrapped;
        if (pixelsPerUnit == 1) {
            layoutTextInto(unwrapped, text, font, fontSize, 0, richText);
        } else {
            layoutTextInto(unwrapped, text, ScaledFontFace(font, pixelsPerUnit), fontSize, 0,
                           richText);
        }
        measuredWidth_ = unwrapped.width;
        measuredFont_ = &font;
        measuredScale_ = pixelsPerUnit;
        measuredSize_ = fontSize;
        measuredRich_ = richText;
        measuredText_ = text;
    }
    return measuredWidth_;
}

// Asking uses up the answer: a second call with nothing changed returns false, so a second caller
// would miss the change. sized_ makes the first call true even for a label whose fields match the
// defaults.
bool Text::takeSizeChange() const {
    if (sized_ && sizedSize_ == fontSize && sizedRich_ == richText && sizedWrap_ == wrap &&
        sizedText_ == text) {
        return false;
    }
    sized_ = true;
    sizedSize_ = fontSize;
    sizedRich_ = richText;
    sizedWrap_ = wrap;
    sizedText_ = text;
    return true;
}

}  // namespace engine
