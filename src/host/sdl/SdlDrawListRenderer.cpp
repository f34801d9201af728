// Drawing and capturing draw lists with SDL.
#include "host/sdl/SdlDrawListRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cmath>
#include <optional>

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace host {

DrawListRenderer::DrawListRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    // Untextured quads blend by their alpha, as textured ones do.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

DrawListRenderer::~DrawListRenderer() {
    for (auto& [picture, cached] : textures_) {
        if (cached.texture != nullptr) {
            SDL_DestroyTexture(cached.texture);
        }
    }
    for (SDL_Texture* texture : {screen_, composed_, filtered_}) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
    }
}

engine::CanvasFit DrawListRenderer::phoneFit(int width, int height) {
    return engine::layoutPhoneFrame({static_cast<float>(width), static_cast<float>(height)}).screen;
}

SDL_Texture* DrawListRenderer::textureFor(const std::shared_ptr<const engine::Picture>& picture) {
    auto it = textures_.find(picture.get());
    if (it != textures_.end() && it->second.picture.expired()) {
        // Another picture took the address of one that is gone.
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
        it = textures_.end();
    }
    if (it == textures_.end()) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              picture->width, picture->height);
        if (texture != nullptr) {
            SDL_UpdateTexture(texture, nullptr, picture->rgba.data(), picture->width * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        textures_[picture.get()] = {picture, texture, picture->version};
        return texture;
    }
    if (it->second.version != picture->version && it->second.texture != nullptr) {
        // The picture changed since it was uploaded (new glyphs in the atlas).
        SDL_UpdateTexture(it->second.texture, nullptr, picture->rgba.data(), picture->width * 4);
        it->second.version = picture->version;
    }
    return it->second.texture;
}

