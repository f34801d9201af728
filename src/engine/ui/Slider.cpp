// Sliders and toggles.
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float Slider::clampValue(float value) const {
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    const float v = std::clamp(value, low, high);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float value) {
    const float v = clampValue(value);
    if (v == value_) {
        return;
    }
    value_ = v;
    onValueChanged.invoke(value_);
}

void Slider::setValueWithoutNotify(float value) {
    value_ = clampValue(value);
}

float Slider::normalizedValue() const {
    return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

void Slider::setNormalizedValue(float t) {
    setValue(minValue + (maxValue - minValue) * t);
}

void Slider::setFromPointer(Vec2 point) {
    if (!interactable || !groupsAllowInteraction(gameObject())) {
        return;
    }
    const auto* rect = gameObject().getComponent<RectTransform>();
    if (rect == nullptr) {
        return;
    }
    // Along the slider's own horizontal axis, whatever its rotation.
    Affine2D inverse;
    if (!rect->localToWorld().invert(inverse)) {
        return;
    }
    const Vec2 local = inverse.apply(point);
    const Rect r = rect->rect();
    setNormalizedValue(r.width > 0 ? std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f) : 0.0f);
}

void Slider::onPointerDown(PointerEvent& event) {
    setFromPointer(event.position);
}

void Slider::onDrag(PointerEvent& event) {
    setFromPointer(event.position);
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) {
        return;
    }
    isOn_ = on;
    onValueChanged.invoke(isOn_);
}

void Toggle::onPointerClick(PointerEvent& event) {
    if (interactable && groupsAllowInteraction(gameObject())) {
        event.used = true;
        setIsOn(!isOn_);
    }
}

}  // namespace engine
