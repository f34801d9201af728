// Compositing the draw list into the screen's pixels with pixman.
#include "engine/render/Compositor.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/ui/RectTransform.h"

namespace engine {

PixelRect PixelRect::unite(const PixelRect& other) const {
    if (empty()) {
        return other;
    }
    if (other.empty()) {
        return *this;
    }
    const int x0 = std::min(x, other.x);
    const int y0 = std::min(y, other.y);
    const int x1 = std::max(x + width, other.x + other.width);
    const int y1 = std::max(y + height, other.y + other.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Our pixels are bytes red, green, blue, alpha. pixman's fastest paths are for its a8r8g8b8
// order, and compositing treats the colour channels alike, so pixels go to it as that order
// and the colours we give it have red and blue swapped to match.
constexpr pixman_format_code_t pixelFormat = PIXMAN_a8r8g8b8;

// Scaled picture parts kept at most, in bytes. Played at 540 x 960, the demo's frames cost
// the same with 8 MB as with no bound, and its slowest frames a half more with 4 MB (parts
// that went scaled again frame after frame): 12 MB leaves room for a larger screen.
constexpr std::size_t defaultScaledBudget = 12u * 1024 * 1024;
// The largest part made and kept whole, in pixels (a 4096 x 2048 window's worth).
constexpr long maxScaledPixels = 4096L * 2048;

// The glyphs of one picture listed for taking out of the glyph cache, at most.
constexpr std::size_t maxKeptGlyphs = 32768;

using Point = Vec2;

// Canvas units (y up) to target pixels (y down).
Point toPixels(const CanvasFit& fit, int height, Vec2 p) {
    return {fit.offset.x + p.x * fit.scale,
            static_cast<float>(height) - (fit.offset.y + p.y * fit.scale)};
}

// c × a / 255, rounded, for premultiplying.
std::uint32_t times(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t x = c * a + 128;
    return (x + (x >> 8)) >> 8;
}

// A premultiplied colour in pixman's 16 bits a channel, red and blue swapped (see above).
pixman_color_t premultiplied(Color32 c) {
    const auto wide = [](std::uint32_t v) {
        return static_cast<std::uint16_t>(v * 257);
    };
    return {wide(times(c.b, c.a)), wide(times(c.g, c.a)), wide(times(c.r, c.a)), wide(c.a)};
}

// A view of part of a picture's pixels, for sampling it on its own (scaled or turned) so
// that filtering at its edges never reads its neighbours in the picture.
pixman_image_t* view(pixman_image_t* whole, int x, int y, int width, int height) {
    const pixman_format_code_t format = pixman_image_get_format(whole);
    const int stride = pixman_image_get_stride(whole);
    auto* bytes = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(whole));
    const int bytesPerPixel = PIXMAN_FORMAT_BPP(format) / 8;
    return pixman_image_create_bits(
        format, width, height,
        reinterpret_cast<std::uint32_t*>(bytes + static_cast<std::ptrdiff_t>(y) * stride +
                                         static_cast<std::ptrdiff_t>(x) * bytesPerPixel),
        stride);
}

// Samples the image through `f` (target pixel to source texel), bilinearly.
void setTransform(pixman_image_t* image, const pixman_f_transform& f) {
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

// A pixman image over a buffer's pixels, released at the end of the scope.
struct Target {
    pixman_image_t* image;
    explicit Target(PixelBuffer& buffer)
        : image(pixman_image_create_bits(pixelFormat, buffer.width, buffer.height,
                                         buffer.pixels.data(), buffer.pitch())) {}
    ~Target() {
        if (image != nullptr) {
            pixman_image_unref(image);
        }
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
};

}  // namespace

std::array<Vec2, 4> quadPixels(const DrawQuad& quad, const CanvasFit& fit, int height) {
    return quadPixels(quad.corners, quad, fit, height);
}

std::array<Vec2, 4> quadPixels(const std::array<Vec2, 4>& corners, const DrawQuad& quad,
                               const CanvasFit& fit, int height) {
    std::array<Vec2, 4> at{};
    for (std::size_t i = 0; i < 4; ++i) {
        at[i] = toPixels(fit, height, corners[i]);
    }
    // Corners in the draw list's order: bottom left, top left, top right, bottom right.
    if (quad.picture && at[0].x == at[1].x && at[1].y == at[2].y) {
        const float texelsWide = quad.uv.width * static_cast<float>(quad.picture->width);
        const float texelsHigh = quad.uv.height * static_cast<float>(quad.picture->height);
        if (std::abs((at[2].x - at[1].x) - texelsWide) < 0.01f &&
            std::abs((at[0].y - at[1].y) - texelsHigh) < 0.01f) {
            const float dx = std::round(at[1].x) - at[1].x;
            const float dy = std::round(at[1].y) - at[1].y;
            for (Vec2& p : at) {
                p.x += dx;
                p.y += dy;
            }
        }
    }
    return at;
}

PixelRect clipPixels(const Rect& clip, const CanvasFit& fit, int height) {
    // To the pixel as the input side measures it.
    const Point topLeft = toPixels(fit, height, {clip.x, clip.y + clip.height});
    return {static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
            static_cast<int>(clip.width * fit.scale + 0.5f),
            static_cast<int>(clip.height * fit.scale + 0.5f)};
}

std::optional<PixelRect> wholeTexels(const DrawQuad& quad) {
    if (!quad.picture) {
        return std::nullopt;
    }
    // The texel a texture coordinate falls on, when it falls on a whole texel.
    const auto whole = [](float coordinate, int size) -> std::optional<int> {
        const float texel = coordinate * static_cast<float>(size);
        const float rounded = std::round(texel);
        if (std::abs(texel - rounded) > 0.01f) {
            return std::nullopt;
        }
        return static_cast<int>(rounded);
    };
    const int w = quad.picture->width;
    const int h = quad.picture->height;
    const auto x0 = whole(quad.uv.x, w);
    const auto y0 = whole(quad.uv.y, h);
    const auto x1 = whole(quad.uv.x + quad.uv.width, w);
    const auto y1 = whole(quad.uv.y + quad.uv.height, h);
    if (!x0 || !y0 || !x1 || !y1 || *x0 < 0 || *y0 < 0 || *x1 > w || *y1 > h || *x1 <= *x0 ||
        *y1 <= *y0) {
        return std::nullopt;
    }
    return PixelRect{*x0, *y0, *x1 - *x0, *y1 - *y0};
}

QuadCompositor::QuadCompositor() : scaledBudget_(defaultScaledBudget) {}

void QuadCompositor::setScaledBudget(std::size_t bytes) {
    scaledBudget_ = bytes;
    forgetUnusedParts();
}

QuadCompositor::~QuadCompositor() {
    for (auto& [key, picture] : pictures_) {
        release(picture);
    }
    for (auto& [key, image] : solids_) {
        pixman_image_unref(image);
    }
    for (auto& [key, part] : scaled_) {
        if (part.image != nullptr) {
            pixman_image_unref(part.image);
        }
    }
    if (glyphs_ != nullptr) {
        pixman_glyph_cache_destroy(glyphs_);
    }
}

void QuadCompositor::release(CachedPicture& picture) {
    if (picture.image != nullptr) {
        pixman_image_unref(picture.image);
        picture.image = nullptr;
    }
    if (picture.alphaImage != nullptr) {
        pixman_image_unref(picture.alphaImage);
        picture.alphaImage = nullptr;
    }
    picture.alphaCurrent = false;
}

QuadCompositor::CachedPicture& QuadCompositor::cached(
    const std::shared_ptr<const Picture>& picture) {
    // Quads in a row mostly share a picture (the glyphs of a text share the atlas).
    if (last_ != nullptr && lastPicture_ == picture.get() && last_->version == picture->version &&
        !last_->picture.expired()) {
        return *last_;
    }
    CachedPicture& entry = lookUp(picture);
    lastPicture_ = picture.get();
    last_ = &entry;
    return entry;
}

QuadCompositor::CachedPicture& QuadCompositor::lookUp(
    const std::shared_ptr<const Picture>& picture) {
    auto it = pictures_.find(picture.get());
    if (it != pictures_.end() && it->second.picture.expired()) {
        // Another picture took the address of one that is gone.
        if (last_ == &it->second) {
            last_ = nullptr;
        }
        release(it->second);
        pictures_.erase(it);
        it = pictures_.end();
    }
    const bool fresh = it == pictures_.end();
    CachedPicture& entry = fresh ? pictures_[picture.get()] : it->second;
    if (fresh) {
        entry.serial = ++serials_;
    }
    if (fresh || entry.version != picture->version) {
        // First drawn, or its pixels changed since (new glyphs in the atlas). Where the
        // picture knows what changed since the kept copy, and the copy is white (so it stays
        // white exactly when the new pixels are), only those rows are made again.
        const std::size_t count =
            static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
        std::optional<PictureChange> since;
        if (!fresh && entry.white && entry.premultiplied.size() == count) {
            since = picture->changedSince(entry.version);
        }
        const std::size_t first =
            since ? static_cast<std::size_t>(since->y) * static_cast<std::size_t>(picture->width)
                  : 0;
        const std::size_t end = since ? first + static_cast<std::size_t>(since->height) *
                                                    static_cast<std::size_t>(picture->width)
                                      : count;
        entry.picture = picture;
        entry.version = picture->version;
        entry.premultiplied.resize(count);
        const std::uint8_t* in = picture->rgba.data();
        bool white = true;
        bool opaque = true;
        const std::size_t last = std::min(end, picture->rgba.size() / 4);
        std::uint32_t* out = entry.premultiplied.data();
        for (std::size_t i = first; i < last; ++i) {
            const std::uint8_t* p = in + i * 4;
            const std::uint32_t a = p[3];
            const std::uint32_t colour =
                p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            if (a == 255) {
                // Opaque (every pixel of a video frame): its colour as it is.
                out[i] = colour | a << 24;
                white = white && colour == 0xffffffu;
            } else if (a == 0) {
                out[i] = 0;
                opaque = false;
            } else {
                opaque = false;
                out[i] = times(p[0], a) | times(p[1], a) << 8 | times(p[2], a) << 16 | a << 24;
                white = white && colour == 0xffffffu;
            }
        }
        // A white picture (a bubble, an icon for tinting) draws as its alpha in the colour.
        entry.white = white;
        entry.opaque = opaque && !since && last == count;
        if (since && entry.alphaCurrent) {
            entry.alphaRows = entry.alphaRows.unite({0, since->y, 1, since->height});
        } else {
            entry.alphaRows = {0, 0, 1, picture->height};
        }
        forgetGlyphs(entry, since);
        if (entry.image == nullptr) {
            entry.image = pixman_image_create_bits(pixelFormat, picture->width, picture->height,
                                                   entry.premultiplied.data(), picture->width * 4);
        }
    }
    return entry;
}

void QuadCompositor::forgetGlyphs(CachedPicture& picture,
                                  const std::optional<PictureChange>& since) {
    if (!since) {
        // All of it may have changed: the glyphs kept are named afresh.
        ++picture.glyphEpoch;
        picture.glyphs.clear();
        return;
    }
    const PixelRect changed{since->x, since->y, since->width, since->height};
    if (changed.empty() || glyphs_ == nullptr) {
        return;
    }
    auto* font = reinterpret_cast<void*>(static_cast<std::uintptr_t>(picture.serial));
    std::erase_if(picture.glyphs, [&](const KeptGlyph& g) {
        if (g.texels.intersect(changed).empty()) {
            return false;
        }
        pixman_glyph_cache_remove(glyphs_, font,
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(g.key)));
        return true;
    });
}

pixman_image_t* QuadCompositor::alphaOf(CachedPicture& picture) {
    if (!picture.alphaCurrent || !picture.alphaRows.empty()) {
        const int width = pixman_image_get_width(picture.image);
        const int height = pixman_image_get_height(picture.image);
        const int stride = (width + 3) & ~3;  // pixman's rows are whole 32-bit words
        const std::size_t size =
            static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
        // Only the rows that changed since the alpha was made (all of it the first time).
        PixelRect rows = picture.alphaRows.intersect({0, 0, 1, height});
        if (!picture.alphaCurrent || picture.alpha.size() != size) {
            picture.alpha.assign(size, 0);
            rows = {0, 0, 1, height};
        }
        for (int y = rows.y; y < rows.y + rows.height; ++y) {
            const std::uint32_t* row =
                picture.premultiplied.data() + static_cast<std::ptrdiff_t>(y) * width;
            std::uint8_t* out = picture.alpha.data() + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                out[x] = static_cast<std::uint8_t>(row[x] >> 24);
            }
        }
        if (picture.alphaImage == nullptr) {
            picture.alphaImage = pixman_image_create_bits(
                PIXMAN_a8, width, height, reinterpret_cast<std::uint32_t*>(picture.alpha.data()),
                stride);
        }
        picture.alphaCurrent = true;
        picture.alphaRows = {};
    }
    return picture.alphaImage;
}

pixman_image_t* QuadCompositor::solid(Color32 color, bool perChannel) {
    const std::uint64_t key =
        (static_cast<std::uint64_t>(color.r) << 24 | static_cast<std::uint64_t>(color.g) << 16 |
         static_cast<std::uint64_t>(color.b) << 8 | color.a)
            << 1 |
        (perChannel ? 1u : 0u);
    if (auto it = solids_.find(key); it != solids_.end()) {
        return it->second;
    }
    if (solids_.size() >= 512) {
        // Colours of a fade come and go: start over rather than keep them all.
        for (auto& [k, image] : solids_) {
            pixman_image_unref(image);
        }
        solids_.clear();
    }
    const pixman_color_t c = premultiplied(color);
    pixman_image_t* image = pixman_image_create_solid_fill(&c);
    if (perChannel) {
        pixman_image_set_component_alpha(image, 1);
    }
    solids_[key] = image;
    return image;
}

PixelRect QuadCompositor::bounds(const std::array<Vec2, 4>& c, const CanvasFit& fit, int height) {
    // The corners' extent on the canvas, then its two corners in pixels: the placement only
    // scales and moves (y turned downwards).
    const float cx0 = std::min(std::min(c[0].x, c[1].x), std::min(c[2].x, c[3].x));
    const float cx1 = std::max(std::max(c[0].x, c[1].x), std::max(c[2].x, c[3].x));
    const float cy0 = std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
    const float cy1 = std::max(std::max(c[0].y, c[1].y), std::max(c[2].y, c[3].y));
    const Point topLeft = toPixels(fit, height, {cx0, cy1});
    const Point bottomRight = toPixels(fit, height, {cx1, cy0});
    const float x0 = std::min(topLeft.x, bottomRight.x);
    const float x1 = std::max(topLeft.x, bottomRight.x);
    const float y0 = std::min(topLeft.y, bottomRight.y);
    const float y1 = std::max(topLeft.y, bottomRight.y);
    const int left = static_cast<int>(std::floor(x0)) - 1;
    const int top = static_cast<int>(std::floor(y0)) - 1;
    return {left, top, static_cast<int>(std::ceil(x1)) + 1 - left,
            static_cast<int>(std::ceil(y1)) + 1 - top};
}

void QuadCompositor::clear(PixelBuffer& target, const PixelRect* limit, Color32 color) {
    const PixelRect whole{0, 0, target.width, target.height};
    const PixelRect area = limit != nullptr ? limit->intersect(whole) : whole;
    if (area.empty()) {
        return;
    }
    Target dst(target);
    if (dst.image == nullptr) {
        return;
    }
    const pixman_color_t c = premultiplied(color);
    const pixman_box32_t box{area.x, area.y, area.x + area.width, area.y + area.height};
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst.image, &c, 1, &box);
}

