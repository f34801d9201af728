// The picture decoder of the SDL host: PNG and JPEG through SDL2_image. It needs no
// window, so headless runs and tools install it too.
#pragma once

namespace host {

void installPictureDecoder();

}  // namespace host
