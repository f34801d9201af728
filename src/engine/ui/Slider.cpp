// Sliders and toggles.
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CloneMap.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// The limits may be given in reverse order, and std::clamp needs the lower one first. Rounding
// takes halves away from zero, so 1.5 becomes 2.
float Slider::clampValue(float value) const {
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    const float v = std::clamp(value, low, high);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::setValue(float value) {
    // Compared after clamping, so dragging on past an end raises no further events.
    const float v = clampValue(value);
    if (v == value_) {
        return;
    }
    value_ = v;
    // The value is stored and shown before the event. A listener that sets the same value again
    // stops at the comparison above, so it does not loop.
    showValue();
    onValueChanged.invoke(value_);
}

// Refreshes the fill and handle even when the value is the same.
void Slider::setValueWithoutNotify(float value) {
    value_ = clampValue(value);
    showValue();
}

void Slider::awake() {
    if (!fillRect && !fillRectPath.empty()) {
        fillRect = componentAt<RectTransform>(gameObject(), fillRectPath);
    }
    if (!handleRect && !handleRectPath.empty()) {
        handleRect = componentAt<RectTransform>(gameObject(), handleRectPath);
    }
    // Places the parts for the starting value. Only the shown fraction is clamped; value_ itself
    // is left as it is.
    showValue();
}

// Works through the horizontal anchors alone: a value of 25 in 0 to 100 stretches the fill from 0
// to 0.25 of its parent's width and puts both handle anchors at 0.25.
void Slider::showValue() {
    const float t = std::clamp(normalizedValue(), 0.0f, 1.0f);
    if (fillRect) {
        fillRect->anchorMin.x = 0;
        fillRect->anchorMax.x = t;
        fillRect->markChanged();
    }
    if (handleRect) {
        handleRect->anchorMin.x = handleRect->anchorMax.x = t;
        handleRect->markChanged();
    }
}

// A range of no length gives 0 instead of a division by 0. Reversed limits work too: 7.5 between
// 10 and 0 is -2.5 / -10 = 0.25.
float Slider::normalizedValue() const {
    return maxValue == minValue ? 0 : (value_ - minValue) / (maxValue - minValue);
}

// A fraction outside 0 to 1 is caught by the clamping in setValue.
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
    // r.x is the left edge measured from the pivot: with a width of 200 and r.x at -100, a point
    // at 50 gives 150 / 200 = 0.75.
    setNormalizedValue(r.width > 0 ? std::clamp((local.x - r.x) / r.width, 0.0f, 1.0f) : 0.0f);
}

bool Slider::isSelectable() const {
    return interactable && groupsAllowInteraction(gameObject());
}

void Slider::onAction(ActionEvent& event) {
    if (!event.down || !isSelectable() ||
        (event.action != Action::Left && event.action != Action::Right)) {
        return;
    }
    const float step = wholeNumbers ? 1.0f : (maxValue - minValue) / 10;
    // Right heads for maxValue even when the limits are reversed: from 10 to 0 the direction is -1
    // and the step's size is 1, so Right takes 5 to 4.
    const float direction = (event.action == Action::Right) == (maxValue >= minValue) ? 1 : -1;
    setValue(value_ + direction * std::abs(step));
    // Used even when the value is already at its end, so Left and Right do not pass on from a
    // focused slider.
    event.used = true;
}

// A press moves the value straight to the pointer, and a drag goes on from there by the same path.
void Slider::onPointerDown(PointerEvent& event) {
    setFromPointer(event.position);
}

void Slider::onDrag(PointerEvent& event) {
    setFromPointer(event.position);
}

// Setting the state it already has raises no event, so listeners may set it back safely from a
// loop's point of view.
void Toggle::setIsOn(bool on) {
    if (on == isOn_) {
        return;
    }
    isOn_ = on;
    showState();
    onValueChanged.invoke(isOn_);
}

void Toggle::setIsOnWithoutNotify(bool on) {
    isOn_ = on;
    showState();
}

void Toggle::awake() {
    if (!graphic && !graphicPath.empty()) {
        graphic = componentAt<Image>(gameObject(), graphicPath);
    }
    showState();
}

// Switches the graphic component itself on or off and does nothing when there is none.
void Toggle::showState() {
    if (graphic) {
        graphic->setEnabled(isOn_);
    }
}

bool Toggle::isInteractable() const {
    return interactable && groupsAllowInteraction(gameObject());
}

bool Toggle::isSelectable() const {
    return isInteractable();
}

// Reacts to the press of Submit, not its release, so one keystroke flips the toggle once. While
// not interactable it leaves the event unused.
void Toggle::onAction(ActionEvent& event) {
    if (event.action == Action::Submit && event.down && isInteractable()) {
        event.used = true;
        setIsOn(!isOn_);
    }
}

void Toggle::onPointerClick(PointerEvent& event) {
    if (isInteractable()) {
        event.used = true;
        setIsOn(!isOn_);
    }
}

void Slider::remapReferences(const CloneMap& map) {
    map.remap(fillRect);
    map.remap(handleRect);
}

void Toggle::remapReferences(const CloneMap& map) {
    map.remap(graphic);
}

}  // namespace engine
