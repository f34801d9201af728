// Draws a draw list with an SDL renderer: the phone's screen composited in memory (with its
// filters) and uploaded where it changed into one streaming texture, that image letterboxed
// into the output or set in a desktop frame on a wide one, and the window's overlays over
// it as textured quads (pictures kept as textures while they live); and the capture of a
// frame into a PNG with SDL's software renderer, which needs no display.
#pragma once

#include <SDL_pixels.h>
#include <SDL_rect.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Compositor.h"
#include "engine/render/DrawList.h"
#include "host/sdl/FrameCapture.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace host {

class DrawListRenderer {
public:
    explicit DrawListRenderer(SDL_Renderer* renderer);
    ~DrawListRenderer();
    DrawListRenderer(const DrawListRenderer&) = delete;
    DrawListRenderer& operator=(const DrawListRenderer&) = delete;

    // Clears to the desktop colour and draws the quads into a `width` × `height` output.
    void draw(const engine::DrawList& list, int width, int height);
    // The part of the screen image the last draw redrew, or none when it redrew all of it
    // (or nothing).
    const std::optional<engine::PixelRect>& lastRegion() const { return compositor_.lastRegion(); }
    // Where the canvas stands in such an output, for turning pointer positions around.
    static engine::CanvasFit phoneFit(int width, int height);
    // How many times the screen under a veil (or the whole screen) has been drawn, whole or
    // in part; a fade over a still screen draws it once.
    int screenDraws() const { return compositor_.screenDraws(); }

private:
    SDL_Texture* textureFor(const std::shared_ptr<const engine::Picture>& picture);
    // The quads into the current target (the window's overlays), the canvas placed by `fit`
    // in `height` pixels.
    void drawQuads(const std::vector<engine::DrawQuad>& quads, const engine::CanvasFit& fit,
                   int height);
    // An upright quad (corners `at` in pixels) copied or filled as a rectangle, after the
    // batch so far is flushed; false when it is not upright or its picture part does not
    // fall on whole texels, for the triangles to draw.
    template <typename Flush>
    bool drawUpright(const engine::DrawQuad& quad, const std::array<SDL_FPoint, 4>& at,
                     SDL_Color color, SDL_Texture* texture, Flush& flush);
    // The phone's screen image of the size, composited and filtered, in the texture; none
    // when there is no texture.
    SDL_Texture* showScreen(const engine::DrawList& list, int width, int height, float scale);
    void drawBody(const engine::Rect& body, int outputHeight);

    SDL_Renderer* renderer_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    struct CachedTexture {
        std::weak_ptr<const engine::Picture> picture;
        SDL_Texture* texture = nullptr;
        std::uint64_t version = 0;
    };
    std::map<const engine::Picture*, CachedTexture> textures_;
    engine::ScreenCompositor compositor_;
    SDL_Texture* screen_ = nullptr;  // the screen image, as the compositor last showed it
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    bool warnedNoTexture_ = false;
};

}  // namespace host
