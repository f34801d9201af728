// Draws a draw list with an SDL renderer: the phone's canvas letterboxed into the output,
// pictures as textures kept while their pictures live, clip rectangles, and the capture of
// a frame into a PNG with SDL's software renderer, which needs no display.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/DrawList.h"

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

private:
    SDL_Texture* textureFor(const std::shared_ptr<const engine::Picture>& picture);

    SDL_Renderer* renderer_;
    std::vector<SDL_Vertex> vertices_;
    struct CachedTexture {
        std::weak_ptr<const engine::Picture> picture;
        SDL_Texture* texture = nullptr;
        std::uint64_t version = 0;
    };
    std::map<const engine::Picture*, CachedTexture> textures_;
};

// Renders the list at the size into a PNG file; false (and the reason) when it cannot.
bool captureFrame(const engine::DrawList& list, int width, int height, const std::string& pngPath,
                  std::string* error);

}  // namespace host
