// Buttons: taps, listeners and the tint of their state.
#include "engine/ui/Button.h"

#include "engine/core/CloneMap.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"

namespace engine {

bool Button::isInteractable() const {
    // hasGameObject() is tested before gameObject() is used, so a button without an object simply
    // answers no.
    return interactable && enabled() && hasGameObject() && groupsAllowInteraction(gameObject());
}

Button::State Button::state() const {
    // Disabled wins over a press: a button turned off while held shows Disabled, and Pressed again
    // if it is turned back on before the release.
    if (!isInteractable()) {
        return State::Disabled;
    }
    return pressed_ ? State::Pressed : State::Normal;
}

Image* Button::target() const {
    // A named target that is gone is skipped; only a button without one tints itself.
    if (targetGraphic.identity() != nullptr) {
        return targetGraphic.get();
    }
    return gameObject().getComponent<Image>();
}

void Button::click() {
    // A listener may add or remove listeners: run the ones there were at the tap.
    const std::vector<std::function<void()>> listeners = listeners_;
    for (const auto& listener : listeners) {
        listener();
    }
}

void Button::onPointerDown(PointerEvent& event) {
    (void)event;
    // Decided once, at the press: a button that was off then does not turn Pressed if it is
    // enabled while the finger stays down.
    pressed_ = isInteractable();
}

void Button::onPointerUp(PointerEvent& event) {
    (void)event;
    pressed_ = false;
}

void Button::onPointerClick(PointerEvent& event) {
    if (isInteractable()) {
        event.used = true;
        click();
    }
}

void Button::onAction(ActionEvent& event) {
    // The release of Submit is delivered here as well, so without the down test one key press
    // would click twice.
    if (event.action == Action::Submit && event.down && isInteractable()) {
        event.used = true;
        click();
    }
}

void Button::awake() {
    // A target set before the button wakes wins over the path.
    if (!targetGraphic && !targetGraphicPath.empty()) {
        targetGraphic = componentAt<Image>(gameObject(), targetGraphicPath);
    }
}

void Button::lateUpdate() {
    // Written on every late update, so a tint set elsewhere on this image is overwritten; lasting
    // colour belongs in the image's own color.
    if (Image* image = target()) {
        switch (state()) {
            case State::Normal:
                image->tint = normalColor;
                break;
            case State::Highlighted:
                image->tint = highlightedColor;
                break;
            case State::Pressed:
                image->tint = pressedColor;
                break;
            case State::Disabled:
                image->tint = disabledColor;
                break;
        }
    }
}

void Button::remapReferences(const CloneMap& map) {
    map.remap(targetGraphic);
}

}  // namespace engine
