// Drawing and capturing draw lists with SDL.
#include "host/sdl/SdlDrawListRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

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

void DrawListRenderer::draw(const engine::DrawList& list, int width, int height) {
    SDL_SetRenderDrawColor(renderer_, 12, 12, 16, 255);
    SDL_RenderClear(renderer_);
    const engine::CanvasFit fit =
        engine::fitCanvas({static_cast<float>(width), static_cast<float>(height)});
    // Canvas units (y up) to output pixels (y down), letterboxed.
    const auto toOutput = [&](engine::Vec2 p) {
        return SDL_FPoint{fit.offset.x + p.x * fit.scale,
                          static_cast<float>(height) - (fit.offset.y + p.y * fit.scale)};
    };
    static constexpr float u[4] = {0, 0, 1, 1};
    static constexpr float v[4] = {1, 0, 0, 1};
    static constexpr int indices[6] = {0, 1, 2, 0, 2, 3};
    for (const engine::DrawQuad& quad : list.quads) {
        if (quad.clip) {
            const SDL_FPoint topLeft = toOutput({quad.clip->x, quad.clip->y + quad.clip->height});
            const SDL_Rect clip{static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                                static_cast<int>(quad.clip->width * fit.scale + 0.5f),
                                static_cast<int>(quad.clip->height * fit.scale + 0.5f)};
            SDL_RenderSetClipRect(renderer_, &clip);
        } else {
            SDL_RenderSetClipRect(renderer_, nullptr);
        }
        const SDL_Color color{quad.color.r, quad.color.g, quad.color.b, quad.color.a};
        vertices_.clear();
        for (int i = 0; i < 4; ++i) {
            vertices_.push_back(
                {toOutput(quad.corners[static_cast<std::size_t>(i)]),
                 color,
                 {quad.uv.x + u[i] * quad.uv.width, quad.uv.y + v[i] * quad.uv.height}});
        }
        SDL_Texture* texture = quad.picture ? textureFor(quad.picture) : nullptr;
        SDL_RenderGeometry(renderer_, texture, vertices_.data(), 4, indices, 6);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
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