void QuadCompositor::paint(std::span<const DrawQuad> quads, const CanvasFit& fit,
                           PixelBuffer& target, const PixelRect* limit) {
    const PixelRect region =
        limit != nullptr ? *limit : PixelRect{0, 0, target.width, target.height};
    paint(quads, fit, target, std::span(&region, 1));
}

void QuadCompositor::paint(std::span<const DrawQuad> quads, const CanvasFit& fit,
                           PixelBuffer& target, std::span<const PixelRect> limits,
                           const Color32* background) {
    const PixelRect whole{0, 0, target.width, target.height};
    regions_.clear();
    for (const PixelRect& limit : limits) {
        if (const PixelRect r = limit.intersect(whole); !r.empty()) {
            regions_.push_back({r, 0, false});
        }
    }
    if (regions_.empty() || (quads.empty() && background == nullptr)) {
        return;
    }
    Target dst(target);
    if (dst.image == nullptr) {
        return;  // no memory for pixman's record of the buffer
    }
    target_ = dst.image;
    targetWidth_ = target.width;
    targetHeight_ = target.height;
    if (glyphs_ == nullptr) {
        glyphs_ = pixman_glyph_cache_create();
    }
    // What lies under the last quad that covers all of a region never shows there: drawing
    // the region starts at that quad (a panel over the whole screen hides the screens
    // behind it). Found from the top down; a region no quad covers starts at the first.
    std::size_t open = regions_.size();
    for (std::size_t i = quads.size(); i-- > 0 && open > 0;) {
        const std::optional<PixelRect> covered = coveredPixels(quads[i], fit, target.height);
        if (!covered) {
            continue;
        }
        for (Region& r : regions_) {
            if (!r.covered && covered->intersect(r.area) == r.area) {
                r.first = i;
                r.covered = true;
                --open;
            }
        }
    }
    std::size_t first = quads.size();
    PixelRect all;
    for (const Region& r : regions_) {
        first = std::min(first, r.first);
        all = all.unite(r.area);
        if (background != nullptr && !r.covered) {
            fill(r.area, *background);  // what no quad hides starts as the background
        }
    }
    // Glyphs found in the cache stay valid until it thaws, after the last run is drawn.
    pixman_glyph_cache_freeze(glyphs_);
    for (std::size_t i = first; i < quads.size(); ++i) {
        const DrawQuad& quad = quads[i];
        if (quad.color.a == 0) {
            continue;  // shows nothing (a letter not typed yet keeps its place this way)
        }
        // Where the quad can show at all, and what of that is drawn now. The regions do
        // not overlap, so each pixel is drawn once, in the quads' order.
        const PixelRect seen =
            quad.clip ? whole.intersect(clipPixels(*quad.clip, fit, target.height)) : whole;
        const PixelRect reach = bounds(quad, fit, target.height).intersect(seen).intersect(all);
        // Only what shows: off its clip, or outside the parts drawn again, a quad costs this.
        if (reach.empty()) {
            continue;
        }
        for (const Region& r : regions_) {
            if (i < r.first) {
                continue;
            }
            if (const PixelRect clip = seen.intersect(r.area); !reach.intersect(clip).empty()) {
                paintQuad(quad, fit, target.height, clip, seen);
            }
        }
    }
    drawGlyphRun();
    pixman_glyph_cache_thaw(glyphs_);
    target_ = nullptr;
    forgetUnusedParts();
}

