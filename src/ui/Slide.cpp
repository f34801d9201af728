/*
 * Slides a rectangle along one axis, frame by frame, and switches a panel's controls on or off
 * through its canvas group.
 */
#include "ui/Slide.h"

#include "engine/core/AnimationCurve.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"

namespace ui {

engine::Routine slideTo(engine::Handle<engine::RectTransform> rect, SlideAxis axis,
                        float destination) {
    for (float t = 0; t < 1;) {
        engine::RectTransform* r = rect.get();
        if (r == nullptr) {
            co_return;
        }
        float& at = axis == SlideAxis::X ? r->anchoredPosition.x : r->anchoredPosition.y;
        // The step is a share of the distance still left: none at t = 0, half of it at t = 0.5.
        at += (destination - at) * engine::smoothstep(0, 1, t);
        r->markChanged();
        t += static_cast<float>(engine::Time::deltaTime()) * 3;
        co_await engine::nextFrame();
    }
    // The loop's last step has t below 1 and can stop short, so the destination is set outright.
    if (engine::RectTransform* r = rect.get()) {
        (axis == SlideAxis::X ? r->anchoredPosition.x : r->anchoredPosition.y) = destination;
        r->markChanged();
    }
}

void setInReach(engine::GameObject& panel, bool inReach) {
    auto* group = panel.getComponent<engine::CanvasGroup>();
    if (group == nullptr) {
        group = &panel.addComponent<engine::CanvasGroup>();
    }
    group->interactable = inReach;
}

}  // namespace ui
