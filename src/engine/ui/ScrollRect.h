// ScrollRect: a vertical scroll view. Its content hangs from the top of the view; the
// normalised position is 1 at the top and 0 at the bottom; content smaller than the view
// does not move. What lies outside the view is clipped when drawn.
// ZoomView: a view whose content (a picture, say) zooms with a pinch or the wheel, about
// the point under the fingers, and pans with a drag; the content always covers the view.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Actions.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/Slider.h"

namespace engine {

class CloneMap;

class RectTransform;

class ScrollRect final : public Cloneable<ScrollRect>,
                         public IDragHandler,
                         public IScrollHandler,
                         public ISelectable {
public:
    Handle<RectTransform> content;
    bool vertical = true;
    bool clipsContent = true;
    float scrollSensitivity = 40;  // canvas units a wheel step moves
    ChangeEvent<float> onValueChanged;
    std::string contentPath;  // how a scene names the content, below the view

    // How far the content can move: its height beyond the view's, never negative.
    float scrollableHeight() const;
    float verticalNormalizedPosition() const;
    // Clamped to 0..1; the event fires when the content really moves.
    void setVerticalNormalizedPosition(float t);

    void onDrag(PointerEvent& event) override;
    void onScroll(PointerEvent& event) override;
    // Focused, the arrows scroll a step until the end of the list, then move the focus on;
    // the page keys scroll a page, also for a focused control inside the list.
    bool isSelectable() const override;
    void onAction(ActionEvent& event) override;

    // A copy of a template points at the copy's own parts.
    void remapReferences(const CloneMap& map) override;

protected:
    void awake() override;

private:
    float viewHeight() const;
    // Moves the content; false when it could not move that way.
    bool moveBy(float dy);
};

class ZoomView final : public Cloneable<ZoomView>,
                       public IDragHandler,
                       public IScrollHandler,
                       public IPinchHandler,
                       public ISelectable {
public:
    Handle<RectTransform> content;  // centred in the view, as large as it at zoom 1
    std::string contentPath;
    float minZoom = 1;
    float maxZoom = 4;
    float wheelZoomStep = 1.1f;  // the factor of one wheel step
    bool clipsContent = true;
    ChangeEvent<float> onZoomChanged;

    float zoom() const { return zoom_; }
    // Clamped to the limits, about the view's centre.
    void setZoom(float zoom);
    // Zooms by a factor about a canvas point, keeping that point under the pointer.
    void zoomAbout(Vec2 canvasPoint, float factor);

    void onDrag(PointerEvent& event) override;
    void onScroll(PointerEvent& event) override;
    void onPinch(PointerEvent& event) override;
    // Focused, the page keys zoom in and out a wheel step and the arrows pan a zoomed
    // picture (at its edge they move the focus on).
    bool isSelectable() const override;
    void onAction(ActionEvent& event) override;

    // A copy of a template points at the copy's own parts.
    void remapReferences(const CloneMap& map) override;

protected:
    void awake() override;

private:
    // False when neither the zoom nor the pan changed.
    bool apply(float zoom, Vec2 pan);

    float zoom_ = 1;
};

}  // namespace engine