std::optional<PixelRect> QuadCompositor::coveredPixels(const DrawQuad& quad, const CanvasFit& fit,
                                                       int height) {
    if (quad.color.a != 255 || quad.coverage) {
        return std::nullopt;
    }
    const std::array<Point, 4> at = quadPixels(quad, fit, height);
    const bool upright = at[0].x == at[1].x && at[1].y == at[2].y && at[2].x == at[3].x &&
                         at[3].y == at[0].y && at[2].x > at[1].x && at[0].y > at[1].y;
    if (!upright) {
        return std::nullopt;
    }
    // An opaque picture drawn in its own colours, tinted or not (never as its alpha), at
    // whole texels: every pixel it covers is its own. A flat opaque colour likewise.
    if (quad.picture) {
        if (!wholeTexels(quad)) {
            return std::nullopt;
        }
        const CachedPicture& picture = cached(quad.picture);
        if (!picture.opaque || picture.white) {
            return std::nullopt;
        }
    }
    // The pixels paintQuad fills: each edge at its nearest pixel boundary, inside the clip.
    const int left = static_cast<int>(std::lround(at[1].x));
    const int top = static_cast<int>(std::lround(at[1].y));
    PixelRect dst{left, top, static_cast<int>(std::lround(at[2].x)) - left,
                  static_cast<int>(std::lround(at[0].y)) - top};
    if (quad.clip) {
        dst = dst.intersect(clipPixels(*quad.clip, fit, height));
    }
    return dst;
}

void QuadCompositor::addToGlyphRun(const DrawQuad& quad, CachedPicture& picture,
                                   const PixelRect& texels, const PixelRect& at,
                                   const PixelRect& clip) {
    // Glyphs in a row of one colour and clip (a text's) are drawn by one call: pixman then
    // picks its way of drawing once for all of them.
    if (!run_.empty() &&
        (runPicture_ != quad.picture.get() || !(runColor_ == quad.color) || !(runClip_ == clip))) {
        drawGlyphRun();
    }
    runPicture_ = quad.picture.get();
    runColor_ = quad.color;
    runClip_ = clip;
    // A glyph is named by its place in the picture and the epoch of the picture's pixels:
    // a change the picture names takes out the glyphs it touches, any other starts a new
    // epoch.
    const std::uint64_t key = static_cast<std::uint64_t>(texels.x & 0xFFF) |
                              static_cast<std::uint64_t>(texels.y & 0xFFF) << 12 |
                              static_cast<std::uint64_t>(texels.width & 0xFF) << 24 |
                              static_cast<std::uint64_t>(texels.height & 0xFF) << 32 |
                              (picture.glyphEpoch & 0xFFFFFF) << 40;
    // The picture by its serial, not its address: a new picture may take a gone one's.
    auto* font = reinterpret_cast<void*>(static_cast<std::uintptr_t>(picture.serial));
    auto* name = reinterpret_cast<void*>(static_cast<std::uintptr_t>(key));
    const void* glyph = pixman_glyph_cache_lookup(glyphs_, font, name);
    if (glyph == nullptr) {
        pixman_image_t* part =
            view(alphaOf(picture), texels.x, texels.y, texels.width, texels.height);
        glyph = pixman_glyph_cache_insert(glyphs_, font, name, 0, 0, part);
        pixman_image_unref(part);
        if (glyph != nullptr) {
            if (picture.glyphs.size() >= maxKeptGlyphs) {
                // The cache let many go meanwhile: name the glyphs afresh rather than keep
                // a list of them all.
                ++picture.glyphEpoch;
                picture.glyphs.clear();
            }
            picture.glyphs.push_back({key, texels});
        }
    }
    if (glyph != nullptr) {
        run_.push_back({at.x, at.y, glyph});
    }
}

void QuadCompositor::drawGlyphRun() {
    if (run_.empty()) {
        return;
    }
    pixman_region32_t region;
    pixman_region32_init_rect(&region, runClip_.x, runClip_.y,
                              static_cast<unsigned>(runClip_.width),
                              static_cast<unsigned>(runClip_.height));
    pixman_image_set_clip_region32(target_, &region);
    thread_local std::vector<pixman_glyph_t> records;
    records.resize(run_.size());
    for (std::size_t i = 0; i < run_.size(); ++i) {
        records[i] = {run_[i].x, run_[i].y, run_[i].glyph};
    }
    pixman_composite_glyphs_no_mask(PIXMAN_OP_OVER, solid(runColor_, false), target_, 0, 0, 0, 0,
                                    glyphs_, static_cast<int>(records.size()), records.data());
    pixman_image_set_clip_region32(target_, nullptr);
    pixman_region32_fini(&region);
    run_.clear();
}

void QuadCompositor::compositePicture(Color32 c, bool alpha, pixman_image_t* source, int sx, int sy,
                                      const PixelRect& area) {
    if (alpha) {
        // A glyph or a white picture: its alpha says how much of the colour covers each
        // pixel.
        pixman_image_composite32(PIXMAN_OP_OVER, solid(c, false), source, target_, 0, 0, sx, sy,
                                 area.x, area.y, area.width, area.height);
    } else if (c.r == 255 && c.g == 255 && c.b == 255) {
        // Its own colours, with the quad's opacity.
        pixman_image_composite32(PIXMAN_OP_OVER, source, c.a == 255 ? nullptr : solid(c, false),
                                 target_, sx, sy, 0, 0, area.x, area.y, area.width, area.height);
    } else {
        // Tinted: what lies under it is let through by the picture's opacity times the
        // colour's, then each channel of the picture times the colour's is added.
        pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, source, solid({0, 0, 0, c.a}, false),
                                 target_, sx, sy, 0, 0, area.x, area.y, area.width, area.height);
        pixman_image_composite32(PIXMAN_OP_ADD, source, solid(c, true), target_, sx, sy, 0, 0,
                                 area.x, area.y, area.width, area.height);
    }
}

void QuadCompositor::fill(const PixelRect& area, Color32 color) {
    if (color.a == 0) {
        return;
    }
    if (color.a == 255) {
        const pixman_color_t c = premultiplied(color);
        const pixman_box32_t box{area.x, area.y, area.x + area.width, area.y + area.height};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, target_, &c, 1, &box);
    } else {
        pixman_image_composite32(PIXMAN_OP_OVER, solid(color, false), nullptr, target_, 0, 0, 0, 0,
                                 area.x, area.y, area.width, area.height);
    }
}

