// Building the frame's quads.
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/DrawTheme.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// The product of two channels scaled back to 0..255 and rounded to nearest, because 127 is added
// before the division. 255 times b gives exactly b, and 200 times 100 is 20000, plus 127 is 20127,
// which gives 78.
std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

// No rectangle in `a` means nothing clips yet, so `b` becomes the clip. Rectangles that don't meet
// give a size of zero, not an absent value, which would lift the clipping: spans 0..100 and
// 150..200 give x0 = 150, x1 = 100 and a width of 0.
std::optional<Rect> intersect(const std::optional<Rect>& a, const Rect& b) {
    if (!a) {
        return b;
    }
    const float x0 = std::max(a->x, b.x);
    const float y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->x + a->width, b.x + b.width);
    const float y1 = std::min(a->y + a->height, b.y + b.height);
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Where the walk puts its quads: the list's own vectors, written over in place. The quads of
// the last frame are kept and each is overwritten by this frame's quad at its place, a
// picture pointer only when it differs: a steady frame then copies no picture handle (each
// copy an atomic count going up, and one going down when the last frame's list was
// cleared), which over a screen of glyphs was a fifth of the build.
struct TextTools;
struct Sink {
    DrawList& list;
    const TextTools& tools;  // what the walk draws texts with
    std::vector<DrawQuad>* into = &list.quads;
    std::size_t usedQuads = 0;
    std::size_t usedOverlay = 0;

    void push(const DrawQuad& quad, const std::shared_ptr<const Picture>& picture) {
        std::vector<DrawQuad>& out = *into;
        std::size_t& used = into == &list.quads ? usedQuads : usedOverlay;
        if (used < out.size()) {
            DrawQuad& q = out[used];
            q.corners = quad.corners;
            q.color = quad.color;
            if (q.picture != picture) {
                q.picture = picture;
            }
            q.uv = quad.uv;
            q.clip = quad.clip;
            q.coverage = quad.coverage;
        } else {
            out.push_back(quad);
            out.back().picture = picture;
        }
        ++used;
    }
    // The quads past this frame's go (with their picture handles).
    void finish() {
        list.quads.resize(usedQuads);
        list.overlay.resize(usedOverlay);
    }
};

