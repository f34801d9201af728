// Text layout: rich text (the tags b, i, color and size) split into styled runs, words
// wrapped into lines within a width, the measured size, and the visible character count,
// which counts characters and never tags. Glyph sizes come from a font seam that the host
// fills (the engine includes no font library).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"

namespace engine {

struct GlyphMetrics {
    float advance = 0;  // pixels to the next glyph
};

// A glyph's coverage, one byte a pixel, placed by its offset from the pen on the baseline
// (y up).
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    float offsetX = 0;
    float offsetY = 0;  // from the baseline to the bitmap's top
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    virtual ~FontFace() = default;
    virtual GlyphMetrics glyph(char32_t codePoint, int size, bool bold, bool italic) const = 0;
    // Distance between baselines.
    virtual float lineHeight(int size) const = 0;
    // Distance from a line's top to its baseline.
    virtual float ascent(int size) const = 0;
    virtual GlyphBitmap rasterize(char32_t codePoint, int size, bool bold, bool italic) const = 0;
};

// The pixel size a glyph of a design size is made at, for an output of `pixelsPerUnit`
// pixels per canvas unit.
int glyphPixelSize(int size, float pixelsPerUnit);

// A font measured at the output's pixel size and reported in canvas units: text laid out
// with it wraps and spaces as its glyphs will be drawn on that output, whole pixel advances
// and all. Its rasterised glyphs stay in pixels.
class ScaledFontFace final : public FontFace {
public:
    ScaledFontFace(const FontFace& base, float pixelsPerUnit)
        : base_(base), pixelsPerUnit_(pixelsPerUnit) {}
    GlyphMetrics glyph(char32_t codePoint, int size, bool bold, bool italic) const override;
    float lineHeight(int size) const override;
    float ascent(int size) const override;
    GlyphBitmap rasterize(char32_t codePoint, int size, bool bold, bool italic) const override;

private:
    float unitsPerPixel(int size) const;

    const FontFace& base_;
    float pixelsPerUnit_;
};

struct TextStyle {
    bool bold = false;
    bool italic = false;
    std::optional<Color32> color;  // none: the label's own colour
    int size = 0;                  // 0: the label's own size
};

struct StyledChar {
    char32_t codePoint;
    TextStyle style;
};

// The visible characters of a rich text with their styles; tags that do not parse stay as
// text, as the labels show them.
std::vector<StyledChar> parseRichText(std::string_view text, bool richText = true);
// The number of visible characters (UTF-8 code points outside tags).
std::size_t visibleCharacterCount(std::string_view text, bool richText = true);

struct LaidOutLine {
    std::size_t first = 0;  // index into the characters
    std::size_t count = 0;
    float width = 0;
    float height = 0;
};

struct TextLayoutResult {
    std::vector<StyledChar> characters;
    std::vector<float> advances;  // of each character, as measured for the layout
    std::vector<LaidOutLine> lines;
    float width = 0;   // the widest line
    float height = 0;  // all lines
};

// Lays the text out with words wrapped at `maxWidth` (no wrapping when it is 0 or less);
// only the first `visibleCount` characters are kept when it is not negative.
TextLayoutResult layoutText(std::string_view text, const FontFace& font, int fontSize,
                            float maxWidth, bool richText = true, long visibleCount = -1);
// The same into a result whose storage is reused, so laying a label out again allocates
// nothing once its storage has grown to the text.
void layoutTextInto(TextLayoutResult& result, std::string_view text, const FontFace& font,
                    int fontSize, float maxWidth, bool richText = true, long visibleCount = -1);

}  // namespace engine
