// Rectangles, their frames and the canvas fit.
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/GameObject.h"

namespace engine {

namespace {

// Stands in as the parent size for a RectTransform that has no parent rect. Sizes are worked out
// on demand and not stored, so a new value counts from the next query on.
Vec2 canvasSizeValue{1440, 2560};

}  // namespace

// The inner transform acts first. With a scale of 2 and a tx of 10 here and a pure shift of 5
// inside, tx becomes 2 * 5 + 10 = 20, so x = 1 lands on 22.
Affine2D Affine2D::then(const Affine2D& in) const {
    return {a * in.a + c * in.b, b * in.a + d * in.b,        a * in.c + c * in.d,
            b * in.c + d * in.d, a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

bool Affine2D::invert(Affine2D& out) const {
    const float det = a * d - b * c;
    // A determinant this near zero would blow up the reciprocal; out is then left untouched, so
    // callers must test the result.
    if (std::fabs(det) < 1e-12f) {
        return false;
    }
    const float inv = 1.0f / det;
    // out must be another object than this one, since a is still read after out.a is written.
    out.a = d * inv;
    out.b = -b * inv;
    out.c = -c * inv;
    out.d = a * inv;
    // The shift is undone through the inverted matrix, so the four lines above have to come first.
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

void RectTransform::setCanvasSize(Vec2 size) {
    canvasSizeValue = size;
}
Vec2 RectTransform::canvasSize() {
    return canvasSizeValue;
}

// Null means the canvas is the parent. Only the direct parent object is asked, not those further
// up.
const RectTransform* RectTransform::parentRect() const {
    if (!hasGameObject() || gameObject().parent() == nullptr) {
        return nullptr;
    }
    return gameObject().parent()->getComponent<RectTransform>();
}

// Recurses up to the canvas on each call, so walks down a tree do better with frameIn.
Vec2 RectTransform::parentSize() const {
    const RectTransform* parent = parentRect();
    return parent != nullptr ? parent->sizeIn(parent->parentSize()) : canvasSizeValue;
}

Vec2 RectTransform::parentPivot() const {
    const RectTransform* parent = parentRect();
    // The canvas's frame has its origin at the bottom left.
    return parent != nullptr ? parent->pivot : Vec2{0, 0};
}

Vec2 RectTransform::sizeIn(Vec2 parent) const {
    // Anchors 0 and 1 in a parent 1440 wide with a sizeDelta of -40 give 1400; equal anchors leave
    // sizeDelta alone.
    return parent * (anchorMax - anchorMin) + sizeDelta;
}

Rect RectTransform::rect() const {
    return RectFrame{{}, sizeIn(parentSize()), pivot}.rect();
}

Vec2 RectTransform::localPositionIn(Vec2 parent, Vec2 parentPivot) const {
    const Vec2 parentMin = Vec2{-parentPivot.x * parent.x, -parentPivot.y * parent.y};
    // The pivot picks the point between the anchors from which anchoredPosition counts. In a
    // parent 1440 wide with its pivot at 0.5, anchors 0 and 1 give -720 for a pivot of 0 and 0 for
    // a pivot of 0.5.
    const Vec2 reference = parentMin + parent * (anchorMin + (anchorMax - anchorMin) * pivot);
    return reference + anchoredPosition;
}

Vec2 RectTransform::localPosition() const {
    return localPositionIn(parentSize(), parentPivot());
}

Affine2D RectTransform::localTransformIn(Vec2 parent, Vec2 parentPivot) const {
    if (rotationDegrees == 0) {
        // The common case, without the sine and cosine every draw-list walk would ask again.
        const Vec2 at = localPositionIn(parent, parentPivot);
        return {localScale.x, 0, 0, localScale.y, at.x, at.y};
    }
    const float radians = rotationDegrees * std::numbers::pi_v<float> / 180.0f;
    const float cs = std::cos(radians);
    const float sn = std::sin(radians);
    const Vec2 at = localPositionIn(parent, parentPivot);
    // Scales first, then rotates, then moves to the pivot's place.
    return {
        cs * localScale.x, sn * localScale.x, -sn * localScale.y, cs * localScale.y, at.x, at.y};
}

Affine2D RectTransform::localToWorld() const {
    const Affine2D local = localTransformIn(parentSize(), parentPivot());
    const RectTransform* parent = parentRect();
    return parent != nullptr ? parent->localToWorld().then(local) : local;
}

// The frame passed in must be the direct parent's and up to date, or the result departs from
// localToWorld.
RectFrame RectTransform::frameIn(const RectFrame* parent) const {
    const Vec2 parentSizeNow = parent != nullptr ? parent->size : canvasSizeValue;
    const Affine2D local =
        localTransformIn(parentSizeNow, parent != nullptr ? parent->pivot : Vec2{0, 0});
    return {parent != nullptr ? parent->toWorld.then(local) : local, sizeIn(parentSizeNow), pivot};
}

std::array<Vec2, 4> RectFrame::worldCorners() const {
    const Rect r = rect();
    const Affine2D& m = toWorld;
    return {m.apply({r.x, r.y}), m.apply({r.x, r.y + r.height}),
            m.apply({r.x + r.width, r.y + r.height}), m.apply({r.x + r.width, r.y})};
}

Rect RectFrame::worldRect() const {
    const auto corners = worldCorners();
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    // Rotation or a negative scale can make any corner the outermost, so all four are compared.
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

std::array<Vec2, 4> RectTransform::worldCorners() const {
    return RectFrame{localToWorld(), sizeIn(parentSize()), pivot}.worldCorners();
}

Rect RectTransform::worldRect() const {
    return RectFrame{localToWorld(), sizeIn(parentSize()), pivot}.worldRect();
}

// The point is taken back into the rectangle's own frame, where a plain bounds test holds despite
// rotation; a flattened rectangle contains nothing.
bool RectTransform::containsWorldPoint(Vec2 p) const {
    Affine2D inverse;
    if (!localToWorld().invert(inverse)) {
        return false;
    }
    return rect().contains(inverse.apply(p));
}

CanvasFit fitCanvas(Vec2 window, Vec2 reference) {
    CanvasFit fit;
    // A window of 1080 by 2400 has a ratio of 0.45, so the scale is 0.75, the canvas covers 1920
    // pixels of height and 240 stay free above and below.
    const bool matchWidth = window.y > 0 && window.x / window.y < 0.56f;
    fit.scale = matchWidth ? window.x / reference.x : window.y / reference.y;
    fit.canvasSize = reference;
    fit.offset = {(window.x - reference.x * fit.scale) / 2,
                  (window.y - reference.y * fit.scale) / 2};
    return fit;
}

PhoneFrame layoutPhoneFrame(Vec2 output) {
    PhoneFrame frame;
    frame.screen = fitCanvas(output);
    // An upright window is the phone; from square on, the phone stands shrunk to 90 % of
    // the height in a desktop frame.
    if (output.y <= 0 || output.x / output.y < 1.0f) {
        return frame;
    }
    const Vec2 reference = frame.screen.canvasSize;
    // 90 % of the height, but no smaller than the legible phone while the window is as high.
    const float screenHeight =
        std::max(output.y * 0.90f, std::min(output.y, reference.y * smallestPhoneScale));
    // Replaces the scale from fitCanvas, so the offset is worked out anew below. An output 1080
    // high gives a screen of 972; at 720 the smallest scale wins with 704 over 648.
    frame.screen.scale = screenHeight / reference.y;
    const float screenWidth = reference.x * frame.screen.scale;
    frame.screen.offset = {(output.x - screenWidth) / 2, (output.y - screenHeight) / 2};
    // Taken from the output's height, not the screen's: at 1080 it is 27, making the body 1026
    // high.
    const float bezel = output.y * 0.025f;
    frame.framed = true;
    frame.body = {frame.screen.offset.x - bezel, frame.screen.offset.y - bezel,
                  screenWidth + 2 * bezel, screenHeight + 2 * bezel};
    return frame;
}

}  // namespace engine
