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
    if (screen_ != nullptr) {
        SDL_DestroyTexture(screen_);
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

bool operator!=(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h;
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
    const std::optional<engine::PixelRect> texels = engine::wholeTexels(quad);
    if (texture == nullptr || !texels) {
        return false;
    }
    flush(texture);
    const SDL_Rect src{texels->x, texels->y, texels->width, texels->height};
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_RenderCopy(renderer_, texture, &src, &dst);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    return true;
}

void DrawListRenderer::drawQuads(const std::vector<engine::DrawQuad>& quads,
                                 const engine::CanvasFit& fit, int height) {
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
    SDL_RenderSetClipRect(renderer_, nullptr);
    vertices_.clear();
    indices_.clear();
    for (const engine::DrawQuad& quad : quads) {
        bool clipped = false;
        SDL_Rect clip{};
        if (quad.clip) {
            const engine::PixelRect own = engine::clipPixels(*quad.clip, fit, height);
            clip = {own.x, own.y, own.width, own.height};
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
        const std::array<engine::Vec2, 4> placed = engine::quadPixels(quad, fit, height);
        std::array<SDL_FPoint, 4> at{};
        for (std::size_t i = 0; i < 4; ++i) {
            at[i] = {placed[i].x, placed[i].y};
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

SDL_Texture* DrawListRenderer::showScreen(const engine::DrawList& list, int width, int height,
                                          float scale) {
    // The screen is composited in memory; only what changed goes to the texture.
    const engine::ScreenCompositor::Shown shown = compositor_.compose(list, width, height, scale);
    bool all = false;
    if (screen_ == nullptr || screenWidth_ != width || screenHeight_ != height) {
        if (screen_ != nullptr) {
            SDL_DestroyTexture(screen_);
        }
        screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
        if (screen_ == nullptr) {
            return nullptr;
        }
        SDL_SetTextureBlendMode(screen_, SDL_BLENDMODE_NONE);
        screenWidth_ = width;
        screenHeight_ = height;
        all = true;
    }
    if (all || shown.changed) {
        const engine::PixelRect area =
            all ? engine::PixelRect{0, 0, width, height} : *shown.changed;
        const SDL_Rect rect{area.x, area.y, area.width, area.height};
        const std::uint8_t* first = shown.image->bytes() +
                                    static_cast<std::ptrdiff_t>(area.y) * shown.image->pitch() +
                                    static_cast<std::ptrdiff_t>(area.x) * 4;
        SDL_UpdateTexture(screen_, &rect, first, shown.image->pitch());
    }
    return screen_;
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
    SDL_Texture* screen = showScreen(list, screenWidth, screenHeight, fit.scale);
    SDL_SetRenderDrawColor(renderer_, 12, 12, 16, 255);
    SDL_RenderClear(renderer_);
    if (frame.framed) {
        drawBody(frame.body, height);
    }
    if (screen == nullptr) {
        // No texture for the screen image: the quads straight into the output, without the
        // screen filters.
        if (list.filters.any() && !warnedNoTexture_) {
            warnedNoTexture_ = true;
            engine::EngineLog::warning("No texture for the screen image: no screen filters");
        }
        drawQuads(list.quads, fit, height);
    } else {
        const SDL_Rect where{static_cast<int>(std::lround(fit.offset.x)),
                             height - static_cast<int>(std::lround(fit.offset.y)) - screenHeight,
                             screenWidth, screenHeight};
        SDL_RenderCopy(renderer_, screen, nullptr, &where);
    }
    // The overlays over the whole window: the desktop's controls and covers.
    if (!list.overlay.empty()) {
        drawQuads(list.overlay, fit, height);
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
