// Draws a draw list with an SDL renderer: the phone's screen into an off-screen image, the
// screen filters over it, then the image letterboxed into the output or set in a desktop
// frame on a wide one; pictures as textures kept while their pictures live, clip
// rectangles, and the capture of a frame into a PNG with SDL's software renderer, which
// needs no display.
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
    const std::optional<SDL_Rect>& lastRegion() const { return lastRegion_; }
    // Where the canvas stands in such an output, for turning pointer positions around.
    static engine::CanvasFit phoneFit(int width, int height);
    // How many times the screen under a veil (or the whole screen) has been drawn, whole or
    // in part; a fade over a still screen draws it once.
    int screenDraws() const { return screenDraws_; }

private:
    SDL_Texture* textureFor(const std::shared_ptr<const engine::Picture>& picture);
    // The quads into the current target, the canvas placed by `fit` in `height` pixels;
    // with a limit, only those that reach into it, clipped to it.
    void drawQuads(const std::vector<engine::DrawQuad>& quads, const engine::CanvasFit& fit,
                   int height, const SDL_Rect* limit);
    // An upright quad (corners `at` in pixels) copied or filled as a rectangle, after the
    // batch so far is flushed; false when it is not upright or its picture part does not
    // fall on whole texels, for the triangles to draw.
    template <typename Flush>
    bool drawUpright(const engine::DrawQuad& quad, const std::array<SDL_FPoint, 4>& at,
                     SDL_Color color, SDL_Texture* texture, Flush& flush);
    // How the list differs from what the screen image holds: not at all, in a region of
    // pixels, or (no region) all of it must be drawn: nothing kept, quads added or removed,
    // new filters, or more than half the screen changed.
    struct ScreenChange {
        bool same = false;
        std::optional<SDL_Rect> region;
    };
    ScreenChange compareWithLast(const engine::DrawList& list, const engine::CanvasFit& fit,
                                 int height) const;
    // The phone's screen image of the size, drawn and filtered; none without targets.
    SDL_Texture* drawScreen(const engine::DrawList& list, int width, int height,
                            const engine::CanvasFit& fit);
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
    SDL_Texture* screen_ = nullptr;    // the phone's screen (under a veil, if any), drawn into
    SDL_Texture* composed_ = nullptr;  // the screen with the veil and what lies over it
    SDL_Texture* filtered_ = nullptr;  // the screen after the filters
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::vector<std::uint8_t> pixels_;
    engine::ScreenFilterScratch scratch_;
    bool warnedNoTargets_ = false;
    std::optional<SDL_Rect> lastRegion_;
    // What the screen image shows, so that a frame like the last is not drawn again.
    SDL_Texture* lastShown_ = nullptr;
    std::vector<engine::DrawQuad> lastQuads_;
    std::vector<std::uint64_t> lastVersions_;
    engine::ScreenFilterSettings lastFilters_;
    void rememberScreen(const engine::DrawList& list, SDL_Texture* shown);
    // A veil is a flat, see-through colour over the whole screen (a fade's black): the quads
    // before it are the screen image, kept and redrawn only where they change; the veil and
    // the quads after it are laid over a copy of that image each frame they change.
    std::size_t veilIndex(const engine::DrawList& list) const;
    bool sameTop(const engine::DrawList& list, std::size_t veil) const;
    engine::DrawList baseList_;
    engine::DrawList topList_;
    std::vector<engine::DrawQuad> lastTop_;
    std::vector<std::uint64_t> lastTopVersions_;
    int screenDraws_ = 0;
};

}  // namespace host
