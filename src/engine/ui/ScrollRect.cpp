// The vertical scroll view.
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/CloneMap.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// Measured on this object's own rectangle. Without a RectTransform the height is 0, so the
// content's whole height then counts as scrollable.
float ScrollRect::viewHeight() const {
    const auto* view = gameObject().getComponent<RectTransform>();
    return view != nullptr ? view->rect().height : 0;
}

// Content 1000 high in a view 400 high can move 600. The floor at 0 keeps shorter content from
// yielding a negative range, which std::clamp in moveBy must not get.
float ScrollRect::scrollableHeight() const {
    return content ? std::max(0.0f, content->rect().height - viewHeight()) : 0;
}

// With a range of 600 and the content raised by 150 this gives 1 - 0.25 = 0.75. Content that
// cannot move reports 0, the same value as the bottom end, and the early return also avoids
// dividing by 0.
float ScrollRect::verticalNormalizedPosition() const {
    const float range = scrollableHeight();
    if (range <= 0 || !content) {
        return 0;
    }
    // The content's top edge sits `offset` above the view's top.
    return 1 - std::clamp(content->anchoredPosition.y / range, 0.0f, 1.0f);
}

void ScrollRect::setVerticalNormalizedPosition(float t) {
    if (!content) {
        return;
    }
    // The inverse of verticalNormalizedPosition: 0.75 of a 600 range gives an offset of 150. When
    // nothing can scroll the offset is 0, which puts the content back at the top.
    const float offset = (1 - std::clamp(t, 0.0f, 1.0f)) * scrollableHeight();
    if (offset == content->anchoredPosition.y) {
        return;
    }
    content->anchoredPosition.y = offset;
    // The position is stored and marked before the event, so a listener that reads the view gets
    // the new state.
    content->markChanged();
    onValueChanged.invoke(verticalNormalizedPosition());
}

// A positive dy raises the content, towards the end of the list. From 580 in a range of 600, a
// step of 40 stops at 600 and still returns true; the next one returns false, which onAction uses
// to leave an arrow key unused.
bool ScrollRect::moveBy(float dy) {
    const float range = scrollableHeight();
    if (!content || range <= 0 || !vertical) {
        return false;
    }
    // The offset itself is clamped, not a normalised position, so the ends are exact.
    const float offset = std::clamp(content->anchoredPosition.y + dy, 0.0f, range);
    if (offset == content->anchoredPosition.y) {
        return false;
    }
    content->anchoredPosition.y = offset;
    content->markChanged();
    onValueChanged.invoke(verticalNormalizedPosition());
    return true;
}

bool ScrollRect::isSelectable() const {
    return vertical && scrollableHeight() > 0 && groupsAllowInteraction(gameObject());
}

// The page keys are marked used even at the end of the list and whichever object has the focus.
// The arrows are marked used only if moveBy really moved the content.
void ScrollRect::onAction(ActionEvent& event) {
    if (!event.down || !vertical) {
        return;
    }
    // A page keeps a tenth of the view in sight, so the eye finds its place again.
    const float page = viewHeight() * 0.9f;
    switch (event.action) {
        case Action::PageUp:
            moveBy(-page);
            event.used = true;
            break;
        case Action::PageDown:
            moveBy(page);
            event.used = true;
            break;
        case Action::Up:
        case Action::Down:
            // Only the focused view takes the arrows; at its end they move the focus on.
            if (event.focused == &gameObject()) {
                event.used =
                    moveBy(event.action == Action::Up ? -scrollSensitivity : scrollSensitivity);
            }
            break;
        default:
            break;
    }
}

void ScrollRect::onDrag(PointerEvent& event) {
    moveBy(event.delta.y);
}

// The sign is turned because a positive offset means further down the list: one positive wheel
// step at a sensitivity of 40 lowers the content by 40, back towards its top.
void ScrollRect::onScroll(PointerEvent& event) {
    moveBy(-event.wheel * scrollSensitivity);
}

// Content assigned beforehand wins; the path is looked up only for an empty handle.
void ScrollRect::awake() {
    if (!content && !contentPath.empty()) {
        content = componentAt<RectTransform>(gameObject(), contentPath);
    }
}

bool ZoomView::isSelectable() const {
    return content && groupsAllowInteraction(gameObject());
}

// Unlike in ScrollRect, the page keys too need the focus here. They count as used even at a zoom
// limit, while an arrow counts only if apply changed something, so it stays unused at the
// picture's edge.
void ZoomView::onAction(ActionEvent& event) {
    if (!event.down || !content || event.focused != &gameObject()) {
        return;
    }
    const auto* view = gameObject().getComponent<RectTransform>();
    // A tenth of the view's height serves for the horizontal steps as well.
    const float step = view != nullptr ? view->rect().height / 10 : 0;
    Vec2 pan = content->anchoredPosition;
    switch (event.action) {
        case Action::PageUp:
            setZoom(zoom_ * wheelZoomStep);
            event.used = true;
            return;
        case Action::PageDown:
            setZoom(zoom_ / wheelZoomStep);
            event.used = true;
            return;
        case Action::Up:
            pan.y -= step;  // the picture moves down: the view looks further up
            break;
        case Action::Down:
            pan.y += step;
            break;
        case Action::Left:
            pan.x += step;
            break;
        case Action::Right:
            pan.x -= step;
            break;
        default:
            return;
    }
    event.used = apply(zoom_, pan);
}

