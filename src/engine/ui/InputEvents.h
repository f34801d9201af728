// Pointer events and the interfaces of the components that take them. Mouse and touch give
// the same pointer events; the dispatcher hands each to the topmost raycast target under the
// pointer, or to the nearest object above it that takes that kind of event. (Keys and
// controller buttons arrive as actions: see Actions.h.)
#pragma once

#include "engine/ui/RectTransform.h"

namespace engine {

class GameObject;

struct PointerEvent {
    Vec2 position;    // on the canvas
    Vec2 delta;       // drag movement since the last event
    float wheel = 0;  // wheel steps, positive away from the user
    float pinch = 1;  // scale factor of a two-finger pinch
    int pointerId = 0;
    GameObject* pressObject = nullptr;  // where the press began
    bool used = false;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void onPointerDown(PointerEvent& event) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void onPointerUp(PointerEvent& event) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void onPointerClick(PointerEvent& event) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void onBeginDrag(PointerEvent& event) { (void)event; }
    virtual void onDrag(PointerEvent& event) = 0;
    virtual void onEndDrag(PointerEvent& event) { (void)event; }
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void onScroll(PointerEvent& event) = 0;
};
struct IPinchHandler {
    virtual ~IPinchHandler() = default;
    virtual void onPinch(PointerEvent& event) = 0;
};

}  // namespace engine
