// ScrollRect: a vertical scroll view. Its content hangs from the top of the view; the
// normalised position is 1 at the top and 0 at the bottom; content smaller than the view
// does not move. What lies outside the view is clipped when drawn.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/Slider.h"

namespace engine {

class RectTransform;

class ScrollRect final : public Cloneable<ScrollRect>, public IDragHandler, public IScrollHandler {
public:
    RectTransform* content = nullptr;
    bool vertical = true;
    bool clipsContent = true;
    float scrollSensitivity = 40;  // canvas units a wheel step moves
    ChangeEvent<float> onValueChanged;

    // How far the content can move: its height beyond the view's, never negative.
    float scrollableHeight() const;
    float verticalNormalizedPosition() const;
    // Clamped to 0..1; the event fires when the content really moves.
    void setVerticalNormalizedPosition(float t);

    void onDrag(PointerEvent& event) override;
    void onScroll(PointerEvent& event) override;

private:
    float viewHeight() const;
    void moveBy(float dy);
};

}  // namespace engine
