/*
 * Stretches a root's rectangle over the whole output by undoing the phone's fit, and sorts such
 * roots from the rest. Waking and updating both hand the host's output size to fitWindow, which
 * recomputes only when it differs from the last size fitted. The root queries read the enabled
 * state afresh, so a disabled overlay counts among the phone's roots.
 */
#include "engine/ui/OverlayCanvas.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Host.h"
#include "engine/core/Scene.h"

namespace engine {

void OverlayCanvas::awake() {
    fitToHost();
}

void OverlayCanvas::update() {
    fitToHost();
}

void OverlayCanvas::fitToHost() {
    FrameLoop* loop = FrameLoop::current();
    if (loop != nullptr && loop->host() != nullptr) {
        fitWindow(loop->host()->outputSize());
    }
}

void OverlayCanvas::fitWindow(Vec2 output) {
    auto* rect = gameObject().getComponent<RectTransform>();
    // Sizes of zero or less stop here, before the divisions by the scale. The size is remembered
    // only past this test, so an object without a rect is tried again.
    if (rect == nullptr || output.x <= 0 || output.y <= 0 ||
        (output.x == fitted_.x && output.y == fitted_.y)) {
        return;
    }
    fitted_ = output;
    // The window's pixels, back in the phone's canvas units: from the left and bottom edges
    // of the window to the right and top ones.
    const CanvasFit fit = layoutPhoneFrame(output).screen;
    rect->anchorMin = {0, 0};
    rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    // With scale 0.5 and offset (100, 50), a 1000 by 800 output gives position (-200, -100) and
    // size (2000, 1600).
    rect->anchoredPosition = {-fit.offset.x / fit.scale, -fit.offset.y / fit.scale};
    rect->sizeDelta = {output.x / fit.scale, output.y / fit.scale};
    rect->markChanged();
}

bool isOverlayRoot(const GameObject& root) {
    const auto* overlay = root.getComponent<OverlayCanvas>();
    return overlay != nullptr && overlay->enabled();
}

bool inOverlay(const GameObject& object) {
    const GameObject* root = &object;
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    return isOverlayRoot(*root);
}

void forEachRootInDrawingOrder(FrameLoop& loop, const std::function<void(GameObject&)>& visit) {
    for (const bool overlays : {false, true}) {
        for (Scene* scene : {&loop.activeScene(), &loop.persistentScene()}) {
            for (std::size_t i = 0; i < scene->rootCount(); ++i) {
                GameObject& root = scene->root(i);
                if (isOverlayRoot(root) == overlays) {
                    visit(root);
                }
            }
        }
    }
}

}  // namespace engine
