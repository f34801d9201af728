// Decodes PNG and JPEG bytes with SDL2_image into RGBA pixels. The library is loaded when the
// first picture is decoded, not when the program starts: the story tool, which rarely decodes
// one, then starts without mapping SDL and the window system's libraries it brings.
#include "host/sdl/SdlPictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "engine/core/Picture.h"

namespace host {

namespace {

// The calls a decode makes, found in SDL2_image and the SDL2 it links.
struct SdlImageCalls {
    decltype(&SDL_RWFromConstMem) rwFromConstMem = nullptr;
    decltype(&SDL_RWclose) rwClose = nullptr;
    decltype(&IMG_LoadPNG_RW) loadPng = nullptr;
    decltype(&IMG_LoadJPG_RW) loadJpg = nullptr;
    decltype(&SDL_ConvertSurfaceFormat) convertSurfaceFormat = nullptr;
    decltype(&SDL_LockSurface) lockSurface = nullptr;
    decltype(&SDL_UnlockSurface) unlockSurface = nullptr;
    decltype(&SDL_FreeSurface) freeSurface = nullptr;
    decltype(&SDL_GetError) getError = nullptr;
};

template <typename Call>
bool find(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// Loads the library once; the reason it could not be loaded otherwise (kept for every later
// picture, which fails the same way).
engine::Result<const SdlImageCalls*> loadSdlImage() {
    static SdlImageCalls calls;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Kept for the whole run: its surfaces' formats are SDL's, freed with it.
        void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = std::string("pictures cannot be decoded without SDL2_image: ") +
                      (why != nullptr ? why : "it does not load");
        } else if (!find(library, "SDL_RWFromConstMem", calls.rwFromConstMem) ||
                   !find(library, "SDL_RWclose", calls.rwClose) ||
                   !find(library, "IMG_LoadPNG_RW", calls.loadPng) ||
                   !find(library, "IMG_LoadJPG_RW", calls.loadJpg) ||
                   !find(library, "SDL_ConvertSurfaceFormat", calls.convertSurfaceFormat) ||
                   !find(library, "SDL_LockSurface", calls.lockSurface) ||
                   !find(library, "SDL_UnlockSurface", calls.unlockSurface) ||
                   !find(library, "SDL_FreeSurface", calls.freeSurface) ||
                   !find(library, "SDL_GetError", calls.getError)) {
            failure = "pictures cannot be decoded: the SDL2_image found lacks a call it needs";
        }
    }
    if (!failure.empty()) {
        return engine::fail(failure);
    }
    return &calls;
}

// One decode at a time: the picture loader's thread and the frame loop both decode, and the
// surfaces share SDL's pixel-format records, which SDL guards with locks of its own that the
// thread checker cannot see (a save's pictures loading while a separator is drawn raced).
std::mutex decodeMutex;

engine::Result<std::shared_ptr<engine::Picture>> decode(std::string_view bytes,
                                                        engine::PictureFormat format) {
    std::lock_guard lock(decodeMutex);
    const engine::Result<const SdlImageCalls*> loaded = loadSdlImage();
    if (!loaded) {
        return engine::Unexpected(loaded.error());
    }
    const SdlImageCalls& sdl = **loaded;
    SDL_RWops* rw = sdl.rwFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = format == engine::PictureFormat::Png ? sdl.loadPng(rw) : sdl.loadJpg(rw);
    sdl.rwClose(rw);
    if (surface == nullptr) {
        return engine::fail(std::string("the picture does not decode: ") + sdl.getError());
    }
    SDL_Surface* rgba = sdl.convertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    sdl.freeSurface(surface);
    if (rgba == nullptr) {
        return engine::fail(std::string("the picture does not convert: ") + sdl.getError());
    }
    auto picture = std::make_shared<engine::Picture>();
    picture->width = rgba->w;
    picture->height = rgba->h;
    picture->rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    sdl.lockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(picture->rgba.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    sdl.unlockSurface(rgba);
    sdl.freeSurface(rgba);
    return picture;
}

}  // namespace

void installPictureDecoder() {
    engine::setPictureDecoder(decode);
}

}  // namespace host