namespace {

// Canvas units (y up) to target pixels (y down).
SDL_FPoint toPixels(const engine::CanvasFit& fit, int height, engine::Vec2 p) {
    return SDL_FPoint{fit.offset.x + p.x * fit.scale,
                      static_cast<float>(height) - (fit.offset.y + p.y * fit.scale)};
}

// The whole pixels a quad touches, with a pixel to spare for filtering at its edges.
SDL_Rect pixelBounds(const engine::DrawQuad& quad, const engine::CanvasFit& fit, int height) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const engine::Vec2& corner : quad.corners) {
        const SDL_FPoint p = toPixels(fit, height, corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const int left = static_cast<int>(std::floor(x0)) - 1;
    const int top = static_cast<int>(std::floor(y0)) - 1;
    return {left, top, static_cast<int>(std::ceil(x1)) + 1 - left,
            static_cast<int>(std::ceil(y1)) + 1 - top};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

bool operator!=(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h;
}

}  // namespace

namespace {

// The texel a texture coordinate falls on, when it falls on a whole texel.
std::optional<int> wholeTexel(float coordinate, int size) {
    const float texel = coordinate * static_cast<float>(size);
    const float whole = std::round(texel);
    if (std::abs(texel - whole) > 0.01f) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

}  // namespace

template <typename Flush>
bool DrawListRenderer::drawUpright(const engine::DrawQuad& quad,
                                   const std::array<SDL_FPoint, 4>& at, SDL_Color color,
                                   SDL_Texture* texture, Flush& flush) {
    // Corners in the draw list's order: bottom left, top left, top right, bottom right. An
    // upright quad is copied as a rectangle: the software renderer's triangles overflow on
    // large pictures (they sample outside the texture), and a copy costs less.
    if (at[0].x != at[1].x || at[1].y != at[2].y || at[2].x != at[3].x || at[3].y != at[0].y ||
        at[2].x <= at[1].x || at[0].y <= at[1].y) {
        return false;
    }
    // Each edge to its nearest pixel boundary, so that quads sharing an edge (the parts of a
    // nine-sliced picture) meet without a gap or an overlap.
    const int left = static_cast<int>(std::lround(at[1].x));
    const int top = static_cast<int>(std::lround(at[1].y));
    const SDL_Rect dst{left, top, static_cast<int>(std::lround(at[2].x)) - left,
                       static_cast<int>(std::lround(at[0].y)) - top};
    if (dst.w <= 0 || dst.h <= 0) {
        return true;  // covers no pixel centre
    }
    if (!quad.picture) {
        flush(texture);
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        SDL_RenderFillRect(renderer_, &dst);
        return true;
    }
    const int w = quad.picture->width;
    const int h = quad.picture->height;
    const auto x0 = wholeTexel(quad.uv.x, w);
    const auto y0 = wholeTexel(quad.uv.y, h);
    const auto x1 = wholeTexel(quad.uv.x + quad.uv.width, w);
    const auto y1 = wholeTexel(quad.uv.y + quad.uv.height, h);
    if (texture == nullptr || !x0 || !y0 || !x1 || !y1 || *x1 <= *x0 || *y1 <= *y0) {
        return false;
    }
    flush(texture);
    const SDL_Rect src{*x0, *y0, *x1 - *x0, *y1 - *y0};
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_RenderCopy(renderer_, texture, &src, &dst);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

void DrawListRenderer::drawQuads(const std::vector<engine::DrawQuad>& quads,
                                 const engine::CanvasFit& fit, int height, const SDL_Rect* limit) {
    static constexpr float u[4] = {0, 0, 1, 1};
    static constexpr float v[4] = {1, 0, 0, 1};
    // Quads in a row with the same picture and clip go to the renderer together.
    const auto flush = [this](SDL_Texture* texture) {
        if (!indices_.empty()) {
            SDL_RenderGeometry(renderer_, texture, vertices_.data(),
                               static_cast<int>(vertices_.size()), indices_.data(),
                               static_cast<int>(indices_.size()));
        }
        vertices_.clear();
        indices_.clear();
    };
    SDL_Texture* batchTexture = nullptr;
    const engine::Picture* batchPicture = nullptr;
    bool batchClipped = false;
    SDL_Rect batchClip{};
    bool first = true;
    SDL_RenderSetClipRect(renderer_, limit);
    vertices_.clear();
    indices_.clear();
    for (const engine::DrawQuad& quad : quads) {
        // Only what falls in the region being drawn again, clipped to it.
        if (limit != nullptr) {
            const SDL_Rect bounds = pixelBounds(quad, fit, height);
            if (SDL_HasIntersection(&bounds, limit) == SDL_FALSE) {
                continue;
            }
        }
        bool clipped = limit != nullptr;
        SDL_Rect clip = limit != nullptr ? *limit : SDL_Rect{};
        if (quad.clip) {
            const SDL_FPoint topLeft =
                toPixels(fit, height, {quad.clip->x, quad.clip->y + quad.clip->height});
            const SDL_Rect own{static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                               static_cast<int>(quad.clip->width * fit.scale + 0.5f),
                               static_cast<int>(quad.clip->height * fit.scale + 0.5f)};
            if (clipped) {
                SDL_IntersectRect(&own, limit, &clip);
            } else {
                clip = own;
            }
            clipped = true;
        }
        if (first || quad.picture.get() != batchPicture || clipped != batchClipped ||
            (clipped && clip != batchClip)) {
            flush(batchTexture);
            if (first || clipped != batchClipped || (clipped && clip != batchClip)) {
                SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
            }
            batchPicture = quad.picture.get();
            batchTexture = quad.picture ? textureFor(quad.picture) : nullptr;
            batchClipped = clipped;
            batchClip = clip;
            first = false;
        }
        const SDL_Color color{quad.color.r, quad.color.g, quad.color.b, quad.color.a};
        const int base = static_cast<int>(vertices_.size());
        std::array<SDL_FPoint, 4> at{};
        for (std::size_t i = 0; i < 4; ++i) {
            at[i] = toPixels(fit, height, quad.corners[i]);
        }
        if (quad.picture && at[0].x == at[1].x && at[1].y == at[2].y) {
            // An upright picture drawn at its own pixel size (a glyph made for this window)
            // moves onto whole pixels, so its texels land on pixels and it stays sharp.
            const float texelsWide = quad.uv.width * static_cast<float>(quad.picture->width);
            const float texelsHigh = quad.uv.height * static_cast<float>(quad.picture->height);
            if (std::abs((at[2].x - at[1].x) - texelsWide) < 0.01f &&
                std::abs((at[0].y - at[1].y) - texelsHigh) < 0.01f) {
                const float dx = std::round(at[1].x) - at[1].x;
                const float dy = std::round(at[1].y) - at[1].y;
                for (SDL_FPoint& p : at) {
                    p.x += dx;
                    p.y += dy;
                }
            }
        }
        if (drawUpright(quad, at, color, batchTexture, flush)) {
            continue;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            vertices_.push_back(
                {at[i],
                 color,
                 {quad.uv.x + u[i] * quad.uv.width, quad.uv.y + v[i] * quad.uv.height}});
        }
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    flush(batchTexture);
    SDL_RenderSetClipRect(renderer_, nullptr);
}

DrawListRenderer::ScreenChange DrawListRenderer::compareWithLast(const engine::DrawList& list,
                                                                 const engine::CanvasFit& fit,
                                                                 int height) const {
    ScreenChange change;
    if (lastShown_ == nullptr || list.quads.size() != lastQuads_.size()) {
        return change;  // nothing kept, or quads came or went: all of it
    }
    std::optional<SDL_Rect> region;
    for (std::size_t i = 0; i < list.quads.size(); ++i) {
        const engine::DrawQuad& now = list.quads[i];
        // The same picture with new pixels (glyphs added to the atlas) is a change too.
        if (now == lastQuads_[i] && engine::pictureVersion(now) == lastVersions_[i]) {
            continue;
        }
        const SDL_Rect changed =
            unite(pixelBounds(now, fit, height), pixelBounds(lastQuads_[i], fit, height));
        region = region ? unite(*region, changed) : changed;
    }
    if (!region) {
        change.same = list.filters == lastFilters_;
        return change;  // the same quads under new filters: all of it, filtered anew
    }
    const SDL_Rect whole{0, 0, screenWidth_, screenHeight_};
    SDL_Rect inside{};
    // Past half the screen, drawing it all is as cheap and simpler.
    if (SDL_IntersectRect(&*region, &whole, &inside) == SDL_TRUE &&
        static_cast<long>(inside.w) * inside.h * 2 <= static_cast<long>(whole.w) * whole.h) {
        change.region = inside;
    }
    return change;
}

void DrawListRenderer::rememberScreen(const engine::DrawList& list, SDL_Texture* shown) {
    lastShown_ = shown;
    lastQuads_ = list.quads;
    lastFilters_ = list.filters;
    lastVersions_.resize(list.quads.size());
    for (std::size_t i = 0; i < list.quads.size(); ++i) {
        lastVersions_[i] = engine::pictureVersion(list.quads[i]);
    }
}

SDL_Texture* DrawListRenderer::drawScreen(const engine::DrawList& list, int width, int height,
                                          const engine::CanvasFit& fit) {
    if (!SDL_RenderTargetSupported(renderer_)) {
        return nullptr;
    }
    if (screen_ == nullptr || screenWidth_ != width || screenHeight_ != height) {
        for (SDL_Texture** texture : {&screen_, &composed_, &filtered_}) {
            if (*texture != nullptr) {
                SDL_DestroyTexture(*texture);
                *texture = nullptr;
            }
        }
        screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                                    width, height);
        if (screen_ == nullptr) {
            return nullptr;
        }
        screenWidth_ = width;
        screenHeight_ = height;
        lastShown_ = nullptr;
    }
    engine::CanvasFit local = fit;
    local.offset = {0, 0};
    const std::size_t veil = veilIndex(list);
    const bool veiled = veil < list.quads.size();
    const engine::DrawList* base = &list;
    if (veiled) {
        baseList_.quads.assign(list.quads.begin(),
                               list.quads.begin() + static_cast<std::ptrdiff_t>(veil));
        baseList_.filters = list.filters;
        topList_.quads.assign(list.quads.begin() + static_cast<std::ptrdiff_t>(veil),
                              list.quads.end());
        base = &baseList_;
    }
    const ScreenChange change = compareWithLast(*base, local, height);
    const bool topSame = sameTop(list, veil);
    if (change.same && topSame) {
        return lastShown_;  // nothing on the screen changed since the last frame
    }
    if (!change.same) {
        // Where few quads changed (a typing indicator, a clock), only their region is drawn
        // again over what the screen image already holds.
        const std::optional<SDL_Rect>& region = change.region;
        SDL_SetRenderTarget(renderer_, screen_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        if (region) {
            // A clear ignores the clip rectangle: the region is painted black instead.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_RenderFillRect(renderer_, &*region);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        } else {
            SDL_RenderClear(renderer_);
        }
        drawQuads(base->quads, local, height, region ? &*region : nullptr);
        lastRegion_ = region;
        ++screenDraws_;
    }
    SDL_Texture* shown = screen_;
    if (veiled) {
        if (composed_ == nullptr) {
            composed_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                          SDL_TEXTUREACCESS_TARGET, width, height);
        }
        if (composed_ != nullptr) {
            SDL_SetRenderTarget(renderer_, composed_);
            SDL_SetTextureBlendMode(screen_, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
            drawQuads(topList_.quads, local, height, nullptr);
            shown = composed_;
        }
    } else {
        SDL_SetRenderTarget(renderer_, screen_);
    }
    if (list.filters.any()) {
        // The filters work on the screen's pixels: read back, filtered, shown from a copy.
        const int pitch = width * 4;
        pixels_.resize(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels_.data(),
                                 pitch) == 0) {
            engine::applyScreenFilters(list.filters, pixels_.data(), width, height, pitch,
                                       scratch_);
            if (filtered_ == nullptr) {
                filtered_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                              SDL_TEXTUREACCESS_STREAMING, width, height);
            }
            if (filtered_ != nullptr &&
                SDL_UpdateTexture(filtered_, nullptr, pixels_.data(), pitch) == 0) {
                shown = filtered_;
            }
        }
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetTextureBlendMode(shown, SDL_BLENDMODE_NONE);
    rememberScreen(*base, shown);
    lastTop_.assign(
        list.quads.begin() + static_cast<std::ptrdiff_t>(std::min(veil, list.quads.size())),
        list.quads.end());
    lastTopVersions_.resize(lastTop_.size());
    for (std::size_t i = 0; i < lastTop_.size(); ++i) {
        lastTopVersions_[i] = engine::pictureVersion(lastTop_[i]);
    }
    return shown;
}

std::size_t DrawListRenderer::veilIndex(const engine::DrawList& list) const {
    const engine::Vec2 canvas = engine::RectTransform::canvasSize();
    for (std::size_t i = 0; i < list.quads.size(); ++i) {
        const engine::DrawQuad& q = list.quads[i];
        if (q.picture || q.color.a == 0 || q.color.a == 255) {
            continue;
        }
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const engine::Vec2& c : q.corners) {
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

bool DrawListRenderer::sameTop(const engine::DrawList& list, std::size_t veil) const {
    const std::size_t first = std::min(veil, list.quads.size());
    if (list.quads.size() - first != lastTop_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lastTop_.size(); ++i) {
        const engine::DrawQuad& now = list.quads[first + i];
        if (!(now == lastTop_[i]) || engine::pictureVersion(now) != lastTopVersions_[i]) {
            return false;
        }
    }
    return true;
}

void DrawListRenderer::drawBody(const engine::Rect& body, int outputHeight) {
    // The phone's body: a dark rounded slab around the screen.
    const float radius = body.width * 0.08f;
    const float top = static_cast<float>(outputHeight) - (body.y + body.height);
    const SDL_Color color{28, 28, 32, 255};
    constexpr int segments = 8;
    vertices_.clear();
    const SDL_FPoint centre{body.x + body.width / 2, top + body.height / 2};
    vertices_.push_back({centre, color, {0, 0}});
    // The outline, corner by corner, clockwise from the top right.
    const std::array<SDL_FPoint, 4> corners = {
        SDL_FPoint{body.x + body.width - radius, top + radius},
        SDL_FPoint{body.x + body.width - radius, top + body.height - radius},
        SDL_FPoint{body.x + radius, top + body.height - radius},
        SDL_FPoint{body.x + radius, top + radius}};
    for (std::size_t c = 0; c < corners.size(); ++c) {
        for (int i = 0; i <= segments; ++i) {
            const double angle =
                (-90.0 + 90.0 * static_cast<double>(c) + 90.0 * i / segments) * M_PI / 180.0;
            vertices_.push_back({{corners[c].x + radius * static_cast<float>(std::cos(angle)),
                                  corners[c].y + radius * static_cast<float>(std::sin(angle))},
                                 color,
                                 {0, 0}});
        }
    }
    indices_.clear();
    const int rim = static_cast<int>(vertices_.size()) - 1;
    for (int i = 1; i <= rim; ++i) {
        indices_.insert(indices_.end(), {0, i, i == rim ? 1 : i + 1});
    }
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

void DrawListRenderer::draw(const engine::DrawList& list, int width, int height) {
    const engine::PhoneFrame frame =
        engine::layoutPhoneFrame({static_cast<float>(width), static_cast<float>(height)});
    const engine::CanvasFit& fit = frame.screen;
    const int screenWidth =
        std::max(1, static_cast<int>(std::lround(fit.canvasSize.x * fit.scale)));
    const int screenHeight =
        std::max(1, static_cast<int>(std::lround(fit.canvasSize.y * fit.scale)));
    SDL_Texture* screen = drawScreen(list, screenWidth, screenHeight, fit);
    SDL_SetRenderDrawColor(renderer_, 12, 12, 16, 255);
    SDL_RenderClear(renderer_);
    if (frame.framed) {
        drawBody(frame.body, height);
    }
    if (screen == nullptr) {
        // No off-screen images on this renderer: the screen straight into the output,
        // without its filters.
        if (list.filters.any() && !warnedNoTargets_) {
            warnedNoTargets_ = true;
            engine::EngineLog::warning(
                "The renderer draws no off-screen images: no screen filters");
        }
        drawQuads(list.quads, fit, height, nullptr);
    } else {
        const SDL_Rect where{static_cast<int>(std::lround(fit.offset.x)),
                             height - static_cast<int>(std::lround(fit.offset.y)) - screenHeight,
                             screenWidth, screenHeight};
        SDL_RenderCopy(renderer_, screen, nullptr, &where);
    }
    // The overlays over the whole window: the desktop's controls and covers.
    if (!list.overlay.empty()) {
        drawQuads(list.overlay, fit, height, nullptr);
    }
}

bool captureFrame(const engine::DrawList& list, int width, int height, const std::string& pngPath,
                  std::string* error) {
    const auto fail = [error](const char* what) {
        if (error != nullptr) {
            *error = std::string(what) + ": " + SDL_GetError();
        }
        return false;
    };
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return fail("no surface for the capture");
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        SDL_FreeSurface(surface);
        return fail("no software renderer for the capture");
    }
    {
        DrawListRenderer drawer(renderer);
        drawer.draw(list, width, height);
        SDL_RenderPresent(renderer);
    }
    const bool saved = IMG_SavePNG(surface, pngPath.c_str()) == 0;
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return saved || fail("the capture was not written");
}

}  // namespace host
