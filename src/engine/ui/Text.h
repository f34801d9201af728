// Text: a text label of the screen: its UTF-8 text with optional rich-text tags, font
// size, colour, alignment in its rectangle, wrapping, and how many characters show. Its
// layout is kept until the text, size, width or visible count change.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextAnchor.h"

namespace engine {

struct AtlasGlyph;
class GlyphAtlas;

class Text final : public Cloneable<Text> {
public:
    std::string text;
    int fontSize = 14;
    // The size the screen gave the text, kept the first time a player's text size is
    // applied (0 until then), so that sizes follow the setting from it, never from each other.
    int sceneFontSize = 0;
    Color32 color{0, 0, 0, 255};
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = true;
    // All when negative. The text is laid out whole either way and the hidden characters
    // draw transparent in their places: a text typed out keeps its lines where they will
    // be, and the frame changes only where a character appears.
    long maxVisibleCharacters = -1;
    bool raycastTarget = true;
    // An outline: the text drawn four times in this colour, moved by the distance to
    // either side, under the text itself.
    bool outline = false;
    Color32 outlineColor{0, 0, 0, 128};
    Vec2 outlineDistance{1, -1};

    // The layout for a width (of the whole text, whatever shows), made again only when
    // something it depends on changed. With
    // `pixelsPerUnit`, the font is measured at the output's pixel size (ScaledFontFace).
    const TextLayoutResult& layout(const FontFace& font, float width,
                                   float pixelsPerUnit = 1) const;
    int layoutCount() const { return layouts_; }
    // The width of the text unwrapped, measured again only when the text changes.
    float preferredWidth(const FontFace& font, float pixelsPerUnit = 1) const;
    // Whether what decides the text's size changed since the last call (true the first
    // time): the layout pass asks, to size what holds the text again.
    bool takeSizeChange() const;
    // The atlas glyphs of the laid-out glyphs (none for spaces), rasterised at the
    // output's pixels per canvas unit and looked up once per layout, scale and atlas
    // generation; the atlas keeps its glyphs where they are until it starts over.
    const std::vector<const AtlasGlyph*>& glyphs(const FontFace& font, GlyphAtlas& atlas,
                                                 float pixelsPerUnit = 1) const;

private:
    mutable std::string laidText_;
    mutable int laidSize_ = -1;
    mutable float laidWidth_ = -1;
    mutable bool laidWrap_ = false;
    mutable const FontFace* laidFont_ = nullptr;
    mutable float laidScale_ = 0;
    mutable TextLayoutResult laid_;
    mutable int layouts_ = 0;
    mutable std::vector<const AtlasGlyph*> glyphs_;
    mutable const GlyphAtlas* glyphsAtlas_ = nullptr;
    mutable int glyphsLayout_ = -1;
    mutable float glyphsScale_ = 0;
    mutable int glyphsGeneration_ = -1;
    // The unwrapped width and what it was measured for.
    mutable float measuredWidth_ = 0;
    mutable std::string measuredText_;
    mutable int measuredSize_ = -1;
    mutable bool measuredRich_ = false;
    mutable const FontFace* measuredFont_ = nullptr;
    mutable float measuredScale_ = 0;
    // What the layout pass last saw.
    mutable std::string sizedText_;
    mutable int sizedSize_ = -1;
    mutable bool sizedRich_ = false;
    mutable bool sizedWrap_ = false;
    mutable bool sized_ = false;
};

}  // namespace engine
