// Images: the sprite's picture and the aspect-keeping fit.
#include "engine/ui/Image.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

// Loads an image's picture from its sprite path on waking, leaving it unset after a logged
// failure, and fits pictures into rectangles.
void Image::awake() {
    if (picture || sprite.empty()) {
        return;
    }
    Result<std::shared_ptr<const Picture>> found = PictureCache::resource(sprite);
    if (!found) {
        EngineLog::warning(gameObject().path() +
                           ": the sprite is not shown: " + found.error().message);
        return;
    }
    picture = std::move(*found);
}

Rect fitPreservingAspect(const Rect& area, int pictureWidth, int pictureHeight) {
    // Guards the divisions below; an empty size returns the area unchanged.
    if (pictureWidth <= 0 || pictureHeight <= 0 || area.width <= 0 || area.height <= 0) {
        return area;
    }
    const float aspect = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
    float width = area.width;
    float height = width / aspect;
    // Too tall at full width: a 100x200 picture in a 100x100 area becomes 50x100, moved 25 right.
    if (height > area.height) {
        height = area.height;
        width = height * aspect;
    }
    return {area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height};
}

}  // namespace engine
