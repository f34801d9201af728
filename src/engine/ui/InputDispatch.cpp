// Raycasts and pointer event delivery.
#include "engine/ui/InputDispatch.h"

#include <cmath>

#include "engine/core/FrameLoop.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/OverlayCanvas.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// Beyond this movement a press becomes a drag and no longer clicks.
constexpr float dragThreshold = 10;

}  // namespace

bool isRaycastTarget(const GameObject& object) {
    const auto* image = object.getComponent<Image>();
    const auto* raw = object.getComponent<RawImage>();
    const auto* text = object.getComponent<Text>();
    return (image != nullptr && image->enabled() && image->raycastTarget) ||
           (raw != nullptr && raw->enabled() && raw->raycastTarget) ||
           (text != nullptr && text->enabled() && text->raycastTarget);
}

// Walks depth first, parent before children, and overwrites `top` at each hit, so the last hit in
// drawing order remains: a child beats its parent and a later sibling an earlier one.
void InputDispatch::collect(GameObject& object, Vec2 point, GameObject*& top) const {
    if (!object.activeInHierarchy()) {
        return;
    }
    if (const auto* group = object.getComponent<CanvasGroup>();
        group != nullptr && group->enabled() && !group->blocksRaycasts) {
        // Leaves before the children are visited, so a group further down cannot bring its part of
        // the tree back.
        return;
    }
    if (isRaycastTarget(object)) {
        const auto* rect = object.getComponent<RectTransform>();
        // Each object is tested against its own rectangle only; a child that sticks out of its
        // parent can still be hit there.
        if (rect != nullptr && rect->containsWorldPoint(point)) {
            top = &object;  // later in drawing order is on top
        }
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        collect(object.child(i), point, top);
    }
}

GameObject* InputDispatch::raycast(Vec2 point, Reach reach) const {
    GameObject* top = nullptr;
    // A finger outside the phone's screen (on its desktop frame, a letterbox) reaches only
    // the overlays: the phone's panels waiting off screen are not there to tap.
    const Vec2 canvas = RectTransform::canvasSize();
    // The edges count as on screen. A finger at x = -20 reaches only overlay roots, while
    // Reach::Anywhere skips the test.
    const bool onScreen = reach == Reach::Anywhere || (point.x >= 0 && point.y >= 0 &&
                                                       point.x <= canvas.x && point.y <= canvas.y);
    forEachRootInDrawingOrder(loop_, [&](GameObject& root) {
        if (onScreen || isOverlayRoot(root)) {
            collect(root, point, top);
        }
    });
    return top;
}

void InputDispatch::pointerDown(Vec2 point, int pointerId) {
    GameObject* hit = raycast(point);
    // Kept as a handle because the object may be destroyed before the next move or release.
    pressed_ = hit != nullptr ? hit->handle() : Handle<GameObject>{};
    dragging_ = {};
    last_ = point;
    moved_ = false;
    PointerEvent event{point, {}, 0, 1, pointerId, hit, false};
    if (auto* handler = handlerFor<IPointerDownHandler>(hit)) {
        handler->onPointerDown(event);
    }
}

void InputDispatch::pointerMove(Vec2 point, int pointerId) {
    // Without a press there is nothing to drag, so hovering sends no events and leaves last_
    // alone.
    if (!pressed_) {
        return;
    }
    PointerEvent event{point, point - last_, 0, 1, pointerId, pressed_.get(), false};
    last_ = point;
    if (!dragging_) {
        const Vec2 from = point - event.delta;
        moved_ = moved_ || std::hypot(point.x - from.x, point.y - from.y) > dragThreshold;
        if (!moved_) {
            return;
        }
        if (IDragHandler* handler = handlerFor<IDragHandler>(pressed_.get())) {
            // IDragHandler is not itself a Component, so a cast across to the component side is
            // needed to find its object. The drag then stays with that object, wherever the
            // pointer goes.
            auto* component = dynamic_cast<Component*>(handler);
            dragging_ =
                component != nullptr ? component->gameObject().handle() : Handle<GameObject>{};
            handler->onBeginDrag(event);
        }
    }
    // The move that begins a drag falls through to here too, so onBeginDrag is followed at once by
    // onDrag with the same event.
    if (dragging_) {
        if (IDragHandler* handler = handlerFor<IDragHandler>(dragging_.get())) {
            handler->onDrag(event);
        }
    }
}

void InputDispatch::pointerUp(Vec2 point, int pointerId) {
    GameObject* pressObject = pressed_.get();
    PointerEvent event{point, point - last_, 0, 1, pointerId, pressObject, false};
    // Goes to where the press began, not to what lies under the pointer now, so a button held and
    // left still drops its pressed state. It also comes before the click, so click listeners
    // already find the button released.
    if (auto* handler = handlerFor<IPointerUpHandler>(pressObject)) {
        handler->onPointerUp(event);
    }
    // A drag ends without a click, and so does a press that moved too far but found no drag
    // handler, since moved_ is still set then.
    if (dragging_) {
        if (IDragHandler* handler = handlerFor<IDragHandler>(dragging_.get())) {
            handler->onEndDrag(event);
        }
    } else if (pressObject != nullptr && !moved_) {
        // A click needs the release over the same handler the press went to.
        auto* pressedHandler = handlerFor<IPointerClickHandler>(pressObject);
        // Handlers are compared, not the objects hit: pressing a button's label and releasing on
        // its background still clicks, as both lead up to the same button.
        if (pressedHandler != nullptr &&
            handlerFor<IPointerClickHandler>(raycast(point)) == pressedHandler) {
            pressedHandler->onPointerClick(event);
        }
    }
    // Ends the gesture: moves are ignored from here until the next press.
    pressed_ = {};
    dragging_ = {};
}

void InputDispatch::wheel(Vec2 point, float steps) {
    PointerEvent event{point, {}, steps, 1, 0, nullptr, false};
    // Wheel steps go to what lies under the pointer now, whatever is pressed, and leave the press
    // and drag state untouched.
    if (auto* handler = handlerFor<IScrollHandler>(raycast(point))) {
        handler->onScroll(event);
    }
}

void InputDispatch::pinch(Vec2 point, float scale) {
    // The scale travels in the event's pinch field with wheel at 0; the wheel event does the
    // reverse, with pinch at its neutral 1.
    PointerEvent event{point, {}, 0, scale, 0, nullptr, false};
    if (auto* handler = handlerFor<IPinchHandler>(raycast(point))) {
        handler->onPinch(event);
    }
}

}  // namespace engine
