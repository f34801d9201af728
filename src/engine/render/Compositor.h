// The phone's screen drawn in memory: the draw list's quads composited into an RGBA pixel
// buffer with pixman (SIMD fills, picture and glyph compositing, bilinear scaling), every
// quad culled against its clip and the region being drawn again; then the screen filters on
// the same buffer. `ScreenCompositor` keeps the screen image between frames and draws again
// only where quads changed, so a host uploads only that part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/render/DrawList.h"

union pixman_image;
using pixman_image_t = union pixman_image;
struct pixman_glyph_cache_t;

namespace engine {

// Whole pixels, y growing downwards.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    PixelRect intersect(const PixelRect& other) const {
        const int x0 = std::max(x, other.x);
        const int y0 = std::max(y, other.y);
        const int x1 = std::min(x + width, other.x + other.width);
        const int y1 = std::min(y + height, other.y + other.height);
        return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    PixelRect unite(const PixelRect& other) const;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Opaque RGBA pixels (bytes red, green, blue, alpha), rows top to bottom without padding.
struct PixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    int pitch() const { return width * 4; }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
    const std::uint8_t* bytes() const {
        return reinterpret_cast<const std::uint8_t*>(pixels.data());
    }
};

// Where a quad's corners fall in a target `height` pixels high (y down), the canvas placed
// by `fit`. A picture drawn upright at its own pixel size (a glyph made for this window)
// moves onto whole pixels, so its texels land on pixels and it stays sharp.
std::array<Vec2, 4> quadPixels(const DrawQuad& quad, const CanvasFit& fit, int height);
// The same for the quad placed at `corners` instead of its own.
std::array<Vec2, 4> quadPixels(const std::array<Vec2, 4>& corners, const DrawQuad& quad,
                               const CanvasFit& fit, int height);
// The pixels a clip rectangle of the canvas keeps.
PixelRect clipPixels(const Rect& clip, const CanvasFit& fit, int height);
// The quad's picture part in texels, when its texture coordinates fall on whole texels
// inside the picture.
std::optional<PixelRect> wholeTexels(const DrawQuad& quad);

// What a list of quads looked like, kept cheaply from one frame to the next: each quad's
// corners, colour, texture coordinates, clip and picture with its version. The pictures are
// held, so their addresses name them while kept.
class KeptQuads {
public:
    void keep(std::span<const DrawQuad> quads);
    std::size_t size() const { return quads_.size(); }
    // Whether the quad is the one kept at `i`, its picture's pixels as they were (compared
    // for every quad of a frame: the common case stays inline).
    bool sameAt(std::size_t i, const DrawQuad& q) const {
        const Kept& k = quads_[i];
        if (q.picture.get() != k.picture || !(q.corners == k.corners) || !(q.color == k.color) ||
            !(q.uv == k.uv) || !(q.clip == k.clip) || q.coverage != k.coverage) {
            return false;
        }
        return pictureVersion(q) == k.version || samePixelsShown(k, q);
    }
    // Whether the quad is the one kept at `i` placed anywhere: all but its corners the same.
    bool samePlacedAnywhere(std::size_t i, const DrawQuad& q) const {
        const Kept& k = quads_[i];
        if (q.picture.get() != k.picture || !(q.color == k.color) || !(q.uv == k.uv) ||
            !(q.clip == k.clip) || q.coverage != k.coverage) {
            return false;
        }
        return pictureVersion(q) == k.version || samePixelsShown(k, q);
    }
    bool same(std::span<const DrawQuad> quads) const;
    // How far the quads' colours moved since those kept, as the largest change of a channel
    // (0 when nothing changed), or -1 when anything but colours changed (a quad moved, came
    // or went, or its picture changed).
    int colourStep(std::span<const DrawQuad> quads) const;
    const std::array<Vec2, 4>& corners(std::size_t i) const { return quads_[i].corners; }
    const std::optional<Rect>& clip(std::size_t i) const { return quads_[i].clip; }

private:
    struct Kept {
        std::array<Vec2, 4> corners;
        Color32 color;
        const Picture* picture;
        std::uint64_t version;
        Rect uv;
        std::optional<Rect> clip;
        bool coverage;
    };
    // The quad's picture changed since it was kept: whether the texels it shows did not.
    static bool samePixelsShown(const Kept& k, const DrawQuad& q);
    std::vector<Kept> quads_;
    std::vector<std::shared_ptr<const Picture>> alive_;
};

