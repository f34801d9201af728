// The output a frame is drawn into in the benchmarks, as the game draws it on a machine with
// no graphics device: a hidden window of SDL's dummy video driver, the frame written into the
// window's own surface only where it changed, then presented.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/render/DrawList.h"
#include "host/sdl/SdlDrawListRenderer.h"

namespace bench_support {

class SoftwareWindow {
public:
    SoftwareWindow(int width = 540, int height = 960) : width_(width), height_(height) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return;
        }
        window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_HIDDEN);
        if (window_ != nullptr && SDL_GetWindowSurface(window_) != nullptr) {
            drawer_ = std::make_unique<host::DrawListRenderer>(window_);
        }
    }
    ~SoftwareWindow() {
        drawer_.reset();
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SoftwareWindow(const SoftwareWindow&) = delete;
    SoftwareWindow& operator=(const SoftwareWindow&) = delete;

    // False when SDL could give no window (the benchmark then skips with SDL's error).
    bool ready() const { return drawer_ != nullptr; }
    const char* error() const { return SDL_GetError(); }
    // One frame of the list, drawn and presented as the game's host does.
    void draw(const engine::DrawList& list) {
        if (drawer_->draw(list, width_, height_)) {
            drawer_->present();
        }
    }
    host::DrawListRenderer& drawer() { return *drawer_; }

private:
    int width_;
    int height_;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<host::DrawListRenderer> drawer_;
};

}  // namespace bench_support
