// Shows a draw list in an SDL window: the whole window's image is composited in memory (the
// phone's screen with its filters, the desktop frame, the overlays) and only the part that
// changed goes out: into one streaming texture that an SDL renderer copies to the output
// (where there is a graphics device), or straight into the window's own surface (where
// there is none). Also the capture of a frame into a PNG, which needs no display.
#pragma once

#include <optional>
#include <string>

#include "engine/render/Compositor.h"
#include "engine/render/DrawList.h"
#include "host/sdl/FrameCapture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace host {

class DrawListRenderer {
public:
    // Through a renderer, or into the window's own surface.
    explicit DrawListRenderer(SDL_Renderer* renderer);
    explicit DrawListRenderer(SDL_Window* window);
    ~DrawListRenderer();
    DrawListRenderer(const DrawListRenderer&) = delete;
    DrawListRenderer& operator=(const DrawListRenderer&) = delete;

    // Draws the list into a `width` × `height` output; with `whole`, all of it goes out
    // again (the window was uncovered), not only what changed. Whether there is anything
    // the output does not show yet: false when the frame shows what was presented last.
    bool draw(const engine::DrawList& list, int width, int height, bool whole = false);
    // Shows what the draws since the last present changed.
    void present();
    // The window's image as the last draw left it.
    const engine::PixelBuffer* image() const { return image_; }
    // The part of the screen image the last draw drew again, or none when it drew all of it
    // (or nothing).
    const std::optional<engine::PixelRect>& lastRegion() const {
        return compositor_.screen().lastRegion();
    }
    // How far colours alone moved in the last draw (the largest change of a channel; 0 when
    // nothing changed), or -1 when anything else changed.
    int lastColourStep() const { return colourStep_; }
    // Where the canvas stands in such an output, for turning pointer positions around.
    static engine::CanvasFit phoneFit(int width, int height);
    // How many times the screen under a veil (or the whole screen) has been drawn, whole or
    // in part; a fade over a still screen draws it once.
    int screenDraws() const { return compositor_.screen().screenDraws(); }

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Window* window_ = nullptr;
    engine::WindowCompositor compositor_;
    const engine::PixelBuffer* image_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // renderer mode: the window's image
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    SDL_Surface* surface_ = nullptr;  // surface mode: the window's surface last drawn into
    std::optional<engine::PixelRect> pending_;  // surface mode: changed, not yet shown
    bool unshown_ = false;                      // drawn since the last present
    int colourStep_ = -1;
};

// Writes a window's image (RGBA) as a PNG.
engine::Result<void> savePng(const engine::PixelBuffer& image, const std::string& pngPath);

}  // namespace host
