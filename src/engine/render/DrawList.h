// DrawList: a frame of the screen as textured quads in drawing order, each with its four
// canvas corners, a texture (or none for a flat colour), a colour with the alpha of its
// canvas groups, and the clip rectangle of the scroll views around it. Hosts draw it; the
// null host records it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Picture.h"
#include "engine/render/ScreenFilters.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class FrameLoop;
class GameObject;

struct DrawQuad {
    std::array<Vec2, 4> corners;  // bottom left, top left, top right, bottom right
    Color32 color;
    std::shared_ptr<const Picture> picture;  // none: a flat colour
    Rect uv{0, 0, 1, 1};                     // the part of the picture, v growing downwards
    std::optional<Rect> clip;                // on the canvas
    // The picture is white wherever this quad shows it (a text's glyph): its alpha says how
    // much of the colour covers each pixel.
    bool coverage = false;
    friend bool operator==(const DrawQuad&, const DrawQuad&) = default;
};

// The version of the quad's picture (0 without one): equal quads whose pictures changed
// their pixels differ in it.
inline std::uint64_t pictureVersion(const DrawQuad& quad) {
    return quad.picture ? quad.picture->version : 0;
}

struct DrawList {
    std::vector<DrawQuad> quads;
    // What overlay canvases draw over the whole window, after the phone's screen and its
    // filters, in the same canvas units.
    std::vector<DrawQuad> overlay;
    // The full-screen passes over the finished phone screen.
    ScreenFilterSettings filters;
    // While the list is built: where quads can show (the canvas, or an overlay's window);
    // quads wholly outside it are left out.
    Rect visibleArea{};
    void clear() {
        quads.clear();
        overlay.clear();
        filters = {};
    }
};

class FontFace;
class GlyphAtlas;

// The quads of every active image and text below the scenes' roots, in drawing order.
// Texts need a font and an atlas; without them they draw nothing. Glyphs are rasterised
// at `pixelsPerUnit` output pixels per canvas unit, so text is sharp at the window's size.
// The list is written over in place, its storage and picture handles kept, so a steady frame
// does not allocate.
void buildDrawList(FrameLoop& loop, DrawList& list, const FontFace* font = nullptr,
                   GlyphAtlas* atlas = nullptr, float pixelsPerUnit = 1);

}  // namespace engine
