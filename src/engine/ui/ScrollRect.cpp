// The vertical scroll view.
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

float ScrollRect::viewHeight() const {
    const auto* view = gameObject().getComponent<RectTransform>();
    return view != nullptr ? view->rect().height : 0;
}

float ScrollRect::scrollableHeight() const {
    return content != nullptr ? std::max(0.0f, content->rect().height - viewHeight()) : 0;
}

float ScrollRect::verticalNormalizedPosition() const {
    const float range = scrollableHeight();
    if (range <= 0 || content == nullptr) {
        return 0;
    }
    // The content's top edge sits `offset` above the view's top.
    return 1 - std::clamp(content->anchoredPosition.y / range, 0.0f, 1.0f);
}

void ScrollRect::setVerticalNormalizedPosition(float t) {
    if (content == nullptr) {
        return;
    }
    const float offset = (1 - std::clamp(t, 0.0f, 1.0f)) * scrollableHeight();
    if (offset == content->anchoredPosition.y) {
        return;
    }
    content->anchoredPosition.y = offset;
    content->markChanged();
    onValueChanged.invoke(verticalNormalizedPosition());
}

void ScrollRect::moveBy(float dy) {
    const float range = scrollableHeight();
    if (content == nullptr || range <= 0 || !vertical) {
        return;
    }
    setVerticalNormalizedPosition(
        1 - std::clamp((content->anchoredPosition.y + dy) / range, 0.0f, 1.0f));
}

void ScrollRect::onDrag(PointerEvent& event) {
    moveBy(event.delta.y);
}

void ScrollRect::onScroll(PointerEvent& event) {
    moveBy(-event.wheel * scrollSensitivity);
}

}  // namespace engine
