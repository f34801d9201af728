/*
 * Runs a coroutine that scales a rectangle equally in both axes from one factor to another, a step
 * each frame, and ends early once the handle yields no rectangle.
 */
#include "engine/ui/Tween.h"

#include "engine/core/AnimationCurve.h"
#include "engine/core/Clock.h"

namespace engine {

Routine scaleTo(Handle<RectTransform> rect, float from, float to, float speed, Easing easing) {
    const auto set = [&rect](float s) {
        RectTransform* r = rect.get();
        if (r != nullptr) {
            r->localScale = {s, s};
            r->markChanged();
        }
        return r != nullptr;
    };
    set(from);
    // At speed 4 with frames of 0.1, t runs 0, 0.4, 0.8 and leaves at 1.2, so the exact end is set
    // after the loop.
    for (float t = 0; t < 1; t += static_cast<float>(Time::deltaTime()) * speed) {
        const float eased = easing == Easing::Smoothstep ? smoothstep(0, 1, t) : t;
        if (!set(from + (to - from) * eased)) {
            co_return;
        }
        co_await nextFrame();
    }
    set(to);
}

}  // namespace engine