// A quad goes into the list unless it lies wholly off the canvas (an overlay's window) or its
// scroll view's clip hides all of it: a long list draws only what shows, and a bar waiting
// off the edge of the screen costs nothing (nor do its animations mark the screen as changed).
// `quad` comes without its picture, which is handed on by reference.
void pushClipped(Sink& sink, const DrawQuad& quad,
                 const std::shared_ptr<const Picture>& picture = nullptr) {
    float x0 = quad.corners[0].x, x1 = x0, y0 = quad.corners[0].y, y1 = y0;
    for (const Vec2& c : quad.corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    const Rect& area = sink.list.visibleArea;
    if (x1 <= area.x || y1 <= area.y || x0 >= area.x + area.width || y0 >= area.y + area.height) {
        return;
    }
    if (quad.clip) {
        const Rect& clip = *quad.clip;
        if (x1 <= clip.x || x0 >= clip.x + clip.width || y1 <= clip.y ||
            y0 >= clip.y + clip.height) {
            return;
        }
    }
    sink.push(quad, picture);
}

struct TextTools {
    const FontFace* font;
    GlyphAtlas* atlas;
    float pixelsPerUnit;
    std::shared_ptr<const Picture> atlasPicture;  // the atlas's, taken once a build
    const DrawTheme* theme;                       // none: the scenes' own colours
};

// One pass of a text's glyphs, moved by `offset` and, for its outline, all in one colour.
void addTextPass(const Text& text, const RectFrame& frame, float alpha,
                 const std::optional<Rect>& clip, const TextTools& tools, Vec2 offset,
                 std::optional<Color32> outlineColor, Sink& list) {
    const Rect area = frame.rect();
    const TextLayoutResult& laid = text.layout(*tools.font, area.width, tools.pixelsPerUnit);
    const std::vector<const AtlasGlyph*>& glyphs =
        text.glyphs(*tools.font, *tools.atlas, tools.pixelsPerUnit);
    const AnchorFractions anchor = anchorFractions(text.alignment);
    const float horizontal = anchor.x;  // 0 left, 0.5 centre, 1 right
    const float vertical = anchor.y;    // 0 top, 0.5 middle, 1 bottom
    const Affine2D& toWorld = frame.toWorld;
    float top = area.y + area.height - (area.height - laid.height) * vertical;
    const float ascent = ScaledFontFace(*tools.font, tools.pixelsPerUnit).ascent(text.fontSize);
    // Canvas units per pixel of a glyph rasterised at the output's pixel size, for the last
    // size asked (a text is mostly of one size).
    int scaledSize = -1;
    float k = 1;
    for (const LaidOutLine& line : laid.lines) {
        float pen = area.x + (area.width - line.width) * horizontal;
        const float baseline = top - ascent;
        for (std::size_t p = line.firstPiece; p < line.firstPiece + line.pieceCount; ++p) {
            const GlyphPiece& piece = laid.pieces[p];
            for (std::size_t gi = piece.first; gi < piece.first + piece.count; ++gi) {
                const ShapedGlyph& shaped = laid.glyphs[gi];
                const StyledChar& c = laid.characters[shaped.cluster];
                if (const AtlasGlyph* g = glyphs[gi]; g != nullptr && g->width > 0) {
                    if (const int size = c.style.size > 0 ? c.style.size : text.fontSize;
                        size != scaledSize) {
                        scaledSize = size;
                        k = static_cast<float>(size) /
                            static_cast<float>(glyphPixelSize(size, tools.pixelsPerUnit));
                    }
                    const float x0 = pen + shaped.offsetX + g->offsetX * k + offset.x;
                    const float y1 = baseline + shaped.offsetY + g->offsetY * k + offset.y;
                    const float x1 = x0 + static_cast<float>(g->width) * k;
                    const float y0 = y1 - static_cast<float>(g->height) * k;
                    Color32 color =
                        outlineColor ? *outlineColor : c.style.color.value_or(text.color);
                    if (tools.theme != nullptr) {
                        color = tools.theme->text(color);
                    }
                    if (g->color && !outlineColor) {
                        // An emoji keeps its own colours; only the text's opacity applies.
                        color = Color32{255, 255, 255, color.a};
                    }
                    color.a = static_cast<std::uint8_t>(static_cast<float>(color.a) * alpha + 0.5f);
                    if (text.maxVisibleCharacters >= 0 &&
                        static_cast<long>(shaped.cluster) >= text.maxVisibleCharacters) {
                        color.a = 0;  // not shown yet: its place is kept
                    }
                    pushClipped(list,
                                {{toWorld.apply({x0, y0}), toWorld.apply({x0, y1}),
                                  toWorld.apply({x1, y1}), toWorld.apply({x1, y0})},
                                 color,
                                 nullptr,
                                 g->uv,
                                 clip,
                                 !g->color},
                                tools.atlasPicture);
                }
                pen += shaped.advance;  // as the layout measured it
            }
        }
        top -= line.height;
    }
}

// Whether any of a text's glyphs could show: the lines' extent, with a line's height to
// spare on every side for the glyphs that reach past their advances and for the outline,
// against the visible area and the clip. A text scrolled out of its view (a bubble far up a
// conversation) then costs no glyph at all.
bool textMayShow(const Text& text, const RectFrame& frame, const std::optional<Rect>& clip,
                 const TextTools& tools, const Sink& list) {
    const Rect area = frame.rect();
    const TextLayoutResult& laid = text.layout(*tools.font, area.width, tools.pixelsPerUnit);
    const AnchorFractions anchor = anchorFractions(text.alignment);
    float lineHeight = static_cast<float>(text.fontSize);
    for (const LaidOutLine& line : laid.lines) {
        lineHeight = std::max(lineHeight, line.height);
    }
    const float spare =
        2 * lineHeight +
        (text.outline ? std::abs(text.outlineDistance.x) + std::abs(text.outlineDistance.y) : 0.0f);
    const float left = area.x + std::min(0.0f, (area.width - laid.width) * anchor.x);
    const float right = left + std::max(area.width, laid.width);
    const float top = area.y + area.height - (area.height - laid.height) * anchor.y;
    const RectFrame extent{
        frame.toWorld.then({1, 0, 0, 1, left - spare, top - laid.height - spare}),
        {right - left + 2 * spare, laid.height + 2 * spare},
        {0, 0}};
    const Rect shown = extent.worldRect();
    const auto misses = [&](const Rect& r) {
        return shown.x + shown.width <= r.x || shown.y + shown.height <= r.y ||
               shown.x >= r.x + r.width || shown.y >= r.y + r.height;
    };
    return !misses(list.list.visibleArea) && !(clip && misses(*clip));
}

void addText(const Text& text, const RectFrame& frame, float alpha, const std::optional<Rect>& clip,
             const TextTools& tools, Sink& list) {
    if (!textMayShow(text, frame, clip, tools, list)) {
        return;
    }
    if (text.outline) {
        // Four copies in the outline colour, to the sides of the text, under it.
        const Vec2 d = text.outlineDistance;
        for (Vec2 offset : {Vec2{d.x, d.y}, Vec2{d.x, -d.y}, Vec2{-d.x, d.y}, Vec2{-d.x, -d.y}}) {
            addTextPass(text, frame, alpha, clip, tools, offset, text.outlineColor, list);
        }
    }
    addTextPass(text, frame, alpha, clip, tools, {0, 0}, std::nullopt, list);
}

void addPicture(const RectFrame& frame, Color32 color, float alpha,
                const std::shared_ptr<const Picture>& picture, const Rect& uv, bool preserveAspect,
                const std::optional<Rect>& clip, Sink& list) {
    color.a = static_cast<std::uint8_t>(static_cast<float>(color.a) * alpha + 0.5f);
    if (color.a == 0) {
        return;
    }
    if (!preserveAspect || !picture) {
        pushClipped(list, {frame.worldCorners(), color, nullptr, uv, clip}, picture);
        return;
    }
    const Rect r = fitPreservingAspect(frame.rect(), picture->width, picture->height);
    const Affine2D& toWorld = frame.toWorld;
    pushClipped(
        list,
        {{toWorld.apply({r.x, r.y}), toWorld.apply({r.x, r.y + r.height}),
          toWorld.apply({r.x + r.width, r.y + r.height}), toWorld.apply({r.x + r.width, r.y})},
         color,
         nullptr,
         uv,
         clip},
        picture);
}

// A picture in nine parts: the corners keep their size, the edges stretch along, the middle
// both ways.
void addSliced(const RectFrame& frame, Color32 color, float alpha, const Image& image,
               const std::optional<Rect>& clip, Sink& list) {
    color.a = static_cast<std::uint8_t>(static_cast<float>(color.a) * alpha + 0.5f);
    if (color.a == 0) {
        return;
    }
    const Picture& picture = *image.picture;
    const Rect r = frame.rect();
    const float border =
        std::min({image.sliceBorder * image.sliceScale, r.width / 2, r.height / 2});
    const float u = std::min(0.5f, image.sliceBorder / static_cast<float>(picture.width));
    const float v = std::min(0.5f, image.sliceBorder / static_cast<float>(picture.height));
    const float xs[4] = {r.x, r.x + border, r.x + r.width - border, r.x + r.width};
    const float ys[4] = {r.y, r.y + border, r.y + r.height - border, r.y + r.height};
    const float us[4] = {0, u, 1 - u, 1};
    const float vs[4] = {1, 1 - v, v, 0};  // v grows downwards, y upwards
    const Affine2D& toWorld = frame.toWorld;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const float x0 = xs[col], x1 = xs[col + 1], y0 = ys[row], y1 = ys[row + 1];
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            pushClipped(list,
                        {{toWorld.apply({x0, y0}), toWorld.apply({x0, y1}), toWorld.apply({x1, y1}),
                          toWorld.apply({x1, y0})},
                         color,
                         nullptr,
                         Rect{us[col], vs[row + 1], us[col + 1] - us[col], vs[row] - vs[row + 1]},
                         clip},
                        image.picture);
        }
    }
}