// Draws quads into a pixel buffer. Pictures are kept premultiplied while they live.
class QuadCompositor {
public:
    QuadCompositor();
    ~QuadCompositor();
    QuadCompositor(const QuadCompositor&) = delete;
    QuadCompositor& operator=(const QuadCompositor&) = delete;

    // Fills the buffer (or only `limit`) with an opaque colour, black unless given.
    void clear(PixelBuffer& target, const PixelRect* limit, Color32 color = {0, 0, 0, 255});
    // The quads over what the buffer holds, the canvas placed by `fit` (its offset from the
    // bottom left); with a limit, only inside it.
    void paint(std::span<const DrawQuad> quads, const CanvasFit& fit, PixelBuffer& target,
               const PixelRect* limit);
    // The same inside each of `limits`, which do not overlap, in one walk of the quads; with
    // a background, over that colour rather than what the buffer holds.
    void paint(std::span<const DrawQuad> quads, const CanvasFit& fit, PixelBuffer& target,
               std::span<const PixelRect> limits, const Color32* background = nullptr);
    // The pixels a quad may touch, with a pixel to spare for filtering at its edges.
    static PixelRect bounds(const DrawQuad& quad, const CanvasFit& fit, int height) {
        return bounds(quad.corners, fit, height);
    }
    static PixelRect bounds(const std::array<Vec2, 4>& corners, const CanvasFit& fit, int height);
    // The bytes of the scaled picture parts kept for drawing again.
    std::size_t scaledBytes() const { return scaledBytes_; }
    // The most bytes of scaled parts kept: past it, the part drawn longest ago goes (and is
    // scaled again, to the same pixels, when it is next drawn). One part larger than all of
    // it is kept only for the paint that draws it.
    std::size_t scaledBudget() const { return scaledBudget_; }
    void setScaledBudget(std::size_t bytes);
    // How many scaled parts were made (each scaled afresh, a first or after it went).
    std::uint64_t scaledMade() const { return scaledMade_; }
    // A flat, opaque polygon (corners in pixels, y down, a convex outline in order).
    void fillPolygon(PixelBuffer& target, const std::vector<Vec2>& outline, Color32 color);

private:
    struct KeptGlyph {
        std::uint64_t key;
        PixelRect texels;
    };
    struct CachedPicture {
        std::weak_ptr<const Picture> picture;
        std::uint64_t version = 0;
        std::vector<std::uint32_t> premultiplied;
        std::vector<std::uint8_t> alpha;  // made when a glyph first asks for it
        pixman_image_t* image = nullptr;
        pixman_image_t* alphaImage = nullptr;
        bool alphaCurrent = false;
        bool white = false;        // white wherever it shows: drawn as its alpha in the colour
        bool opaque = false;       // every pixel opaque (known when all of it was made)
        std::uint64_t serial = 0;  // names it among the pictures this compositor has kept
        // Rows of the alpha to make again (x and width unused), for changes the picture named.
        PixelRect alphaRows;
        // The glyphs of it in the glyph cache, named with the epoch of its pixels.
        std::uint64_t glyphEpoch = 0;
        std::vector<KeptGlyph> glyphs;
    };
    // A picture part scaled to a size of pixels, made once and kept while drawn.
    struct ScaledKey {
        const Picture* picture;
        std::uint64_t version;
        int x, y, width, height, toWidth, toHeight;
        int windowX, windowY, windowWidth, windowHeight;  // what of the scaled part is kept
        bool alpha;
        friend auto operator<=>(const ScaledKey&, const ScaledKey&) = default;
    };
    struct ScaledPart {
        std::weak_ptr<const Picture> picture;
        std::vector<std::uint32_t> pixels;
        std::size_t bytes = 0;
        pixman_image_t* image = nullptr;
        // Its one pixel when it is one colour all over (alpha, or opaque premultiplied).
        std::optional<std::uint32_t> uniform;
        std::list<ScaledKey>::iterator used;  // its place in the order of use
    };
    // The picture part `from` scaled to `width` × `height`, kept for the pixels of `window`
    // (in the scaled part's own pixels).
    ScaledPart& scaledPart(const std::shared_ptr<const Picture>& owner, CachedPicture& picture,
                           bool alpha, const PixelRect& from, int width, int height,
                           const PixelRect& window);
    // Lets parts go, drawn longest ago first, until `room` more bytes fit in the budget.
    void forgetUnusedParts(std::size_t room = 0);
    void forgetPart(std::map<ScaledKey, ScaledPart>::iterator it);
    // Takes out of the glyph cache what a change of the picture touched (all of it, without
    // a named change).
    void forgetGlyphs(CachedPicture& picture, const std::optional<PictureChange>& since);
    // A glyph drawn at its own size joins the run of glyphs drawn together.
    void addToGlyphRun(const DrawQuad& quad, CachedPicture& picture, const PixelRect& texels,
                       const PixelRect& at, const PixelRect& clip);
    void drawGlyphRun();
    void fill(const PixelRect& area, Color32 color);
    CachedPicture& cached(const std::shared_ptr<const Picture>& picture);
    CachedPicture& lookUp(const std::shared_ptr<const Picture>& picture);
    pixman_image_t* alphaOf(CachedPicture& picture);
    pixman_image_t* solid(Color32 color, bool perChannel);
    // The pixels the quad, drawn, leaves showing nothing of what lay under them, for a quad
    // that hides all it covers (an opaque fill or picture, upright); none for other quads.
    std::optional<PixelRect> coveredPixels(const DrawQuad& quad, const CanvasFit& fit, int height);
    // `clip`: the pixels drawn now; `seen`: all the quad may show in the target (its clip).
    void paintQuad(const DrawQuad& quad, const CanvasFit& fit, int height, const PixelRect& clip,
                   const PixelRect& seen);
    // Composites a picture (its premultiplied pixels, or with `alpha` its alpha in the
    // colour), placed by its transform or from `sx`, `sy`, tinted by `c` into `area`.
    void compositePicture(Color32 c, bool alpha, pixman_image_t* source, int sx, int sy,
                          const PixelRect& area);
    void release(CachedPicture& picture);

