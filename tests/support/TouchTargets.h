// The touch targets of a screen: each control the focus may reach now (every button,
// toggle, slider and cell a finger can press) with the area a tap on it lands in, the
// rectangles of the raycast targets that are it or lie inside it (not inside another
// control), joined; and those smaller than the phone's touch target.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputDispatch.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"

namespace testing_support {

// Touch targets are at least this many canvas units high (and wide).
constexpr float touchTargetUnits = 120;

struct TouchTarget {
    std::string path;
    engine::Rect area;
};

namespace detail {

inline void joinHitArea(const engine::GameObject& object, const engine::GameObject& control,
                        bool& any, engine::Rect& area) {
    if (!object.activeInHierarchy()) {
        return;
    }
    if (&object != &control && object.getComponent<engine::ISelectable>() != nullptr) {
        return;  // a control of its own
    }
    if (engine::isRaycastTarget(object)) {
        if (const auto* rect = object.getComponent<engine::RectTransform>()) {
            const engine::Rect r = rect->worldRect();
            if (!any) {
                area = r;
            } else {
                const float x0 = std::min(area.x, r.x);
                const float y0 = std::min(area.y, r.y);
                const float x1 = std::max(area.x + area.width, r.x + r.width);
                const float y1 = std::max(area.y + area.height, r.y + r.height);
                area = {x0, y0, x1 - x0, y1 - y0};
            }
            any = true;
        }
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        joinHitArea(object.child(i), control, any, area);
    }
}

}  // namespace detail

// The controls the focus may reach now whose tap area is under the touch target's size.
inline std::vector<TouchTarget> smallTouchTargets(engine::FrameLoop& loop) {
    std::vector<TouchTarget> small;
    const engine::InputSystem* input = engine::InputSystem::of(loop);
    if (input == nullptr) {
        return small;
    }
    for (engine::GameObject* control : input->focusCandidates()) {
        bool any = false;
        engine::Rect area{};
        detail::joinHitArea(*control, *control, any, area);
        if (!any || area.height < touchTargetUnits - 0.5f || area.width < touchTargetUnits - 0.5f) {
            small.push_back({control->path(), area});
        }
    }
    return small;
}

}  // namespace testing_support