// The parts of an object that drawing looks at, found in one pass over its components
// (by their class keys, without a cast per kind); the screen filters among them are noted
// on the way.
static_assert(std::is_final_v<RectTransform> && std::is_final_v<CanvasGroup> &&
              std::is_final_v<Image> && std::is_final_v<RawImage> && std::is_final_v<Text> &&
              std::is_final_v<ScrollRect> && std::is_final_v<ZoomView>);
struct DrawnParts {
    const RectTransform* rect = nullptr;
    const CanvasGroup* group = nullptr;
    const Image* image = nullptr;
    const RawImage* raw = nullptr;
    const Text* text = nullptr;
    const ScrollRect* scroll = nullptr;
    const ZoomView* zoom = nullptr;
};

// The first component of the kind whose key is `key`, kept in `out`. Every kind drawing
// looks at is a final class, told by its key alone: one key asked of each component, not one
// a kind.
template <typename T>
bool take(ComponentTypeKey key, const Component& c, const T*& out) {
    if (key != componentTypeKey<T>()) {
        return false;
    }
    if (out == nullptr) {
        out = static_cast<const T*>(&c);
    }
    return true;
}

DrawnParts partsOf(const GameObject& object, ScreenFilterSettings& filters) {
    DrawnParts parts;
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        const Component& c = object.component(i);
        const ComponentTypeKey key = c.typeKey();
        if (!take(key, c, parts.rect) && !take(key, c, parts.group) && !take(key, c, parts.image) &&
            !take(key, c, parts.raw) && !take(key, c, parts.text) && !take(key, c, parts.scroll) &&
            !take(key, c, parts.zoom)) {
            noteScreenFilter(c, filters);
        }
    }
    return parts;
}

