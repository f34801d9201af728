// Feeds arbitrary bytes to the picture path the game uses: the structure checks, then the
// decoder. Whatever passes the checks must decode or be refused within the caps, never hang
// or exhaust memory (run with -rss_limit_mb=512 -timeout=2).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/Picture.h"
#include "host/sdl/SdlPictureDecoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host::installPictureDecoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto decoded = engine::decodePicture(bytes);
    const engine::Picture* picture = decoded ? decoded->get() : nullptr;
    if (picture != nullptr &&
        (picture->width > engine::maxPictureSide || picture->height > engine::maxPictureSide ||
         picture->rgba.size() != static_cast<std::size_t>(picture->width) *
                                     static_cast<std::size_t>(picture->height) * 4)) {
        __builtin_trap();
    }
    return 0;
}
