// RectTransform: the rectangle of a screen object inside its parent's rectangle — anchors,
// pivot, anchored position, size delta, scale and rotation about the screen axis — and the
// world rectangle and transform that follow from the parent chain. Y points up; the root's
// parent is the canvas rectangle with its origin at the bottom left.
#pragma once

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Geometry.h"

namespace engine {

// A 2D affine transform: p' = (a·x + c·y + tx, b·x + d·y + ty).
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine2D then(const Affine2D& inner) const;  // this × inner
    // The inverse, or none for a transform that flattens (a scale of 0).
    bool invert(Affine2D& out) const;
};

// Where a rectangle stands on the canvas: its size, its pivot and the transform from its
// frame to the canvas. A walk down the tree works it out once an object and hands it to the
// children, rather than each of them climbing the parent chain again.
struct RectFrame {
    Affine2D toWorld;
    Vec2 size;
    Vec2 pivot;
    // The rectangle in its own frame, whose origin is the pivot (as RectTransform::rect).
    Rect rect() const { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }
    // The four corners on the canvas: bottom left, top left, top right, bottom right.
    std::array<Vec2, 4> worldCorners() const;
    // The axis-aligned rectangle on the canvas that holds the corners.
    Rect worldRect() const;
};

class RectTransform final : public Cloneable<RectTransform> {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
    Vec2 localScale{1, 1};
    float rotationDegrees = 0;  // about the screen axis, counter-clockwise

    // The size of the rectangle inside `parentSize`.
    Vec2 sizeIn(Vec2 parentSize) const;
    // The rectangle in its own frame, whose origin is the pivot.
    Rect rect() const;
    // Where the pivot stands in the parent's frame.
    Vec2 localPosition() const;
    // The transform from this object's frame to the canvas.
    Affine2D localToWorld() const;
    // The four corners on the canvas: bottom left, top left, top right, bottom right.
    std::array<Vec2, 4> worldCorners() const;
    // The axis-aligned rectangle on the canvas that holds the corners.
    Rect worldRect() const;
    // Whether a canvas point falls inside the (possibly rotated) rectangle.
    bool containsWorldPoint(Vec2 p) const;
    // This rectangle's frame inside its parent object's, or inside the canvas when `parent`
    // is none; the same numbers as rect() and localToWorld() give.
    RectFrame frameIn(const RectFrame* parent) const;

    // Set by whoever moves or resizes the rectangle (layouts among them), cleared by the
    // layout pass once it has seen the change.
    bool changed = true;
    void markChanged() { changed = true; }

    // What the layout pass keeps of its last visit: the size it laid the subtree out at,
    // and whether something inside (a text, a child, the children a group holds) changed
    // since. A copy (a clone of a template) starts unlaid, so its first pass lays it out.
    struct LayoutMemo {
        Vec2 laidSize{-1, -1};
        bool contentChanged = false;
        LayoutMemo() = default;
        LayoutMemo(const LayoutMemo&) {}
        LayoutMemo& operator=(const LayoutMemo&) { return *this; }
    };
    LayoutMemo layoutMemo;

    // The rectangle a root transform sits in: the canvas. Set by the canvas.
    static void setCanvasSize(Vec2 size);
    static Vec2 canvasSize();

private:
    Vec2 localPositionIn(Vec2 parent, Vec2 parentPivot) const;
    Affine2D localTransformIn(Vec2 parent, Vec2 parentPivot) const;
    const RectTransform* parentRect() const;
    Vec2 parentSize() const;
    Vec2 parentPivot() const;
};

// How the phone's canvas fits a window: reference resolution 1440 × 2560; the width is
// matched when the window is narrower than 0.56, else the height; the rest is letterboxed.
struct CanvasFit {
    float scale = 1;    // window pixels per canvas unit
    Vec2 offset{};      // window pixels of the letterbox at the left and the bottom
    Vec2 canvasSize{};  // canvas units

    // A window pixel, y growing downwards as devices give it, on the canvas (y upwards).
    Vec2 toCanvas(Vec2 pixel, float windowHeight) const {
        return {(pixel.x - offset.x) / scale, (windowHeight - pixel.y - offset.y) / scale};
    }
};
CanvasFit fitCanvas(Vec2 windowPixels, Vec2 referenceResolution = {1440, 2560});

// Where the phone's screen stands in an output of the given pixels. From a square window on,
// the phone stands upright in a desktop frame, its screen 90 % of the height; a narrower
// window is the phone, the canvas letterboxed (see fitCanvas).
struct PhoneFrame {
    CanvasFit screen;
    bool framed = false;
    Rect body;  // the phone's body around the screen, in output pixels from the bottom left
};
// No label the phone shows is smaller than this many canvas units, and where the window
// allows the phone is never drawn smaller than this scale: its smallest text stays at least
// 11 window pixels high.
inline constexpr int smallestTextUnits = 40;
inline constexpr float smallestPhoneScale = 0.275f;
static_assert(smallestTextUnits * smallestPhoneScale >= 11.0f);

PhoneFrame layoutPhoneFrame(Vec2 outputPixels);

}  // namespace engine
