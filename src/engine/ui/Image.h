// Image and RawImage: coloured, optionally pictured rectangles of the screen. An image shows
// a packaged picture (its sprite), whole, stretched or with its aspect kept; a raw image
// shows any picture the program gives it, or a part of it through its UV rectangle.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Picture.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Image final : public Cloneable<Image> {
public:
    Color32 color{255, 255, 255, 255};
    // A button's state colour, multiplied with `color` when drawn, so the two never fight.
    Color32 tint{255, 255, 255, 255};
    // A packaged picture by path without extension, as the scene names it; loaded when the
    // image wakes unless a picture was given.
    std::string sprite;
    std::shared_ptr<const Picture> picture;
    bool preserveAspect = false;
    bool raycastTarget = true;
    // Nine-slice drawing: the corners of the picture, this many of its pixels wide, keep
    // their size (`sliceScale` canvas units a pixel) and only the middle stretches, so a
    // rounded rectangle stays round at any size. 0: the picture stretches whole.
    float sliceBorder = 0;
    float sliceScale = 1;

protected:
    void awake() override;
};

class RawImage final : public Cloneable<RawImage> {
public:
    Color32 color{255, 255, 255, 255};
    std::shared_ptr<const Picture> texture;
    Rect uvRect{0, 0, 1, 1};  // the part of the texture shown, v growing downwards
    bool raycastTarget = true;
};

// Where a picture of the size shows inside a rectangle when its aspect is kept: as large
// as fits, centred.
Rect fitPreservingAspect(const Rect& area, int pictureWidth, int pictureHeight);

}  // namespace engine
