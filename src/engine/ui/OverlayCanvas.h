// OverlayCanvas: a root drawn over the whole window rather than inside the phone, for the
// desktop's own controls and covers. Its rect spans the window (the phone's desktop frame or
// letterbox included) in the phone's canvas units; it is drawn after the phone's screen and
// its filters, takes taps before the phone and anywhere in the window, and stays out of the
// keyboard focus (its controls have keys of their own).
#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class FrameLoop;
class GameObject;

class OverlayCanvas final : public Cloneable<OverlayCanvas> {
public:
    // Sizes the object's rect to a window of these pixels.
    void fitWindow(Vec2 outputPixels);

protected:
    void awake() override;
    void update() override;

private:
    void fitToHost();
    Vec2 fitted_{};
};

// An enabled overlay canvas on this root of a scene.
bool isOverlayRoot(const GameObject& root);
// Whether the object lies below an overlay root.
bool inOverlay(const GameObject& object);
// The roots of the loop's scenes in drawing order: the phone's (the active scene's, then the
// survivors of loads drawn over them), then the overlays in the same order.
void forEachRootInDrawingOrder(FrameLoop& loop, const std::function<void(GameObject&)>& visit);

}  // namespace engine