QuadCompositor::ScaledPart& QuadCompositor::scaledPart(const std::shared_ptr<const Picture>& owner,
                                                       CachedPicture& picture, bool alpha,
                                                       const PixelRect& from, int width, int height,
                                                       const PixelRect& window) {
    const ScaledKey key{owner.get(),  owner->version, from.x, from.y,   from.width,
                        from.height,  width,          height, window.x, window.y,
                        window.width, window.height,  alpha};
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        if (it->second.picture.lock() == owner) {
            scaledUse_.splice(scaledUse_.end(), scaledUse_, it->second.used);
            return it->second;
        }
        // Another picture took the address of one that is gone.
        forgetPart(it);
    }
    // Parts of the picture's earlier pixels are never drawn again (a video's last frames):
    // they go now rather than when the budget is spent, which held 32 MB of them.
    constexpr int lowest = std::numeric_limits<int>::min();
    for (auto it = scaled_.lower_bound({owner.get(), 0, lowest, lowest, lowest, lowest, lowest,
                                        lowest, lowest, lowest, lowest, lowest, false});
         it != scaled_.end() && it->first.picture == owner.get() &&
         it->first.version < owner->version;) {
        it = std::next(it);
        forgetPart(std::prev(it));
    }
    // The part holds the window's pixels of the picture scaled to `width` × `height`.
    const int partWidth = window.width;
    const int partHeight = window.height;
    const int stride = alpha ? (partWidth + 3) & ~3 : partWidth * 4;
    const std::size_t words =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(partHeight) / 4 + 1;
    // Room made first, so the parts kept and this one stay within the budget.
    forgetUnusedParts(words * 4);
    ScaledPart& part = scaled_[key];
    part.picture = owner;
    part.used = scaledUse_.insert(scaledUse_.end(), key);
    part.pixels.assign(words, 0);
    part.bytes = part.pixels.size() * 4;
    scaledBytes_ += part.bytes;
    ++scaledMade_;
    part.image = pixman_image_create_bits(alpha ? PIXMAN_a8 : pixelFormat, partWidth, partHeight,
                                          part.pixels.data(), stride);
    if (part.image == nullptr) {
        part.uniform = 0;  // nothing to draw it with: it shows nothing
        return part;
    }
    pixman_image_t* whole = alpha ? alphaOf(picture) : picture.image;
    pixman_image_t* source = view(whole, from.x, from.y, from.width, from.height);
    const double sx = static_cast<double>(from.width) / width;
    const double sy = static_cast<double>(from.height) / height;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(source, &t);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    if (sx > 1.25 || sy > 1.25) {
        // Made smaller: every texel under a pixel counts, as a box, so fine detail does not
        // flicker into and out of sight. Made once, so the better filter costs nothing later.
        int count = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &count, pixman_double_to_fixed(std::max(1.0, sx)),
            pixman_double_to_fixed(std::max(1.0, sy)), PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
        std::free(params);
    } else {
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Sampled from the window's corner: each pixel at the place it has in the whole part.
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, part.image, window.x, window.y, 0, 0,
                             0, 0, partWidth, partHeight);
    pixman_image_unref(source);
    // One colour all over (the stretched middle of a nine-sliced picture): drawn as a fill.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(part.pixels.data());
    bool uniform = true;
    if (alpha) {
        for (int y = 0; y < partHeight && uniform; ++y) {
            const std::uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * stride;
            uniform =
                std::all_of(row, row + partWidth, [&](std::uint8_t v) { return v == bytes[0]; });
        }
        part.uniform = uniform ? std::optional<std::uint32_t>(bytes[0]) : std::nullopt;
    } else {
        const std::uint32_t first = part.pixels[0];
        const std::uint32_t a = first >> 24;
        uniform = a == 0 || a == 255;  // a see-through colour would need unpremultiplying
        for (std::size_t i = 0; i < static_cast<std::size_t>(partWidth) * partHeight && uniform;
             ++i) {
            uniform = part.pixels[i] == first;
        }
        part.uniform = uniform ? std::optional<std::uint32_t>(first) : std::nullopt;
    }
    if (part.uniform) {
        // Drawn as a fill from now on: its one pixel is all that is kept.
        pixman_image_unref(part.image);
        part.image = nullptr;
        std::vector<std::uint32_t>().swap(part.pixels);
        scaledBytes_ -= part.bytes;
        part.bytes = sizeof(ScaledKey) + sizeof(ScaledPart) + 64;  // and its entries' keeping
        scaledBytes_ += part.bytes;
    }
    return part;
}

void QuadCompositor::forgetPart(std::map<ScaledKey, ScaledPart>::iterator it) {
    scaledBytes_ -= it->second.bytes;
    if (it->second.image != nullptr) {
        pixman_image_unref(it->second.image);
    }
    scaledUse_.erase(it->second.used);
    scaled_.erase(it);
}

void QuadCompositor::forgetUnusedParts(std::size_t room) {
    while (!scaledUse_.empty() && scaledBytes_ + room > scaledBudget_) {
        forgetPart(scaled_.find(scaledUse_.front()));
    }
}

void QuadCompositor::paintQuad(const DrawQuad& quad, const CanvasFit& fit, int height,
                               const PixelRect& clip, const PixelRect& seen) {
    if (!quad.coverage) {
        drawGlyphRun();  // what came before is drawn first
    }
    std::array<Point, 4> at = quadPixels(quad, fit, height);
    // Corners in the draw list's order: bottom left, top left, top right, bottom right.
    const bool upright = at[0].x == at[1].x && at[1].y == at[2].y && at[2].x == at[3].x &&
                         at[3].y == at[0].y && at[2].x > at[1].x && at[0].y > at[1].y;
    if (upright) {
        // Each edge to its nearest pixel boundary, so that quads sharing an edge (the parts
        // of a nine-sliced picture) meet without a gap or an overlap.
        const int left = static_cast<int>(std::lround(at[1].x));
        const int top = static_cast<int>(std::lround(at[1].y));
        const PixelRect dst{left, top, static_cast<int>(std::lround(at[2].x)) - left,
                            static_cast<int>(std::lround(at[0].y)) - top};
        const PixelRect area = dst.intersect(clip);
        if (dst.empty() || area.empty()) {
            return;
        }
        if (!quad.picture) {
            fill(area, quad.color);
            return;
        }
        if (const std::optional<PixelRect> texels = wholeTexels(quad)) {
            CachedPicture& picture = cached(quad.picture);
            const bool alpha = quad.coverage || picture.white;
            if (texels->width == dst.width && texels->height == dst.height) {
                if (quad.coverage) {
                    addToGlyphRun(quad, picture, *texels, dst, clip);
                    return;
                }
                compositePicture(quad.color, alpha, alpha ? alphaOf(picture) : picture.image,
                                 texels->x + area.x - dst.x, texels->y + area.y - dst.y, area);
                return;
            }
            // Scaled: its part made once at this size (a nine-sliced bubble's parts keep
            // their sizes from frame to frame) and kept while it is drawn. A part larger
            // than the whole target (a piece swollen to many times the screen) is made only
            // where it can show: its pixels there are the same, sampled at the same places.
            PixelRect window{0, 0, dst.width, dst.height};
            if (static_cast<long>(dst.width) * dst.height >
                static_cast<long>(targetWidth_) * targetHeight_) {
                const PixelRect shown = dst.intersect(seen);
                window = {shown.x - dst.x, shown.y - dst.y, shown.width, shown.height};
            }
            // Such a part, and one made larger (a piece swelling, made afresh each frame),
            // is scaled in its premultiplied colours, pixman's fastest scaling, and drawn as
            // a mask by its alpha where the picture draws as its alpha: the alpha of each
            // pixel is the same either way.
            const bool windowed = window.width != dst.width || window.height != dst.height;
            const bool larger = dst.width >= texels->width && dst.height >= texels->height;
            if (!window.empty() &&
                static_cast<long>(window.width) * window.height <= maxScaledPixels) {
                drawGlyphRun();
                const ScaledPart& part =
                    scaledPart(quad.picture, picture, alpha && !windowed && !larger, *texels,
                               dst.width, dst.height, window);
                if (part.uniform) {
                    const Color32 c = quad.color;
                    const std::uint32_t u = *part.uniform;
                    if (alpha) {
                        fill(area, {c.r, c.g, c.b, static_cast<std::uint8_t>(times(c.a, u))});
                    } else if (u >> 24 != 0) {
                        // Opaque texels (red in the low byte), tinted.
                        fill(area, {static_cast<std::uint8_t>(times(u & 0xff, c.r)),
                                    static_cast<std::uint8_t>(times(u >> 8 & 0xff, c.g)),
                                    static_cast<std::uint8_t>(times(u >> 16 & 0xff, c.b)), c.a});
                    }
                    return;
                }
                compositePicture(quad.color, alpha, part.image, area.x - dst.x - window.x,
                                 area.y - dst.y - window.y, area);
                return;
            }
        }
    }
    drawGlyphRun();
    // Turned, or a picture part between texels: the bounding pixels, each sampled through
    // the inverse of the quad's placement.
    float bx0 = 1e30f, by0 = 1e30f, bx1 = -1e30f, by1 = -1e30f;
    for (const Point& p : at) {
        bx0 = std::min(bx0, p.x);
        by0 = std::min(by0, p.y);
        bx1 = std::max(bx1, p.x);
        by1 = std::max(by1, p.y);
    }
    // Turned by quarters (or mirrored), the quad fills its bounding pixels, edges rounded as
    // an upright quad's are.
    const auto level = [](float a, float b) {
        return std::abs(a - b) < 0.01f;
    };
    const bool quarters = (level(at[0].x, at[1].x) && level(at[1].y, at[2].y)) ||
                          (level(at[0].y, at[1].y) && level(at[1].x, at[2].x));
    const auto low = [quarters](float v) {
        return static_cast<int>(quarters ? std::lround(v) : std::floor(v));
    };
    const auto high = [quarters](float v) {
        return static_cast<int>(quarters ? std::lround(v) : std::ceil(v));
    };
    const int left = low(bx0);
    const int top = low(by0);
    const PixelRect area = PixelRect{left, top, high(bx1) - left, high(by1) - top}.intersect(clip);
    if (area.empty()) {
        return;
    }
    if (!quad.picture) {
        const auto fixed = [](const Point& p) {
            return pixman_point_fixed_t{pixman_double_to_fixed(p.x), pixman_double_to_fixed(p.y)};
        };
        const std::array<pixman_triangle_t, 2> triangles{
            pixman_triangle_t{fixed(at[0]), fixed(at[1]), fixed(at[2])},
            pixman_triangle_t{fixed(at[0]), fixed(at[2]), fixed(at[3])}};
        pixman_region32_t region;
        pixman_region32_init_rect(&region, area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height));
        pixman_image_set_clip_region32(target_, &region);
        pixman_composite_triangles(PIXMAN_OP_OVER, solid(quad.color, false), target_, PIXMAN_a8, 0,
                                   0, 0, 0, 2, triangles.data());
        pixman_image_set_clip_region32(target_, nullptr);
        pixman_region32_fini(&region);
        return;
    }
    const int w = quad.picture->width;
    const int h = quad.picture->height;
    const double u0 = quad.uv.x * w;
    const double v0 = quad.uv.y * h;
    const double u1 = (quad.uv.x + quad.uv.width) * w;
    const double v1 = (quad.uv.y + quad.uv.height) * h;
    const int ix0 = std::clamp(static_cast<int>(std::floor(std::min(u0, u1))), 0, w);
    const int iy0 = std::clamp(static_cast<int>(std::floor(std::min(v0, v1))), 0, h);
    const int ix1 = std::clamp(static_cast<int>(std::ceil(std::max(u0, u1))), 0, w);
    const int iy1 = std::clamp(static_cast<int>(std::ceil(std::max(v0, v1))), 0, h);
    if (ix1 <= ix0 || iy1 <= iy0 || u1 == u0 || v1 == v0) {
        return;
    }
    // Pixels per texel along the picture's two axes, from its top left corner.
    const double ex = (at[2].x - at[1].x) / (u1 - u0);
    const double ey = (at[2].y - at[1].y) / (u1 - u0);
    const double fx = (at[0].x - at[1].x) / (v1 - v0);
    const double fy = (at[0].y - at[1].y) / (v1 - v0);
    const double det = ex * fy - fx * ey;
    if (std::abs(det) < 1e-9) {
        return;  // no area
    }
    // pixel → texel of the part: the inverse of texel → pixel.
    pixman_f_transform f;
    f.m[0][0] = fy / det;
    f.m[0][1] = -fx / det;
    f.m[1][0] = -ey / det;
    f.m[1][1] = ex / det;
    f.m[0][2] = u0 - ix0 - (f.m[0][0] * at[1].x + f.m[0][1] * at[1].y);
    f.m[1][2] = v0 - iy0 - (f.m[1][0] * at[1].x + f.m[1][1] * at[1].y);
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    CachedPicture& picture = cached(quad.picture);
    const bool alpha = quad.coverage || picture.white;
    pixman_image_t* part =
        view(alpha ? alphaOf(picture) : picture.image, ix0, iy0, ix1 - ix0, iy1 - iy0);
    setTransform(part, f);
    // By quarters, its edge texels repeat outwards, so its edges are as sharp as upright. At
    // other angles nothing lies outside the picture, and its edges fade over a texel.
    pixman_image_set_repeat(part, quarters ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    compositePicture(quad.color, alpha, part, area.x, area.y, area);
    pixman_image_unref(part);
}

