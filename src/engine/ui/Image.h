// Image: a coloured, optionally pictured rectangle of the screen. Drawing comes with the
// draw list.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Picture.h"

namespace engine {

class Image final : public Cloneable<Image> {
public:
    Color32 color{255, 255, 255, 255};
    // A button's state colour, multiplied with `color` when drawn, so the two never fight.
    Color32 tint{255, 255, 255, 255};
    // A packaged picture by path without extension, as the scene names it.
    std::string sprite;
    std::shared_ptr<const Picture> picture;
    bool preserveAspect = false;
    bool raycastTarget = true;
};

}  // namespace engine
