// Decodes PNG and JPEG bytes with SDL2_image into RGBA pixels.
#include "host/sdl/SdlPictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

#include "engine/core/Picture.h"

namespace host {

namespace {

// One decode at a time: the picture loader's thread and the frame loop both decode, and the
// surfaces share SDL's pixel-format records, which SDL guards with locks of its own that the
// thread checker cannot see (a save's pictures loading while a separator is drawn raced).
std::mutex decodeMutex;

engine::Result<std::shared_ptr<engine::Picture>> decode(std::string_view bytes,
                                                        engine::PictureFormat format) {
    std::lock_guard lock(decodeMutex);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded =
        format == engine::PictureFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    if (loaded == nullptr) {
        return engine::fail(std::string("the picture does not decode: ") + IMG_GetError());
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) {
        return engine::fail(std::string("the picture does not convert: ") + SDL_GetError());
    }
    auto picture = std::make_shared<engine::Picture>();
    picture->width = rgba->w;
    picture->height = rgba->h;
    picture->rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(picture->rgba.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->w) * 4,
                    static_cast<const std::uint8_t*>(rgba->pixels) +
                        static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return picture;
}

}  // namespace

void installPictureDecoder() {
    engine::setPictureDecoder(decode);
}

}  // namespace host