// ---------------------------------------------------------------------------------------

namespace {

void copyPixels(const PixelBuffer& from, PixelBuffer& to) {
    to.width = from.width;
    to.height = from.height;
    to.pixels.resize(from.pixels.size());
    std::memcpy(to.pixels.data(), from.pixels.data(), from.pixels.size() * 4);
}

// Part of one buffer into another of the same size.
void copyPixels(const PixelBuffer& from, PixelBuffer& to, const PixelRect& part) {
    const PixelRect area = part.intersect({0, 0, from.width, from.height});
    for (int y = area.y; y < area.y + area.height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(from.width) +
                               static_cast<std::size_t>(area.x);
        std::memcpy(&to.pixels[at], &from.pixels[at], static_cast<std::size_t>(area.width) * 4);
    }
}

}  // namespace

void KeptQuads::keep(std::span<const DrawQuad> quads) {
    quads_.resize(quads.size());
    alive_.clear();
    const Picture* previous = nullptr;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const DrawQuad& q = quads[i];
        quads_[i] = {q.corners, q.color, q.picture.get(), pictureVersion(q),
                     q.uv,      q.clip,  q.coverage};
        if (q.picture && q.picture.get() != previous) {
            alive_.push_back(q.picture);  // runs of one picture (a text's glyphs) held once
            previous = q.picture.get();
        }
    }
}

bool KeptQuads::samePixelsShown(const Kept& k, const DrawQuad& q) {
    // The picture changed (glyphs added to the atlas): the same unless the change reaches
    // the texels it shows, with one to spare for filtering.
    const std::optional<PictureChange> change = q.picture->changedSince(k.version);
    if (!change) {
        return false;
    }
    const float w = static_cast<float>(q.picture->width);
    const float h = static_cast<float>(q.picture->height);
    const float u0 = std::min(q.uv.x, q.uv.x + q.uv.width) * w;
    const float u1 = std::max(q.uv.x, q.uv.x + q.uv.width) * w;
    const float v0 = std::min(q.uv.y, q.uv.y + q.uv.height) * h;
    const float v1 = std::max(q.uv.y, q.uv.y + q.uv.height) * h;
    const int x0 = static_cast<int>(std::floor(u0)) - 1;
    const int y0 = static_cast<int>(std::floor(v0)) - 1;
    const PixelRect shown{x0, y0, static_cast<int>(std::ceil(u1)) + 1 - x0,
                          static_cast<int>(std::ceil(v1)) + 1 - y0};
    // Each change on its own: two far apart (a glyph on each side) miss what lies between.
    for (const PictureChange& c : q.picture->changes) {
        if (c.version > k.version && !shown.intersect({c.x, c.y, c.width, c.height}).empty()) {
            return false;
        }
    }
    return true;
}

int KeptQuads::colourStep(std::span<const DrawQuad> quads) const {
    if (quads.size() != quads_.size()) {
        return -1;
    }
    int step = 0;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const DrawQuad& q = quads[i];
        const Kept& k = quads_[i];
        if (q.color == k.color) {
            if (!sameAt(i, q)) {
                return -1;
            }
            continue;
        }
        if (q.picture.get() != k.picture || pictureVersion(q) != k.version ||
            !(q.corners == k.corners) || !(q.uv == k.uv) || !(q.clip == k.clip) ||
            q.coverage != k.coverage) {
            return -1;
        }
        step = std::max({step, std::abs(q.color.r - k.color.r), std::abs(q.color.g - k.color.g),
                         std::abs(q.color.b - k.color.b), std::abs(q.color.a - k.color.a)});
    }
    return step;
}