// `parent`: the frame of the object's parent, none when that has no rectangle (or for a
// root, whose rectangle sits in the canvas).
void addObject(const GameObject& object, const RectFrame* parent, float alpha,
               std::optional<Rect> clip, const TextTools& tools, Sink& list) {
    if (!object.activeInHierarchy()) {
        return;
    }
    const DrawnParts parts = partsOf(object, list.list.filters);
    if (parts.group != nullptr && parts.group->enabled()) {
        alpha *= parts.group->alpha;
    }
    if (alpha <= 0) {
        // Nothing below a transparent group shows, but the filters there still count.
        for (std::size_t i = 0; i < object.childCount(); ++i) {
            noteScreenFilters(object.child(i), list.list.filters);
        }
        return;
    }
    const RectTransform* rect = parts.rect;
    RectFrame frame;
    if (rect != nullptr) {
        frame = rect->frameIn(parent);
    }
    if (const Image* image = parts.image; rect != nullptr && image != nullptr && image->enabled()) {
        const Color32 own = tools.theme != nullptr ? tools.theme->fill(image->color) : image->color;
        const Color32 color{multiply(own.r, image->tint.r), multiply(own.g, image->tint.g),
                            multiply(own.b, image->tint.b), multiply(own.a, image->tint.a)};
        if (image->sliceBorder > 0 && image->picture && image->picture->width > 0 &&
            image->picture->height > 0) {
            addSliced(frame, color, alpha, *image, clip, list);
        } else {
            addPicture(frame, color, alpha, image->picture, Rect{0, 0, 1, 1}, image->preserveAspect,
                       clip, list);
        }
    }
    if (const RawImage* raw = parts.raw; rect != nullptr && raw != nullptr && raw->enabled()) {
        addPicture(frame, tools.theme != nullptr ? tools.theme->fill(raw->color) : raw->color,
                   alpha, raw->texture, raw->uvRect, false, clip, list);
    }
    if (const Text* text = parts.text; text != nullptr && text->enabled() && rect != nullptr &&
                                       tools.font != nullptr && tools.atlas != nullptr) {
        addText(*text, frame, alpha, clip, tools, list);
    }
    const ScrollRect* scroll = parts.scroll;
    const ZoomView* zoom = parts.zoom;
    if (rect != nullptr && ((scroll != nullptr && scroll->enabled() && scroll->clipsContent) ||
                            (zoom != nullptr && zoom->enabled() && zoom->clipsContent))) {
        clip = intersect(clip, frame.worldRect());
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        addObject(object.child(i), rect != nullptr ? &frame : nullptr, alpha, clip, tools, list);
    }
}

