// captureFrame: a frame's draw list composited off screen, as the window composites it, and
// written as PNG, for headless captures; callers need not include SDL.
#pragma once

#include <string>

#include "engine/core/Result.h"
#include "engine/render/DrawList.h"

namespace host {

engine::Result<void> captureFrame(const engine::DrawList& list, int width, int height,
                                  const std::string& pngPath);

}  // namespace host
