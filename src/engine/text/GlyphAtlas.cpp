// Packing glyphs.
#include "engine/text/GlyphAtlas.h"

#include <algorithm>

namespace engine {

// Packs rasterized glyphs into one square RGBA picture, row by row, and remembers each place so
// that a repeated request is only a lookup. When a glyph finds no room, glyph() returns null and
// sets full_, which stays set until startOverIfFull() empties the atlas and raises generation_.
// That call ends the life of every AtlasGlyph pointer and texture position handed out before it.
GlyphAtlas::GlyphAtlas(int side) : picture_(std::make_shared<Picture>()) {
    picture_->width = side;
    picture_->height = side;
}

// Clearing is kept out of glyph(), so positions already handed out stay good until the caller
// picks a moment to drop them.
void GlyphAtlas::startOverIfFull() {
    if (!full_) {
        return;
    }
    full_ = false;
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    std::fill(picture_->rgba.begin(), picture_->rgba.end(), std::uint8_t{0});
    ++picture_->version;
    ++generation_;
}

const AtlasGlyph* GlyphAtlas::glyph(const FontFace& font, std::uint16_t face, std::uint32_t glyph,
                                    int size, bool bold, bool italic) {
    const Key key{face, glyph, size, bold, italic};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        return &it->second;
    }
    const GlyphBitmap bitmap = font.rasterizeGlyph(face, glyph, size, bold, italic);
    const int side = picture_->width;
    // The pixels are made with the first glyph: a run that draws no text (the story tool,
    // a headless check) never clears the atlas's megabytes.
    if (picture_->rgba.empty()) {
        picture_->rgba.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4,
                              0);
    }
    const int padded = bitmap.width + 1;  // a pixel between glyphs keeps filtering clean
    // With a side of 256, shelfX_ at 250 and a glyph 8 wide, 250 + 9 exceeds 256, so a new row
    // starts one pixel below the tallest glyph of this one.
    if (shelfX_ + padded > side) {
        shelfX_ = 0;
        shelfY_ += shelfHeight_ + 1;
        shelfHeight_ = 0;
    }
    // Tests the bare width, so a glyph exactly as wide as the atlas still fits. A failure is not
    // stored, and the next request tries again.
    if (bitmap.width > side || shelfY_ + bitmap.height > side) {
        full_ = true;
        return nullptr;
    }
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const std::size_t at =
                (static_cast<std::size_t>(shelfY_ + y) * static_cast<std::size_t>(side) +
                 static_cast<std::size_t>(shelfX_ + x)) *
                4;
            const std::size_t from =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
                static_cast<std::size_t>(x);
            if (bitmap.color) {
                std::copy_n(bitmap.rgba.begin() + static_cast<std::ptrdiff_t>(from * 4), 4,
                            picture_->rgba.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                // White, so the text's colour tints it.
                picture_->rgba[at] = 255;
                picture_->rgba[at + 1] = 255;
                picture_->rgba[at + 2] = 255;
                picture_->rgba[at + 3] = bitmap.coverage[from];
            }
        }
    }
    const float s = static_cast<float>(side);
    AtlasGlyph packed{{static_cast<float>(shelfX_) / s, static_cast<float>(shelfY_) / s,
                       static_cast<float>(bitmap.width) / s, static_cast<float>(bitmap.height) / s},
                      bitmap.width,
                      bitmap.height,
                      bitmap.offsetX,
                      bitmap.offsetY,
                      bitmap.color};
    // Must precede the advance of shelfX_, which still marks this glyph's left edge.
    picture_->noteChange(shelfX_, shelfY_, bitmap.width, bitmap.height);
    shelfX_ += padded;
    shelfHeight_ = std::max(shelfHeight_, bitmap.height);
    return &glyphs_.emplace(key, packed).first->second;
}

}  // namespace engine