void ZoomView::awake() {
    if (!content && !contentPath.empty()) {
        content = componentAt<RectTransform>(gameObject(), contentPath);
    }
    // Brings the starting zoom within the limits and the content's starting position within its
    // room. The zoom event fires here only if the limits changed the zoom.
    if (content) {
        apply(std::clamp(zoom_, minZoom, maxZoom), content->anchoredPosition);
    }
}

// Every change of zoom or pan in this class that touches the content ends here. The pan is limited
// here but the zoom is not, so callers pass a zoom already clamped to minZoom and maxZoom.
bool ZoomView::apply(float zoom, Vec2 pan) {
    if (!content) {
        return false;
    }
    const auto* view = gameObject().getComponent<RectTransform>();
    const Rect viewRect = view != nullptr ? view->rect() : Rect{};
    const Rect contentRect = content->rect();
    // The content may move only as far as it still covers the view.
    const float roomX = std::max(0.0f, (contentRect.width * zoom - viewRect.width) / 2);
    // Content and view both 400 high leave (800 - 400) / 2 = 200 either way at zoom 2, and 0 at
    // zoom 1, where the pan is forced back to the centre.
    const float roomY = std::max(0.0f, (contentRect.height * zoom - viewRect.height) / 2);
    pan = {std::clamp(pan.x, -roomX, roomX), std::clamp(pan.y, -roomY, roomY)};
    const bool zoomChanged = zoom != zoom_;
    // The scale is compared too, because the content may carry a scale that does not match zoom_
    // yet, as on the call from awake.
    if (!zoomChanged && pan == content->anchoredPosition &&
        content->localScale == Vec2{zoom, zoom}) {
        return false;
    }
    zoom_ = zoom;
    content->localScale = {zoom, zoom};
    content->anchoredPosition = pan;
    content->markChanged();
    if (zoomChanged) {
        onZoomChanged.invoke(zoom_);
    }
    return true;
}

// Without content the zoom is only remembered, with no event; awake applies it if it finds the
// content.
void ZoomView::setZoom(float zoom) {
    if (!content) {
        zoom_ = std::clamp(zoom, minZoom, maxZoom);
        return;
    }
    // The pan is scaled by the ratio of new to old zoom: going from 2 to 3, a pan of 100 becomes
    // 150, so the point at the view's centre stays there unless apply has to limit the pan.
    const float z = std::clamp(zoom, minZoom, maxZoom);
    // About the centre: the pan shrinks and grows with the zoom.
    apply(z, content->anchoredPosition * (z / zoom_));
}

void ZoomView::zoomAbout(Vec2 canvasPoint, float factor) {
    const auto* view = gameObject().getComponent<RectTransform>();
    // Written as a negated comparison so that a NaN factor is turned away along with 0 and
    // negative ones.
    if (!content || view == nullptr || !(factor > 0)) {
        return;
    }
    Affine2D toView;
    if (!view->localToWorld().invert(toView)) {
        return;
    }
    // The point in the view's frame, measured from the view's centre.
    const Rect r = view->rect();
    const Vec2 local = toView.apply(canvasPoint);
    // The frame's origin is the pivot, so the rectangle's middle is subtracted to get the centre
    // that the pan is measured from.
    const Vec2 p{local.x - (r.x + r.width / 2), local.y - (r.y + r.height / 2)};
    const float z = std::clamp(zoom_ * factor, minZoom, maxZoom);
    // Taken from the clamped zoom, not from the factor: at a limit k is 1 and the pan stays put
    // instead of drifting with further wheel steps.
    const float k = z / zoom_;
    const Vec2 pan = content->anchoredPosition;
    // Scales the distance from the content's centre to the point. With p.x 100, pan.x 20 and k 2
    // the new pan is 100 - 80 * 2 = -60. Near an edge apply may limit this pan, and the point then
    // slides.
    apply(z, {p.x - (p.x - pan.x) * k, p.y - (p.y - pan.y) * k});
}

void ZoomView::onDrag(PointerEvent& event) {
    if (content) {
        const auto* view = gameObject().getComponent<RectTransform>();
        // The drag in the view's frame, whatever the scale of the canvas above it.
        const float scale =
            view != nullptr ? std::hypot(view->localToWorld().a, view->localToWorld().b) : 1;
        // The length of the transformed x axis is the scale, whatever the rotation. At a scale of
        // 2 a drag of 10 pans by 5; a scale of 0 leaves the drag as it is rather than dividing by
        // 0.
        apply(zoom_, content->anchoredPosition + event.delta * (scale > 0 ? 1 / scale : 1));
    }
}

// Steps multiply: at 1.1 a step, two steps give a factor of 1.21, one step back gives 1 / 1.1, and
// none gives 1.
void ZoomView::onScroll(PointerEvent& event) {
    zoomAbout(event.position, std::pow(wheelZoomStep, event.wheel));
}

// The pinch value is used directly as a factor, so 1 leaves the zoom alone.
void ZoomView::onPinch(PointerEvent& event) {
    zoomAbout(event.position, event.pinch);
}

void ScrollRect::remapReferences(const CloneMap& map) {
    map.remap(content);
}

void ZoomView::remapReferences(const CloneMap& map) {
    map.remap(content);
}

}  // namespace engine
