// Text layout: rich text (the tags b, i, color and size) split into styled runs, each
// paragraph's bidirectional levels (right-to-left scripts inside left-to-right text and the
// other way round), runs of one style, level and script shaped by the font, words wrapped
// into lines within a width, each line's runs put in the order they stand, the measured
// size, and the visible character count, which counts characters and never tags.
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
// (y up); a colour glyph (an emoji) brings its own pixels instead, RGBA with straight alpha.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    float offsetX = 0;
    float offsetY = 0;  // from the baseline to the bitmap's top
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint8_t> rgba;  // colour glyphs only
    bool color = false;
};

// One glyph of a shaped run: which glyph of which of the font's faces, the character its
// cluster starts at, and where it stands from the pen (x right, y up).
struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::uint16_t face = 0;
    std::uint32_t cluster = 0;  // index of the cluster's first character in the run
    float advance = 0;
    float offsetX = 0;
    float offsetY = 0;
};

// A run of characters of one style, one direction and one script, to be shaped.
struct ShapeRequest {
    std::u32string_view text;
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool rightToLeft = false;
    std::uint32_t script = 0;  // an ISO 15924 tag, 0 when unknown
};

class FontFace {
public:
    // The face a font without shaping of its own gives its glyphs: glyphs are code points.
    static constexpr std::uint16_t codePointFace = 0xFFFF;

    virtual ~FontFace() = default;
    virtual GlyphMetrics glyph(char32_t codePoint, int size, bool bold, bool italic) const = 0;
    // Distance between baselines.
    virtual float lineHeight(int size) const = 0;
    // Distance from a line's top to its baseline.
    virtual float ascent(int size) const = 0;
    virtual GlyphBitmap rasterize(char32_t codePoint, int size, bool bold, bool italic) const = 0;
    // The run's glyphs in visual order (left to right whatever the direction), appended to
    // `out`. Without shaping of its own a font gives one glyph a character, its code point.
    virtual void shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const;
    // A glyph that shape() gave.
    virtual GlyphBitmap rasterizeGlyph(std::uint16_t face, std::uint32_t glyph, int size, bool bold,
                                       bool italic) const;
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
    void shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const override;
    GlyphBitmap rasterizeGlyph(std::uint16_t face, std::uint32_t glyph, int size, bool bold,
                               bool italic) const override;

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
    // The line's glyphs in the order they stand, left to right: pieces of shaped runs.
    std::size_t firstPiece = 0;
    std::size_t pieceCount = 0;
};

// Glyphs [first, first + count) of the result's glyphs, drawn left to right.
struct GlyphPiece {
    std::size_t first = 0;
    std::size_t count = 0;
};

struct TextLayoutResult {
    std::vector<StyledChar> characters;
    std::vector<float> advances;  // of each character, as measured for the layout
    // The shaped glyphs, each run's in visual order; a glyph's cluster indexes characters.
    std::vector<ShapedGlyph> glyphs;
    std::vector<GlyphPiece> pieces;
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
