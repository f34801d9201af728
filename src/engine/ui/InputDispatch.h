// InputDispatch: finds what lies under the pointer and delivers pointer events. The
// targets are active images and texts marked as raycast targets, in drawing order (later
// siblings on top); canvas groups that do not block raycasts leave their subtree out.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/InputEvents.h"

namespace engine {

class FrameLoop;
class Scene;

class InputDispatch {
public:
    explicit InputDispatch(FrameLoop& loop) : loop_(loop) {}

    // Where a raycast looks: where a finger can be (the phone's screen, and the overlays over
    // the whole window), or anywhere on the canvas's plane (what keys can scroll into view).
    enum class Reach { Finger, Anywhere };
    // The topmost raycast target under a canvas point, or none.
    GameObject* raycast(Vec2 point, Reach reach = Reach::Finger) const;

    void pointerDown(Vec2 point, int pointerId = 0);
    void pointerMove(Vec2 point, int pointerId = 0);
    void pointerUp(Vec2 point, int pointerId = 0);
    void wheel(Vec2 point, float steps);
    void pinch(Vec2 point, float scale);

private:
    void collect(GameObject& object, Vec2 point, GameObject*& top) const;

    FrameLoop& loop_;
    Handle<GameObject> pressed_;
    Handle<GameObject> dragging_;
    Vec2 last_{};
    bool moved_ = false;
};

// Whether taps can land on the object itself: an enabled image, raw image or text marked as
// a raycast target (its canvas groups aside).
bool isRaycastTarget(const GameObject& object);

// The object itself or the nearest ancestor with a component of the kind, or none.
template <typename Handler>
Handler* handlerFor(GameObject* object) {
    for (GameObject* o = object; o != nullptr; o = o->parent()) {
        if (auto* handler = o->getComponent<Handler>()) {
            return handler;
        }
    }
    return nullptr;
}

}  // namespace engine