    std::map<const Picture*, CachedPicture> pictures_;  // std::map: entries stay in place
    std::uint64_t serials_ = 0;
    const Picture* lastPicture_ = nullptr;
    CachedPicture* last_ = nullptr;
    std::unordered_map<std::uint64_t, pixman_image_t*> solids_;
    std::map<ScaledKey, ScaledPart> scaled_;
    std::list<ScaledKey> scaledUse_;  // the parts kept, drawn longest ago first
    std::size_t scaledBytes_ = 0;
    std::size_t scaledBudget_;
    std::uint64_t scaledMade_ = 0;
    pixman_image_t* target_ = nullptr;  // while painting
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    pixman_glyph_cache_t* glyphs_ = nullptr;
    struct RunGlyph {
        int x;
        int y;
        const void* glyph;
    };
    std::vector<RunGlyph> run_;
    // While painting: the parts being drawn, each with the first quad that shows there.
    struct Region {
        PixelRect area;
        std::size_t first;
        bool covered;  // the first quad hides all of it
    };
    std::vector<Region> regions_;
    const Picture* runPicture_ = nullptr;
    Color32 runColor_{};
    PixelRect runClip_;
};

// The phone's screen image, kept between frames.
class ScreenCompositor {
public:
    struct Shown {
        const PixelBuffer* image = nullptr;
        // What changed since the image the last call showed: none when nothing did.
        std::optional<PixelRect> changed;
        // How far colours alone moved since then (see KeptQuads::colourStep): a blink or a
        // slow fade moves a few levels a frame and nothing else.
        int colourStep = -1;
    };
    // The screen's quads of the list drawn at `scale` pixels per canvas unit into a
    // `width` × `height` image, with the list's filters.
    Shown compose(const DrawList& list, int width, int height, float scale);
    // The part of the screen image the last compose drew again, or none when it drew all
    // of it (or nothing).
    const std::optional<PixelRect>& lastRegion() const { return lastRegion_; }
    // The rectangles of the screen image that the last compose drew again, when it drew
    // only part of it.
    const std::vector<PixelRect>& lastDamage() const { return damage_; }
    // How many times the screen under a veil (or the whole screen) was drawn, whole or in
    // part; a fade over a still screen draws it once.
    int screenDraws() const { return screenDraws_; }
    // How many frames moved a scroll view's content as a layer: its pixels shifted by whole
    // pixels and only the strip it uncovered (and what changed in it) drawn.
    int layerMoves() const { return layerMoves_; }

private:
    struct Change {
        bool same = false;   // nothing on the screen changed
        bool moved = false;  // some quads did (perhaps only off the screen)
        // What holds all of the change; the rectangles drawn again are in damage_.
        std::optional<PixelRect> region;
    };
    // Compares quads with those kept (`kept`: whether any were); the rectangles to draw
    // again go in `damage`.
    Change compareQuads(std::span<const DrawQuad> quads, const KeptQuads& last, bool kept,
                        const CanvasFit& fit, std::vector<PixelRect>& damage) const;
    std::size_t veilIndex(const DrawList& list) const;
    // A clip's pixels moved by whole pixels.
    struct LayerMove {
        PixelRect view;    // the clip's pixels
        PixelRect moving;  // those shifted (the others are drawn)
        int dx = 0;
        int dy = 0;
    };
    // When the quads differ from those kept only in the content of one clip (a scroll view),
    // all of it moved by the same whole pixels over a background that is one colour: that
    // move, with what is left to draw once the clip's pixels in the screen image are
    // shifted by it in `damage` (the strip uncovered, quads that came, went or changed, what
    // lies over the clip). None when the change is not such a move.
    std::optional<LayerMove> moveLayer(std::span<const DrawQuad> quads, const CanvasFit& fit,
                                       std::vector<PixelRect>& damage) const;