// The focus look: an accent outline 6 units wide, 4 units outside the control, over
// everything else.
void addFocusOutline(Rect r, Sink& list) {
    constexpr float gap = 4;
    constexpr float width = 6;
    constexpr Color32 accent{0x4E, 0xA1, 0xFF, 0xFF};
    const float x0 = r.x - gap - width;
    const float y0 = r.y - gap - width;
    const float x1 = r.x + r.width + gap + width;
    const float y1 = r.y + r.height + gap + width;
    const auto band = [&](float left, float bottom, float right, float top) {
        list.push({{Vec2{left, bottom}, Vec2{left, top}, Vec2{right, top}, Vec2{right, bottom}},
                   accent,
                   nullptr,
                   Rect{0, 0, 1, 1},
                   std::nullopt},
                  nullptr);
    };
    band(x0, y0, x1, y0 + width);                  // bottom
    band(x0, y1 - width, x1, y1);                  // top
    band(x0, y0 + width, x0 + width, y1 - width);  // left
    band(x1 - width, y0 + width, x1, y1 - width);  // right
}

}  // namespace

void buildDrawList(FrameLoop& loop, DrawList& list, const FontFace* font, GlyphAtlas* atlas,
                   float pixelsPerUnit) {
    list.filters = {};  // the walk below notes the screen filters as it goes
    if (atlas != nullptr) {
        atlas->startOverIfFull();
    }
    const TextTools tools{font, atlas, pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f,
                          atlas != nullptr ? atlas->picture() : nullptr, drawTheme()};
    Sink sink{list, tools};
    // One reference captured, so the callback fits in the function's own storage and the
    // frame allocates nothing.
    forEachRootInDrawingOrder(loop, [&sink](GameObject& root) {
        Sink& out = sink;
        DrawList& drawn = out.list;
        const bool overlay = isOverlayRoot(root);
        const Vec2 canvas = RectTransform::canvasSize();
        drawn.visibleArea = Rect{0, 0, canvas.x, canvas.y};
        if (const auto* rect = root.getComponent<RectTransform>(); overlay && rect != nullptr) {
            drawn.visibleArea = rect->worldRect();
        }
        // An overlay's quads are drawn over the window, not into the phone's screen.
        out.into = overlay ? &drawn.overlay : &drawn.quads;
        addObject(root, nullptr, 1.0f, std::nullopt, out.tools, out);
    });
    sink.into = &list.quads;
    if (const InputSystem* input = InputSystem::of(loop)) {
        if (const std::optional<Rect> focus = input->focusRect()) {
            addFocusOutline(*focus, sink);
        }
    }
    sink.finish();
}

}  // namespace engine