bool KeptQuads::same(std::span<const DrawQuad> quads) const {
    if (quads.size() != quads_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < quads.size(); ++i) {
        if (!sameAt(i, quads[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// The rectangles of a change kept apart at most; past that they are one.
constexpr std::size_t maxDamageRects = 32;
// The changed quads' places gathered at most before they are joined; past that, what holds
// them all is drawn again.
constexpr std::size_t maxChangedRects = 512;

long area(const PixelRect& r) {
    return r.empty() ? 0 : static_cast<long>(r.width) * r.height;
}

// The pixels of rectangles that do not overlap.
long area(const std::vector<PixelRect>& rects) {
    long sum = 0;
    for (const PixelRect& r : rects) {
        sum += area(r);
    }
    return sum;
}

// Adds a rectangle to the damage, joined with every one it overlaps (and those with what
// that makes), so no pixel is drawn twice.
void addDamage(std::vector<PixelRect>& damage, PixelRect rect) {
    if (rect.empty()) {
        return;
    }
    for (std::size_t i = 0; i < damage.size();) {
        if (damage[i].intersect(rect).empty()) {
            ++i;
            continue;
        }
        rect = rect.unite(damage[i]);
        damage[i] = damage.back();
        damage.pop_back();
        i = 0;  // the larger rectangle may reach ones passed already
    }
    damage.push_back(rect);
    if (damage.size() > maxDamageRects) {
        PixelRect all;
        for (const PixelRect& r : damage) {
            all = all.unite(r);
        }
        damage.assign(1, all);
    }
}

}  // namespace

ScreenCompositor::Change ScreenCompositor::compareQuads(std::span<const DrawQuad> quads,
                                                        const KeptQuads& last, bool kept,
                                                        const CanvasFit& fit,
                                                        std::vector<PixelRect>& damage) const {
    Change change;
    damage.clear();
    if (!kept || quads.size() != last.size()) {
        return change;  // nothing kept, or quads came or went: all of it
    }
    // Most frames change a few quads or none: up to the first that changed, a tight loop.
    std::size_t start = 0;
    while (start < quads.size() && last.sameAt(start, quads[start])) {
        ++start;
    }
    if (start == quads.size()) {
        change.same = true;
        return change;
    }
    const PixelRect whole{0, 0, base_.width, base_.height};
    const long half = area(whole) / 2;
    PixelRect region;
    bool any = false;
    for (std::size_t i = start; i < quads.size(); ++i) {
        const DrawQuad& now = quads[i];
        // The same picture with new pixels (glyphs added to the atlas) is a change too.
        if (last.sameAt(i, now)) {
            continue;
        }
        any = true;
        // Where it was and where it is, each on its own.
        const PixelRect to = QuadCompositor::bounds(now, fit, base_.height).intersect(whole);
        const PixelRect from =
            QuadCompositor::bounds(last.corners(i), fit, base_.height).intersect(whole);
        region = region.unite(to).unite(from);
        if (damage.size() < maxChangedRects) {
            for (const PixelRect& r : {to, from}) {
                if (!r.empty()) {
                    damage.push_back(r);
                }
            }
        } else if (area(region) > half) {
            // Hundreds of quads moved over most of the screen (a scroll): drawing it all is
            // as cheap and simpler.
            change.moved = true;
            damage.clear();
            return change;
        }
    }
    if (!any) {
        change.same = true;
        return change;
    }
    change.moved = true;
    if (region.empty()) {
        change.same = true;  // all of the change lies off the screen
        damage.clear();
        return change;
    }
    if (damage.size() >= maxChangedRects) {
        damage.assign(1, region);  // too many to keep apart: what holds them all
    } else {
        // The changed places, overlapping ones joined.
        merged_.clear();
        for (const PixelRect& r : damage) {
            addDamage(merged_, r);
        }
        damage.swap(merged_);
    }
    long damaged = 0;
    for (const PixelRect& r : damage) {
        damaged += area(r);
    }
    if (damaged > half) {
        // Past half the screen, drawing it all is as cheap and simpler.
        damage.clear();
        return change;
    }
    change.region = region;
    return change;
}

namespace {

// The pixels an upright quad placed at `corners` fills as it is painted (each edge at its
// nearest pixel boundary), for a quad whose pixels depend on nothing but that rectangle: a
// flat fill, or a picture at whole texels (`wholeTexels` of it: asked once for both of its
// places), scaled or not, no larger than the target (a larger one is made only where it
// shows). None for a quad drawn otherwise (turned, between texels).
std::optional<PixelRect> placedPixels(const std::array<Vec2, 4>& corners, const DrawQuad& quad,
                                      bool texelsWhole, const CanvasFit& fit,
                                      const PixelRect& whole) {
    if (quad.picture && !texelsWhole) {
        return std::nullopt;
    }
    const std::array<Vec2, 4> at = quadPixels(corners, quad, fit, whole.height);
    const bool upright = at[0].x == at[1].x && at[1].y == at[2].y && at[2].x == at[3].x &&
                         at[3].y == at[0].y && at[2].x > at[1].x && at[0].y > at[1].y;
    if (!upright) {
        return std::nullopt;
    }
    const int left = static_cast<int>(std::lround(at[1].x));
    const int top = static_cast<int>(std::lround(at[1].y));
    const PixelRect dst{left, top, static_cast<int>(std::lround(at[2].x)) - left,
                        static_cast<int>(std::lround(at[0].y)) - top};
    if (quad.picture && area(dst) > area(whole)) {
        return std::nullopt;
    }
    return dst;
}

// Shifts the pixels of `part` by `dx`, `dy` inside it; what moves out of it is lost. The part
// of it the shifted pixels fill.
PixelRect shiftPixels(PixelBuffer& buffer, const PixelRect& part, int dx, int dy) {
    const PixelRect from = part.intersect({part.x - dx, part.y - dy, part.width, part.height});
    if (from.empty()) {
        return {};
    }
    const auto row = [&](int y) {
        std::uint32_t* line = buffer.pixels.data() + static_cast<std::ptrdiff_t>(y) * buffer.width;
        std::memmove(line + static_cast<std::ptrdiff_t>(dy) * buffer.width + from.x + dx,
                     line + from.x, static_cast<std::size_t>(from.width) * 4);
    };
    if (dy > 0) {
        for (int y = from.y + from.height; y-- > from.y;) {
            row(y);
        }
    } else {
        for (int y = from.y; y < from.y + from.height; ++y) {
            row(y);
        }
    }
    return {from.x + dx, from.y + dy, from.width, from.height};
}

// The quads that came, went or changed in a moved layer, at most: past that, the layer is
// drawn the usual way.
constexpr std::size_t maxLayerChanges = 256;

// How a kept quad moved to become a quad of now, in whole pixels.
struct Move {
    int dx, dy;
    friend bool operator==(const Move&, const Move&) = default;
};

}  // namespace

std::optional<ScreenCompositor::LayerMove> ScreenCompositor::moveLayer(
    std::span<const DrawQuad> quads, const CanvasFit& fit, std::vector<PixelRect>& damage) const {
    const KeptQuads& last = lastQuads_;
    const std::size_t n = quads.size();
    const std::size_t m = last.size();
    const PixelRect whole{0, 0, base_.width, base_.height};
    // What stayed as it was before and after the change.
    std::size_t before = 0;
    while (before < std::min(n, m) && last.sameAt(before, quads[before])) {
        ++before;
    }
    std::size_t after = 0;
    while (after < std::min(n, m) - before && last.sameAt(m - 1 - after, quads[n - 1 - after])) {
        ++after;
    }
    const std::size_t nowEnd = n - after;
    const std::size_t wasEnd = m - after;
    if (before == nowEnd || before == wasEnd) {
        return std::nullopt;
    }
    // Everything between lies in one clip (or none: the whole screen), before and after.
    const std::optional<Rect>& clip = quads[before].clip;
    for (std::size_t j = before; j < nowEnd; ++j) {
        if (!(quads[j].clip == clip)) {
            return std::nullopt;
        }
    }
    for (std::size_t i = before; i < wasEnd; ++i) {
        if (!(last.clip(i) == clip)) {
            return std::nullopt;
        }
    }
    const PixelRect view = clip ? clipPixels(*clip, fit, whole.height).intersect(whole) : whole;
    if (view.empty()) {
        return std::nullopt;
    }
    // Under the clip, the quads before the change show one colour: the last that covers it
    // is an opaque flat fill and none after it reaches it (or none reaches it at all: black).
    // The fill may stop short of the clip's edge by a pixel where the two round otherwise:
    // what moves is what it covers, and the edge is drawn.
    PixelRect moving = view;
    for (std::size_t i = before; i-- > 0;) {
        const DrawQuad& q = quads[i];
        const PixelRect seen =
            q.clip ? whole.intersect(clipPixels(*q.clip, fit, whole.height)) : whole;
        const PixelRect reach =
            QuadCompositor::bounds(q, fit, whole.height).intersect(seen).intersect(view);
        if (reach.empty() || q.color.a == 0) {
            continue;
        }
        const std::optional<PixelRect> filled = placedPixels(q.corners, q, false, fit, whole);
        if (q.picture || q.color.a != 255 || !filled) {
            return std::nullopt;
        }
        moving = filled->intersect(seen).intersect(view);
        constexpr int edge = 2;
        if (moving.x > view.x + edge || moving.y > view.y + edge ||
            moving.x + moving.width < view.x + view.width - edge ||
            moving.y + moving.height < view.y + view.height - edge) {
            return std::nullopt;
        }
        break;
    }
    const auto moved = [&](std::size_t i, std::size_t j) -> std::optional<Move> {
        const DrawQuad& q = quads[j];
        if (!last.samePlacedAnywhere(i, q)) {
            return std::nullopt;
        }
        const bool texels = q.picture && wholeTexels(q).has_value();
        const std::optional<PixelRect> was = placedPixels(last.corners(i), q, texels, fit, whole);
        if (!was) {
            return std::nullopt;
        }
        const std::optional<PixelRect> now = placedPixels(q.corners, q, texels, fit, whole);
        if (!was || !now || was->width != now->width || was->height != now->height) {
            return std::nullopt;
        }
        return Move{now->x - was->x, now->y - was->y};
    };
    // The move: that of the first quads kept and now that match (one may have come or gone).
    std::optional<Move> move;
    std::size_t wasFirst = before;
    std::size_t nowFirst = before;
    constexpr std::size_t look = 8;
    for (std::size_t k = 0; k < look && !move; ++k) {
        if (before + k < wasEnd && (move = moved(before + k, before))) {
            wasFirst = before + k;
        } else if (before + k < nowEnd && (move = moved(before, before + k))) {
            nowFirst = before + k;
        }
    }
    if (!move) {
        return std::nullopt;
    }
    // A move between pixels leaves each quad rounding to its pixels on its own, some one way
    // and some the other: such a content is drawn the usual way.
    const auto wholePixels = [&](float canvasUnits) {
        const float pixels = canvasUnits * fit.scale;
        return std::abs(pixels - std::round(pixels)) < 1e-3f;
    };
    const Vec2 from = last.corners(wasFirst)[1];
    const Vec2 to = quads[nowFirst].corners[1];
    if (!wholePixels(to.x - from.x) || !wholePixels(to.y - from.y)) {
        return std::nullopt;
    }
    const auto movedAlong = [&](std::size_t i, std::size_t j) {
        return moved(i, j) == move;
    };
    // Each quad of now matched with a kept one in order; what is left over is drawn: a quad
    // gone where its pixels moved to, one come where it is.
    std::vector<PixelRect>& left = layerLeft_;
    left.clear();
    const auto gone = [&](std::size_t i) {
        const PixelRect b = QuadCompositor::bounds(last.corners(i), fit, whole.height);
        left.push_back(
            PixelRect{b.x + move->dx, b.y + move->dy, b.width, b.height}.intersect(view));
    };
    const auto come = [&](std::size_t j) {
        left.push_back(QuadCompositor::bounds(quads[j], fit, whole.height).intersect(view));
    };
    std::size_t i = before;
    std::size_t j = before;
    while (i < wasEnd && j < nowEnd && left.size() <= maxLayerChanges) {
        if (movedAlong(i, j)) {
            ++i;
            ++j;
            continue;
        }
        bool wentBefore = false;
        bool cameBefore = false;
        for (std::size_t k = 1; k <= look && !wentBefore && !cameBefore; ++k) {
            wentBefore = i + k < wasEnd && movedAlong(i + k, j);
            cameBefore = !wentBefore && j + k < nowEnd && movedAlong(i, j + k);
        }
        if (wentBefore) {
            gone(i++);
        } else if (cameBefore) {
            come(j++);
        } else {
            gone(i++);
            come(j++);
        }
    }
    for (; i < wasEnd; ++i) {
        gone(i);
    }
    for (; j < nowEnd; ++j) {
        come(j);
    }
    if (left.size() > maxLayerChanges) {
        return std::nullopt;
    }
    // What lies over the clip moved with its pixels: drawn again where it reaches, and where
    // its pixels were shifted to.
    for (std::size_t k = nowEnd; k < n; ++k) {
        const DrawQuad& q = quads[k];
        const PixelRect seen =
            q.clip ? whole.intersect(clipPixels(*q.clip, fit, whole.height)) : whole;
        const PixelRect reach = QuadCompositor::bounds(q, fit, whole.height).intersect(seen);
        if (q.color.a != 0 && !reach.intersect(view).empty()) {
            left.push_back(reach.intersect(view));
            left.push_back(
                PixelRect{reach.x + move->dx, reach.y + move->dy, reach.width, reach.height}
                    .intersect(view));
        }
    }
    // What of `outer` lies outside `inner` (which it holds): rows above and below, then
    // columns beside.
    const auto around = [&](const PixelRect& outer, const PixelRect& inner) {
        if (inner.empty()) {
            left.push_back(outer);
            return;
        }
        const int bottom = inner.y + inner.height;
        const int right = inner.x + inner.width;
        left.push_back({outer.x, outer.y, outer.width, inner.y - outer.y});
        left.push_back({outer.x, bottom, outer.width, outer.y + outer.height - bottom});
        left.push_back({outer.x, inner.y, inner.x - outer.x, inner.height});
        left.push_back({right, inner.y, outer.x + outer.width - right, inner.height});
    };
    // The edge the fill leaves, and the strips the move uncovers, as the shift leaves them.
    around(view, moving);
    around(moving, moving.intersect(
                       {moving.x + move->dx, moving.y + move->dy, moving.width, moving.height}));
    damage.clear();
    for (const PixelRect& r : left) {
        addDamage(damage, r);
    }
    return LayerMove{view, moving, move->dx, move->dy};
}

std::size_t ScreenCompositor::veilIndex(const DrawList& list) const {
    const Vec2 canvas = RectTransform::canvasSize();
    for (std::size_t i = 0; i < list.quads.size(); ++i) {
        const DrawQuad& q = list.quads[i];
        // A flat see-through colour (a fade's black), or a picture whose pixels change (a
        // video over the whole screen).
        const bool flat = !q.picture && q.color.a != 0 && q.color.a != 255;
        const bool changing = q.picture && !q.coverage && q.color.a != 0 && q.picture->version > 0;
        if (!flat && !changing) {
            continue;
        }
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const Vec2& c : q.corners) {
            x0 = std::min(x0, c.x);
            y0 = std::min(y0, c.y);
            x1 = std::max(x1, c.x);
            y1 = std::max(y1, c.y);
        }
        const bool whole = x0 <= 0 && y0 <= 0 && x1 >= canvas.x && y1 >= canvas.y;
        const bool unclipped =
            !q.clip || (q.clip->x <= 0 && q.clip->y <= 0 && q.clip->x + q.clip->width >= canvas.x &&
                        q.clip->y + q.clip->height >= canvas.y);
        if (whole && unclipped) {
            return i;
        }
    }
    return list.quads.size();
}

ScreenCompositor::Shown ScreenCompositor::compose(const DrawList& list, int width, int height,
                                                  float scale) {
    const PixelRect whole{0, 0, width, height};
    if (base_.width != width || base_.height != height) {
        base_.width = width;
        base_.height = height;
        base_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                            0xff000000u);
        kept_ = false;
        composedKept_ = false;
        lastShown_ = nullptr;
    }
    CanvasFit fit;
    fit.scale = scale;
    fit.canvasSize = RectTransform::canvasSize();
    // A veil is a see-through layer over the whole screen (a fade's black, a video): the
    // quads before it are the screen image, kept and drawn again only where they change; the
    // veil and the quads after it are laid over a copy of that image, again only where they
    // or the image under them changed, and all over when the veil itself did.
    const std::size_t veil = veilIndex(list);
    const bool veiled = veil < list.quads.size();
    const std::span<const DrawQuad> under = std::span(list.quads).first(veil);
    const std::span<const DrawQuad> top = std::span(list.quads).subspan(veil);
    Change change = compareQuads(under, lastQuads_, kept_, fit, damage_);
    if (!change.same && !veiled && kept_ && lastShown_ != nullptr) {
        // A scroll view's content moved by whole pixels is a layer the screen image already
        // holds: shifted, and drawn only where it uncovered, when that is less to draw.
        const long changed = change.region ? area(damage_) : area(whole);
        if (changed > area(whole) / 16) {
            if (const std::optional<LayerMove> layer = moveLayer(under, fit, layerDamage_);
                layer && area(layerDamage_) < changed) {
                shiftPixels(base_, layer->moving, layer->dx, layer->dy);
                damage_.swap(layerDamage_);
                change.region = layer->view;
                change.moved = true;
                ++layerMoves_;
            }
        }
    }
    const Change topChange = compareQuads(top, lastTop_, topKept_, fit, topDamage_);
    const bool topSame = topChange.same;
    const bool filtersSame = list.filters == lastFilters_;
    if (lastShown_ != nullptr && change.same && topSame && filtersSame) {
        return {lastShown_, std::nullopt, 0};  // nothing on the screen changed since the last frame
    }
    // Colours alone changed, under and over the veil alike (with a veil the same as last
    // frame's or moving only its colour), and the filters stayed as they were.
    int colourStep = -1;
    if (kept_ && lastShown_ != nullptr && filtersSame && top.size() == lastTop_.size()) {
        const int underStep = change.same ? 0 : lastQuads_.colourStep(under);
        const int topStep = topSame ? 0 : lastTop_.colourStep(top);
        colourStep = underStep < 0 || topStep < 0 ? -1 : std::max(underStep, topStep);
    }
    std::optional<PixelRect> changed;
    if (!change.same) {
        // Where few quads changed (a typing indicator, a clock, the pieces of a board), only
        // their rectangles are drawn again over what the screen image already holds.
        // On black, where no opaque quad covers all of a part.
        constexpr Color32 black{0, 0, 0, 255};
        const PixelRect all[] = {whole};
        painter_.paint(under, fit, base_, change.region ? std::span<const PixelRect>(damage_) : all,
                       &black);
        lastRegion_ = change.region;
        changed = change.region ? *change.region : whole;
        ++screenDraws_;
    }
    if (!change.same || change.moved) {
        lastQuads_.keep(under);
        kept_ = true;
    }
    const PixelBuffer* shown = &base_;
    if (veiled) {
        // Over the copy kept from the last frame, where the screen image or the quads over
        // it changed; all of it when the copy is not of this veil, or the veil changed.
        const bool partial = composedKept_ && composed_.width == width &&
                             composed_.height == height && (change.same || change.region) &&
                             (topChange.same || topChange.region);
        if (partial) {
            if (!change.same) {
                for (const PixelRect& part : damage_) {
                    addDamage(topDamage_, part);
                }
            }
            PixelRect all;
            for (const PixelRect& part : topDamage_) {
                copyPixels(base_, composed_, part);
                all = all.unite(part);
            }
            painter_.paint(top, fit, composed_, topDamage_);
            changed = all.empty() ? std::nullopt : std::optional<PixelRect>(all);
        } else {
            copyPixels(base_, composed_);
            painter_.paint(top, fit, composed_, nullptr);
            changed = whole;
        }
        composedKept_ = true;
        shown = &composed_;
    } else {
        composedKept_ = false;
    }
    if (list.filters.any()) {
        // The filters write a picture of their own, so the screen image stays as drawn.
        // Where only part of the picture they read changed under the same filters as the
        // last frame's, the filters run again over the rows whose result changes: the
        // changed rows, and those the glow of the changed ones reaches.
        const bool partial = filteredFrom_ == shown && filtersSame && lastShown_ == &filtered_ &&
                             filtered_.width == width && filtered_.height == height && changed &&
                             !(*changed == whole);
        if (partial) {
            const auto [first, end] = applyScreenFiltersToRows(
                list.filters, shown->bytes(), shown->pitch(), filtered_.bytes(), filtered_.pitch(),
                width, height, changed->y, changed->y + changed->height, scratch_);
            changed = PixelRect{0, first, width, end - first};
        } else {
            filtered_.width = width;
            filtered_.height = height;
            filtered_.pixels.resize(shown->pixels.size());
            applyScreenFilters(list.filters, shown->bytes(), shown->pitch(), filtered_.bytes(),
                               filtered_.pitch(), width, height, scratch_);
            changed = whole;
        }
        filteredFrom_ = shown;
        shown = &filtered_;
    } else {
        filteredFrom_ = nullptr;
    }
    if (shown != lastShown_) {
        changed = whole;
    }
    lastShown_ = shown;
    lastFilters_ = list.filters;
    if (!topChange.same || topChange.moved || !topKept_) {
        lastTop_.keep(top);
        topKept_ = true;
    }
    return {shown, changed, colourStep};
}

// ---------------------------------------------------------------------------------------

void QuadCompositor::fillPolygon(PixelBuffer& target, const std::vector<Vec2>& outline,
                                 Color32 color) {
    if (outline.size() < 3) {
        return;
    }
    std::vector<pixman_triangle_t> triangles;
    const auto fixed = [](Vec2 p) {
        return pixman_point_fixed_t{pixman_double_to_fixed(p.x), pixman_double_to_fixed(p.y)};
    };
    for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
        triangles.push_back({fixed(outline[0]), fixed(outline[i]), fixed(outline[i + 1])});
    }
    Target dst(target);
    if (dst.image == nullptr) {
        return;
    }
    pixman_composite_triangles(PIXMAN_OP_OVER, solid(color, false), dst.image, PIXMAN_a8, 0, 0, 0,
                               0, static_cast<int>(triangles.size()), triangles.data());
}

PixelRect WindowCompositor::screenPlace(const CanvasFit& fit, int height) {
    const int w = std::max(1, static_cast<int>(std::lround(fit.canvasSize.x * fit.scale)));
    const int h = std::max(1, static_cast<int>(std::lround(fit.canvasSize.y * fit.scale)));
    return {static_cast<int>(std::lround(fit.offset.x)),
            height - static_cast<int>(std::lround(fit.offset.y)) - h, w, h};
}

namespace {

// The phone's body: a dark slab with round corners around the screen (pixels, y down).
std::vector<Vec2> bodyOutline(const Rect& body, int outputHeight) {
    const float radius = body.width * 0.08f;
    const float top = static_cast<float>(outputHeight) - (body.y + body.height);
    constexpr int segments = 8;
    const std::array<Vec2, 4> corners = {
        Vec2{body.x + body.width - radius, top + radius},
        Vec2{body.x + body.width - radius, top + body.height - radius},
        Vec2{body.x + radius, top + body.height - radius}, Vec2{body.x + radius, top + radius}};
    std::vector<Vec2> outline;
    // Corner by corner, clockwise from the top right.
    for (std::size_t c = 0; c < corners.size(); ++c) {
        for (int i = 0; i <= segments; ++i) {
            const double angle = (-90.0 + 90.0 * static_cast<double>(c) + 90.0 * i / segments) *
                                 3.14159265358979 / 180.0;
            outline.push_back({corners[c].x + radius * static_cast<float>(std::cos(angle)),
                               corners[c].y + radius * static_cast<float>(std::sin(angle))});
        }
    }
    return outline;
}

// Part of the screen image (`area`, in its own pixels) into the window at `place`.
void copyInto(const PixelBuffer& screen, const PixelRect& area, PixelBuffer& window,
              const PixelRect& place) {
    const int x0 = std::max(area.x, -place.x);
    const int x1 = std::min(area.x + area.width, window.width - place.x);
    if (x1 <= x0) {
        return;
    }
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int wy = place.y + y;
        if (wy < 0 || wy >= window.height) {
            continue;
        }
        std::memcpy(&window.pixels[static_cast<std::size_t>(wy) * window.width + place.x + x0],
                    &screen.pixels[static_cast<std::size_t>(y) * screen.width + x0],
                    static_cast<std::size_t>(x1 - x0) * 4);
    }
}

}  // namespace