    QuadCompositor painter_;
    // Where the screen image changed since the last frame: each changed quad's old and new
    // pixels, overlapping ones joined (a moving piece is its two places, not all the
    // board between it and the others).
    std::vector<PixelRect> damage_;
    std::vector<PixelRect> topDamage_;          // of the veil and what lies over it
    std::vector<PixelRect> layerDamage_;        // what a moved layer leaves to draw
    mutable std::vector<PixelRect> layerLeft_;  // scratch for gathering it
    mutable std::vector<PixelRect> merged_;     // scratch for joining them
    PixelBuffer base_;                          // the screen under the veil, if any
    PixelBuffer composed_;                      // with the veil and what lies over it
    PixelBuffer filtered_;                      // after the filters
    ScreenFilterScratch scratch_;
    bool composedKept_ = false;  // composed_ holds the last frame's veiled screen
    // What the filtered picture was made from (the screen image, or the veiled copy).
    const PixelBuffer* filteredFrom_ = nullptr;
    bool kept_ = false;
    const PixelBuffer* lastShown_ = nullptr;
    KeptQuads lastQuads_;
    ScreenFilterSettings lastFilters_;
    KeptQuads lastTop_;
    bool topKept_ = false;
    std::optional<PixelRect> lastRegion_;
    int screenDraws_ = 0;
    int layerMoves_ = 0;
};

// The whole window's image: the desktop, the phone's body on a wide window, the screen
// image set in it, and the overlays over all; drawn again only where it changed.
class WindowCompositor {
public:
    struct Shown {
        const PixelBuffer* image = nullptr;
        // What changed since the last compose: none when nothing did.
        std::optional<PixelRect> changed;
        int colourStep = -1;  // as the screen's
    };
    // The list drawn into a `width` × `height` window (pixels).
    Shown compose(const DrawList& list, int width, int height);
    const ScreenCompositor& screen() const { return screen_; }
    // Where the phone's screen image, fitted as `screen`, stands in a window `height` pixels
    // high.
    static PixelRect screenPlace(const CanvasFit& screen, int height);

private:
    ScreenCompositor screen_;
    QuadCompositor painter_;
    PixelBuffer window_;
    bool kept_ = false;
    bool passThrough_ = false;  // the last frame showed the screen image itself
    PixelRect lastPlace_;
    KeptQuads lastOverlay_;
};

}  // namespace engine
