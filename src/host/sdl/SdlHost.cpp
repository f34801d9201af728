// SdlHost: SDL2 window, renderer and event translation.
#include "host/sdl/SdlHost.h"

#include <SDL.h>

#include <map>
#include <memory>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/render/DrawList.h"

namespace host {

struct SdlHost::Devices {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_AudioDeviceID audio = 0;
    bool fullscreen = false;
    engine::DrawList drawList;
    std::vector<SDL_Vertex> vertices;
    // Textures of the pictures drawn, kept while their picture lives.
    std::map<const engine::Picture*, std::pair<std::weak_ptr<const engine::Picture>, SDL_Texture*>>
        textures;

    SDL_Texture* textureFor(const std::shared_ptr<const engine::Picture>& picture) {
        auto it = textures.find(picture.get());
        if (it != textures.end() && !it->second.first.expired()) {
            return it->second.second;
        }
        if (it != textures.end()) {
            SDL_DestroyTexture(it->second.second);
            textures.erase(it);
        }
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              picture->width, picture->height);
        if (texture != nullptr) {
            SDL_UpdateTexture(texture, nullptr, picture->rgba.data(), picture->width * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        textures[picture.get()] = {picture, texture};
        return texture;
    }
};

namespace {

// The device's thread: mixes the engine's voices, or plays silence without an engine.
void mixIntoDevice(void* user, Uint8* stream, int bytes) {
    (void)user;
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
        audio->render(out, frames);
    } else {
        SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
    }
}

SDL_AudioDeviceID openAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine::EngineLog::warning(std::string("No sound: ") + SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = engine::AudioEngine::outputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = mixIntoDevice;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        engine::EngineLog::warning(std::string("No sound: ") + SDL_GetError());
    }
    return device;
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::open(const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        engine::EngineLog::error(std::string("Cannot start the video system: ") + SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlHost> host(new SdlHost());
    host->devices_ = std::make_unique<Devices>();
    Devices& d = *host->devices_;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        d.fullscreen = true;
    }
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (d.window == nullptr) {
        engine::EngineLog::error(std::string("Cannot open the window: ") + SDL_GetError());
        return nullptr;
    }
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED);
    if (d.renderer == nullptr) {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (d.renderer == nullptr) {
        engine::EngineLog::error(std::string("Cannot create a renderer: ") + SDL_GetError());
        return nullptr;
    }
    // Untextured quads blend by their alpha, as textured ones do.
    SDL_SetRenderDrawBlendMode(d.renderer, SDL_BLENDMODE_BLEND);
    d.audio = openAudio();
    if (d.audio != 0) {
        if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
            audio->setDeviceRendering(true);
        }
        SDL_PauseAudioDevice(d.audio, 0);
    }
    return host;
}

SdlHost::~SdlHost() {
    if (devices_) {
        for (auto& [picture, entry] : devices_->textures) {
            if (entry.second != nullptr) {
                SDL_DestroyTexture(entry.second);
            }
        }
        if (devices_->audio != 0) {
            SDL_CloseAudioDevice(devices_->audio);
            if (engine::AudioEngine* audio = engine::AudioEngine::current()) {
                audio->setDeviceRendering(false);
            }
        }
        if (devices_->renderer != nullptr) {
            SDL_DestroyRenderer(devices_->renderer);
        }
        if (devices_->window != nullptr) {
            SDL_DestroyWindow(devices_->window);
        }
    }
    SDL_Quit();
}

void SdlHost::toggleFullscreen() {
    devices_->fullscreen = !devices_->fullscreen;
    SDL_SetWindowFullscreen(devices_->window,
                            devices_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlHost::outputSize(int& width, int& height) const {
    SDL_GetRendererOutputSize(devices_->renderer, &width, &height);
}

void SdlHost::pollEvents(engine::FrameLoop& loop) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                loop.requestQuit(0);
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                bool altEnter = key.sym == SDLK_RETURN && (key.mod & KMOD_ALT) != 0;
                if ((key.sym == SDLK_F11 || altEnter) && event.key.repeat == 0) {
                    toggleFullscreen();
                }
                break;
            }
            default:
                break;
        }
    }
}

void SdlHost::render(engine::FrameLoop& loop) {
    engine::AudioEngine::frameUpdate(loop.clock().unscaledDeltaTime());
    Devices& d = *devices_;
    SDL_SetRenderDrawColor(d.renderer, 12, 12, 16, 255);
    SDL_RenderClear(d.renderer);
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(d.renderer, &width, &height);
    const engine::CanvasFit fit =
        engine::fitCanvas({static_cast<float>(width), static_cast<float>(height)});
    engine::RectTransform::setCanvasSize(fit.canvasSize);
    // Canvas units (y up) to window pixels (y down), letterboxed.
    const auto toWindow = [&](engine::Vec2 p) {
        return SDL_FPoint{fit.offset.x + p.x * fit.scale,
                          static_cast<float>(height) - (fit.offset.y + p.y * fit.scale)};
    };
    engine::buildDrawList(loop, d.drawList);
    for (const engine::DrawQuad& quad : d.drawList.quads) {
        if (quad.clip) {
            const SDL_FPoint topLeft = toWindow({quad.clip->x, quad.clip->y + quad.clip->height});
            const SDL_Rect clip{static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                                static_cast<int>(quad.clip->width * fit.scale + 0.5f),
                                static_cast<int>(quad.clip->height * fit.scale + 0.5f)};
            SDL_RenderSetClipRect(d.renderer, &clip);
        } else {
            SDL_RenderSetClipRect(d.renderer, nullptr);
        }
        const SDL_Color color{quad.color.r, quad.color.g, quad.color.b, quad.color.a};
        static constexpr float u[4] = {0, 0, 1, 1};
        static constexpr float v[4] = {1, 0, 0, 1};
        d.vertices.clear();
        for (int i = 0; i < 4; ++i) {
            d.vertices.push_back(
                {toWindow(quad.corners[static_cast<std::size_t>(i)]), color, {u[i], v[i]}});
        }
        static constexpr int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_Texture* texture = quad.picture ? d.textureFor(quad.picture) : nullptr;
        SDL_RenderGeometry(d.renderer, texture, d.vertices.data(), 4, indices, 6);
    }
    SDL_RenderSetClipRect(d.renderer, nullptr);
    SDL_RenderPresent(d.renderer);
}

void SdlHost::idle(double seconds) {
    if (seconds <= 0) {
        return;
    }
    // Returns early when an event arrives; the event stays queued for the next frame.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000));
}

}  // namespace host
