// Slider and Toggle: values the player sets and the program sets, with a change event
// that fires only when the value really changes, whoever changed it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Actions.h"
#include "engine/ui/InputEvents.h"

namespace engine {

class CloneMap;

template <typename T>
class ChangeEvent {
public:
    void addListener(std::function<void(T)> listener) { listeners_.push_back(std::move(listener)); }
    void removeAllListeners() { listeners_.clear(); }
    void invoke(T value) const {
        const auto listeners = listeners_;
        for (const auto& listener : listeners) {
            listener(value);
        }
    }

private:
    std::vector<std::function<void(T)>> listeners_;
};

class Image;
class RectTransform;

class Slider final : public Cloneable<Slider>,
                     public IPointerDownHandler,
                     public IDragHandler,
                     public ISelectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    ChangeEvent<float> onValueChanged;
    // What shows the value: the fill reaches from the left to it and the handle sits on it.
    // Scenes name them by their path below the slider.
    Handle<RectTransform> fillRect;
    Handle<RectTransform> handleRect;
    std::string fillRectPath;
    std::string handleRectPath;

    float value() const { return value_; }
    // Clamped to the range and rounded when whole numbers are asked for; the event fires
    // only when the stored value changes.
    void setValue(float value);
    // Sets the value without the event, as a screen that places its slider quietly.
    void setValueWithoutNotify(float value);
    float normalizedValue() const;
    void setNormalizedValue(float t);

    void onPointerDown(PointerEvent& event) override;
    void onDrag(PointerEvent& event) override;
    // Focused, Left and Right move the value a step: 1 for whole numbers, else a tenth.
    bool isSelectable() const override;
    void onAction(ActionEvent& event) override;

    // A copy of a template points at the copy's own parts.
    void remapReferences(const CloneMap& map) override;

protected:
    void awake() override;

private:
    float clampValue(float value) const;
    void setFromPointer(Vec2 point);
    void showValue();

    float value_ = 0;
};

class Toggle final : public Cloneable<Toggle>, public IPointerClickHandler, public ISelectable {
public:
    bool interactable = true;
    ChangeEvent<bool> onValueChanged;
    // The check mark, drawn only while the toggle is on; scenes name it by its path.
    Handle<Image> graphic;
    std::string graphicPath;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);

    void onPointerClick(PointerEvent& event) override;
    // Focused, Submit flips it as a tap does.
    bool isSelectable() const override;
    void onAction(ActionEvent& event) override;

    // A copy of a template points at the copy's own parts.
    void remapReferences(const CloneMap& map) override;

protected:
    void awake() override;

private:
    bool isInteractable() const;
    void showState();
    bool isOn_ = false;
};

}  // namespace engine
