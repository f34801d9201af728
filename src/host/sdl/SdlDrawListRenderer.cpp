// Showing the window's image with SDL, and capturing frames.
#include "host/sdl/SdlDrawListRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/Log.h"
#include "engine/ui/RectTransform.h"

namespace host {

// A non-null renderer_ selects texture mode in draw and present; otherwise they use the window's
// surface. Neither pointer is owned.
DrawListRenderer::DrawListRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

DrawListRenderer::DrawListRenderer(SDL_Window* window) : window_(window) {}

// SDL destroys a renderer's textures along with it, so this object must go before its renderer
// does.
DrawListRenderer::~DrawListRenderer() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
}

engine::CanvasFit DrawListRenderer::phoneFit(int width, int height) {
    return engine::layoutPhoneFrame({static_cast<float>(width), static_cast<float>(height)}).screen;
}

// Composes the image, then copies the changed part to the texture or the window's surface. The
// result stays true over several draws until present is called, even if the later ones change
// nothing.
bool DrawListRenderer::draw(const engine::DrawList& list, int width, int height, bool whole) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const engine::WindowCompositor::Shown shown = compositor_.compose(list, width, height);
    image_ = shown.image;
    // Sending everything again counts as more than a colour change, hence -1.
    colourStep_ = whole ? -1 : shown.colourStep;
    std::optional<engine::PixelRect> changed = shown.changed;
    const engine::PixelRect all{0, 0, width, height};
    if (whole) {
        changed = all;
    }
    // The address of a rectangle's first pixel, at 4 bytes each: with a pitch of 400, x 10 and y 2
    // lie 840 bytes in.
    const auto first = [&](const engine::PixelRect& r) {
        return shown.image->bytes() + static_cast<std::ptrdiff_t>(r.y) * shown.image->pitch() +
               static_cast<std::ptrdiff_t>(r.x) * 4;
    };
    if (renderer_ != nullptr) {
        // A texture cannot be resized, so a new output size needs a new one.
        if (texture_ == nullptr || textureWidth_ != width || textureHeight_ != height) {
            if (texture_ != nullptr) {
                SDL_DestroyTexture(texture_);
            }
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            if (texture_ == nullptr) {
                engine::EngineLog::error(std::string("No texture for the window's image: ") +
                                         SDL_GetError());
                return false;
            }
            // The image is already composited: its pixels replace the output's, and their alpha
            // must not blend again.
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
            textureWidth_ = width;
            textureHeight_ = height;
            // A new texture starts with undefined content, so a partial update would leave the
            // rest of it as garbage.
            changed = all;
        }
        if (changed) {
            const SDL_Rect rect{changed->x, changed->y, changed->width, changed->height};
            SDL_UpdateTexture(texture_, &rect, first(*changed), shown.image->pitch());
            unshown_ = true;
        }
        // The whole texture is copied even for a small change, because SDL does not promise that
        // the back buffer survives a present.
        if (unshown_) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        }
        return unshown_;
    }
    // Asked for on each draw, since resizing the window invalidates the earlier surface. The
    // window owns it, so it is not freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return false;
    }
    // A different surface holds nothing of the earlier image, so all of it has to go out.
    if (surface != surface_ || surface->w != width || surface->h != height) {
        surface_ = surface;
        changed = all;
    }
    // Clipped to the surface, whose size can differ from the one asked for; writing past it would
    // overrun its pixels.
    const engine::PixelRect area =
        changed ? changed->intersect({0, 0, surface->w, surface->h}) : engine::PixelRect{};
    if (!area.empty()) {
        // To the window's own pixel format (the order of its channels), only where it
        // changed.
        const bool locked = SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) == 0;
        auto* to = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(area.y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(area.x) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(area.width, area.height, SDL_PIXELFORMAT_ABGR8888, first(area),
                          shown.image->pitch(), surface->format->format, to, surface->pitch);
        if (locked) {
            SDL_UnlockSurface(surface);
        }
        // Several draws may come before one present, so their areas are joined to keep the earlier
        // ones from being lost.
        pending_ = pending_ ? pending_->unite(area) : area;
        unshown_ = true;
    }
    return unshown_;
}

// In surface mode nothing happens when no area is pending; in texture mode SDL presents
// regardless, so draw's result tells whether a call is worthwhile.
void DrawListRenderer::present() {
    if (renderer_ != nullptr) {
        SDL_RenderPresent(renderer_);
    } else if (pending_) {
        const SDL_Rect rect{pending_->x, pending_->y, pending_->width, pending_->height};
        SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
        pending_.reset();
    }
    unshown_ = false;
}

engine::Result<void> savePng(const engine::PixelBuffer& image, const std::string& pngPath) {
    // The surface borrows the image's pixels without copying them. Saving only reads them, which
    // is why the const_cast is acceptable, and freeing the surface leaves them in place.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.bytes()), image.width,
                                           image.height, 32, image.pitch(), SDL_PIXELFORMAT_RGBA32);
    const bool saved = surface != nullptr && IMG_SavePNG(surface, pngPath.c_str()) == 0;
    engine::Result<void> result;
    if (!saved) {
        result = engine::fail(std::string("the capture was not written: ") + SDL_GetError());
    }
    // SDL accepts null here, so a surface that could not be created needs no separate path.
    SDL_FreeSurface(surface);
    return result;
}

engine::Result<void> captureFrame(const engine::DrawList& list, int width, int height,
                                  const std::string& pngPath) {
    // A compositor of its own keeps the capture apart from any window's state. It must outlive
    // savePng, which reads the image it composed.
    engine::WindowCompositor compositor;
    const engine::WindowCompositor::Shown shown = compositor.compose(list, width, height);
    return savePng(*shown.image, pngPath);
}

}  // namespace host
