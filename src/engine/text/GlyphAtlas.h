// GlyphAtlas: every glyph the screen has drawn, rasterised once per font, pixel size and
// style into one picture, packed in shelves. Text quads take their texture coordinates from
// it. When it is full (the window was resized many times, say) it starts over at the next
// frame; its generation tells those who kept glyphs that they must ask again. Its pixels
// exist from the first glyph on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "engine/core/Geometry.h"
#include "engine/core/Picture.h"
#include "engine/text/TextLayout.h"

namespace engine {

struct AtlasGlyph {
    Rect uv;  // texture coordinates, v growing downwards
    int width = 0;
    int height = 0;
    float offsetX = 0;
    float offsetY = 0;
    bool color = false;  // its own colours (an emoji): drawn untinted
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(int side = 1024);

    // The glyph of a shaped run, rasterised and packed the first time it is asked for;
    // none when the atlas is full.
    const AtlasGlyph* glyph(const FontFace& font, std::uint16_t face, std::uint32_t glyph, int size,
                            bool bold, bool italic);
    const std::shared_ptr<Picture>& picture() const { return picture_; }
    std::size_t glyphCount() const { return glyphs_.size(); }
    // Grows each time the atlas starts over.
    int generation() const { return generation_; }
    // Empties a full atlas; called before a frame is built, never while one is.
    void startOverIfFull();

private:
    using Key = std::tuple<std::uint16_t, std::uint32_t, int, bool, bool>;

    std::shared_ptr<Picture> picture_;
    std::map<Key, AtlasGlyph> glyphs_;
    int shelfX_ = 0;
    int shelfY_ = 0;
    int shelfHeight_ = 0;
    int generation_ = 0;
    bool full_ = false;
};

}  // namespace engine