WindowCompositor::Shown WindowCompositor::compose(const DrawList& list, int width, int height) {
    const PhoneFrame frame =
        layoutPhoneFrame({static_cast<float>(width), static_cast<float>(height)});
    const PixelRect place = screenPlace(frame.screen, height);
    const ScreenCompositor::Shown screen =
        screen_.compose(list, place.width, place.height, frame.screen.scale);
    const PixelRect whole{0, 0, width, height};
    if (!frame.framed && place == whole && list.overlay.empty()) {
        // The phone fills the window and nothing lies over it: the screen image is the
        // window's, shown as it is rather than copied.
        const bool first = !passThrough_;
        passThrough_ = true;
        kept_ = false;  // the window's own image is not kept meanwhile
        if (first) {
            return {screen.image, whole, -1};
        }
        return {screen.image, screen.changed, screen.colourStep};
    }
    passThrough_ = false;
    const bool all = !kept_ || window_.width != width || window_.height != height ||
                     !(place == lastPlace_) || !lastOverlay_.same(list.overlay);
    std::optional<PixelRect> changed;
    if (all) {
        window_.width = width;
        window_.height = height;
        window_.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        painter_.clear(window_, nullptr, {12, 12, 16, 255});  // the desktop around the phone
        if (frame.framed) {
            painter_.fillPolygon(window_, bodyOutline(frame.body, height), {28, 28, 32, 255});
        }
        copyInto(*screen.image, {0, 0, place.width, place.height}, window_, place);
        painter_.paint(list.overlay, frame.screen, window_, nullptr);
        changed = whole;
    } else if (screen.changed) {
        copyInto(*screen.image, *screen.changed, window_, place);
        const PixelRect inWindow =
            PixelRect{place.x + screen.changed->x, place.y + screen.changed->y,
                      screen.changed->width, screen.changed->height}
                .intersect(whole);
        // The overlays over the part drawn again.
        painter_.paint(list.overlay, frame.screen, window_, &inWindow);
        changed = inWindow;
    }
    if (all) {
        lastOverlay_.keep(list.overlay);
        lastPlace_ = place;
        kept_ = true;
    }
    return {&window_, changed, all ? -1 : screen.colourStep};
}

}  // namespace engine
