// Button: a tappable object. Click listeners can be added and all removed; its target
// image takes the tint of its state (normal, highlighted, pressed, disabled).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Actions.h"
#include "engine/ui/InputEvents.h"

namespace engine {

class CloneMap;

class Image;

class Button final : public Cloneable<Button>,
                     public IPointerClickHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public ISelectable {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Color32 normalColor{255, 255, 255, 255};
    Color32 highlightedColor{245, 245, 245, 255};
    Color32 pressedColor{200, 200, 200, 255};
    Color32 disabledColor{200, 200, 200, 128};
    // The image whose tint shows the state; the object's own when none is named.
    Handle<Image> targetGraphic;
    std::string targetGraphicPath;  // how a scene names it, below the button

    void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void removeAllListeners() { listeners_.clear(); }
    // Whether a tap reaches the button: interactable itself and in its canvas groups.
    bool isInteractable() const;
    State state() const;
    // Frame loop: runs the listeners as a tap would.
    void click();

    void onPointerDown(PointerEvent& event) override;
    void onPointerUp(PointerEvent& event) override;
    void onPointerClick(PointerEvent& event) override;
    // Focused, Submit clicks it as a tap does.
    bool isSelectable() const override { return isInteractable(); }
    void onAction(ActionEvent& event) override;

    // A copy of a template points at the copy's own parts.
    void remapReferences(const CloneMap& map) override;

protected:
    void awake() override;
    void lateUpdate() override;

private:
    Image* target() const;

    std::vector<std::function<void()>> listeners_;
    bool pressed_ = false;
};

}  // namespace engine
