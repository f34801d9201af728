// The layout pass.
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

bool takesPart(const GameObject& child) {
    if (!child.activeSelf() || child.getComponent<RectTransform>() == nullptr) {
        return false;
    }
    const auto* element = child.getComponent<LayoutElement>();
    return element == nullptr || !element->enabled() || !element->ignoreLayout;
}

// The object's layout group, found by the keys its object keeps of its components rather
// than a cast or a call of each: the pass asks it of every object it walks, every frame.
// An object with both kinds has the first of them.
LayoutGroup* groupOf(const GameObject& object) {
    auto* horizontal = object.getComponent<HorizontalLayoutGroup>();
    auto* vertical = object.getComponent<VerticalLayoutGroup>();
    if (horizontal == nullptr || vertical == nullptr) {
        return horizontal != nullptr ? static_cast<LayoutGroup*>(horizontal) : vertical;
    }
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        if (&object.component(i) == horizontal) {
            return horizontal;
        }
        if (&object.component(i) == vertical) {
            return vertical;
        }
    }
    return horizontal;
}

const LayoutGroup* enabledGroup(const GameObject& object) {
    const LayoutGroup* group = groupOf(object);
    return group != nullptr && group->enabled() ? group : nullptr;
}

}  // namespace

Vec2 preferredSizeOf(const GameObject& object, const TextMeasure& measure, float width) {
    const auto* rect = object.getComponent<RectTransform>();
    Vec2 size = rect != nullptr ? Vec2{rect->rect().width, rect->rect().height} : Vec2{};
    const float wrapAt = width >= 0 ? width : size.x;
    if (const LayoutGroup* group = enabledGroup(object)) {
        size = group->preferredSize(measure, width);
    } else if (const auto* text = object.getComponent<Text>();
               text != nullptr && text->enabled() && measure.font != nullptr) {
        size.x = text->preferredWidth(*measure.font, measure.pixelsPerUnit);
        size.y = text->layout(*measure.font, wrapAt, measure.pixelsPerUnit).height;
    }
    if (const auto* element = object.getComponent<LayoutElement>();
        element != nullptr && element->enabled()) {
        if (element->preferredWidth >= 0) {
            size.x = element->preferredWidth;
        }
        if (element->preferredHeight >= 0) {
            size.y = element->preferredHeight;
        }
        size.x = std::max(size.x, element->minWidth);
        size.y = std::max(size.y, element->minHeight);
    }
    return size;
}

Vec2 LayoutGroup::childSize(const GameObject& child, const TextMeasure& measure,
                            float innerAcross) const {
    // A vertical group gives its children their widths: a text's height is measured at the
    // width it will get, known at once when the group expands its children.
    const bool givesWidth = !horizontal_ && childControlWidth && measure.font != nullptr;
    Vec2 pref =
        preferredSizeOf(child, measure, givesWidth && childForceExpandWidth ? innerAcross : -1);
    if (givesWidth && !childForceExpandWidth) {
        pref.y = preferredSizeOf(child, measure, std::min(pref.x, innerAcross)).y;
    }
    return horizontal_ ? pref : Vec2{pref.y, pref.x};
}

Vec2 LayoutGroup::preferredSize(const TextMeasure& measure, float width) const {
    const auto* own = gameObject().getComponent<RectTransform>();
    const float ownWidth = width >= 0 ? width : own != nullptr ? own->rect().width : 0;
    const float ownHeight = own != nullptr ? own->rect().height : 0;
    const float innerAcross = horizontal_ ? ownHeight - padding.top - padding.bottom
                                          : ownWidth - padding.left - padding.right;
    float along = 0;
    float across = 0;
    int count = 0;
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        const GameObject& child = gameObject().child(i);
        if (!takesPart(child)) {
            continue;
        }
        const Vec2 s = childSize(child, measure, innerAcross);
        along += s.x;
        across = std::max(across, s.y);
        ++count;
    }
    along += spacing * static_cast<float>(std::max(0, count - 1));
    const Vec2 pad{padding.left + padding.right, padding.top + padding.bottom};
    return horizontal_ ? Vec2{along + pad.x, across + pad.y} : Vec2{across + pad.x, along + pad.y};
}

bool LayoutGroup::takeChildrenChange() const {
    // FNV-1a over the addresses of the children taking part, in order.
    std::uint64_t key = 14695981039346656037ull;
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        const GameObject& child = gameObject().child(i);
        if (takesPart(child)) {
            key = (key ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&child))) *
                  1099511628211ull;
        }
    }
    if (key == childrenKey_.value) {
        return false;
    }
    childrenKey_.value = key;
    return true;
}

Vec2 LayoutGroup::arrange(const TextMeasure& measure) {
    auto* own = gameObject().getComponent<RectTransform>();
    const Vec2 preferred = preferredSize(measure);
    if (own == nullptr) {
        return preferred;
    }
    const Rect area = own->rect();
    const Vec2 inner{area.width - padding.left - padding.right,
                     area.height - padding.top - padding.bottom};
    std::vector<GameObject*> children;
    for (std::size_t i = 0; i < gameObject().childCount(); ++i) {
        if (takesPart(gameObject().child(i))) {
            children.push_back(&gameObject().child(i));
        }
    }
    const bool expandAlong = horizontal_ ? childForceExpandWidth : childForceExpandHeight;
    const bool controlAlong = horizontal_ ? childControlWidth : childControlHeight;
    const bool controlAcross = horizontal_ ? childControlHeight : childControlWidth;
    const bool expandAcross = horizontal_ ? childForceExpandHeight : childForceExpandWidth;
    const float innerAlong = horizontal_ ? inner.x : inner.y;
    const float innerAcross = horizontal_ ? inner.y : inner.x;
    const float preferredAlong = (horizontal_ ? preferred.x - padding.left - padding.right
                                              : preferred.y - padding.top - padding.bottom);
    const float extra = std::max(0.0f, innerAlong - preferredAlong);
    const float share = expandAlong && controlAlong && !children.empty()
                            ? extra / static_cast<float>(children.size())
                            : 0;
    const AnchorFractions align = anchorFractions(childAlignment);
    const float used = preferredAlong + share * static_cast<float>(children.size());
    float cursor = (innerAlong - used) * (horizontal_ ? align.x : align.y);

    for (GameObject* child : children) {
        auto* rect = child->getComponent<RectTransform>();
        const Vec2 pref = childSize(*child, measure, innerAcross);
        float sizeAlong = pref.x;
        float sizeAcross = pref.y;
        if (controlAlong) {
            sizeAlong += share;
        } else {
            sizeAlong = horizontal_ ? rect->rect().width : rect->rect().height;
        }
        if (controlAcross) {
            sizeAcross = expandAcross ? innerAcross : std::min(sizeAcross, innerAcross);
        } else {
            sizeAcross = horizontal_ ? rect->rect().height : rect->rect().width;
        }
        const float offsetAcross =
            (innerAcross - sizeAcross) * (horizontal_ ? 1 - align.y : align.x);
        // Children are placed by their bottom-left corner measured from the group's top left.
        rect->anchorMin = rect->anchorMax = {0, 1};
        rect->pivot = {0, 1};
        const Vec2 size = horizontal_ ? Vec2{sizeAlong, sizeAcross} : Vec2{sizeAcross, sizeAlong};
        const Vec2 at = horizontal_ ? Vec2{padding.left + cursor, -(padding.top + offsetAcross)}
                                    : Vec2{padding.left + offsetAcross, -(padding.top + cursor)};
        if (!(rect->sizeDelta == size) || !(rect->anchoredPosition == at)) {
            rect->sizeDelta = size;
            rect->anchoredPosition = at;
            rect->markChanged();
        }
        cursor += sizeAlong + spacing;
    }
    return preferred;
}

namespace {

// Whether the object's text decides a size: it has a fitter of its own, or a layout group
// above it arranges it. Other texts may change every frame without a layout pass.
bool sizedByItsText(const GameObject& object) {
    const auto* fitter = object.getComponent<ContentSizeFitter>();
    return (fitter != nullptr && fitter->enabled()) ||
           (object.parent() != nullptr && enabledGroup(*object.parent()) != nullptr);
}

// Marks what changed in the shown part of a subtree, from the bottom up: each rectangle's
// memo notes whether something inside it changed (a text that sizes it, the children its
// group holds, a child that changed or moved); the return says whether the subtree changed
// at all, its own rectangle included. A hidden part is not laid out, so what changes there
// waits, marked, until it is shown: it then starts the pass that lays it out.
bool markChanges(GameObject& object) {
    if (!object.activeInHierarchy()) {
        return false;
    }
    bool inside = false;
    if (const auto* text = object.getComponent<Text>();
        text != nullptr && text->takeSizeChange() && sizedByItsText(object)) {
        inside = true;  // a new text needs another size
    }
    if (const LayoutGroup* group = enabledGroup(object);
        group != nullptr && group->takeChildrenChange()) {
        inside = true;
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        inside = markChanges(object.child(i)) || inside;
    }
    auto* rect = object.getComponent<RectTransform>();
    if (rect == nullptr) {
        return inside;
    }
    rect->layoutMemo.contentChanged = inside;
    return inside || rect->changed;
}

// Clears the marks of a subtree the pass need not visit again. Only its own rectangle can
// be marked (by the group that just moved it): anything marked below would have marked it
// as changed inside.
void settle(RectTransform& rect) {
    rect.changed = false;
    rect.layoutMemo.contentChanged = false;
}

// From the top down: an object is sized by its fitter and arranges its children before they
// arrange theirs, so each group works with the size its parent gave it. Preferred sizes are
// worked out from the bottom up as they are asked for. An object whose size is the one it
// was laid out at and in which nothing changed keeps its layout, and so does all below it:
// a group that only moved it (a bubble pushed down by a new one) costs nothing more.
int layoutTree(GameObject& object, const TextMeasure& measure, bool everything) {
    if (!object.activeInHierarchy()) {
        return 0;  // its marks stay until it is shown
    }
    auto* rect = object.getComponent<RectTransform>();
    if (rect != nullptr && !everything && !rect->layoutMemo.contentChanged) {
        const Rect now = rect->rect();
        if (Vec2{now.width, now.height} == rect->layoutMemo.laidSize) {
            settle(*rect);
            return 0;
        }
    }
    int arranged = 0;
    auto* fitter = object.getComponent<ContentSizeFitter>();
    if (fitter != nullptr && fitter->enabled() && rect != nullptr) {
        const Vec2 pref = preferredSizeOf(object, measure);
        Vec2 size = rect->sizeDelta;
        if (fitter->horizontalFit == ContentSizeFitter::Fit::PreferredSize) {
            size.x = pref.x;
        }
        if (fitter->verticalFit == ContentSizeFitter::Fit::PreferredSize) {
            size.y = pref.y;
        }
        if (!(size == rect->sizeDelta)) {
            rect->sizeDelta = size;
        }
    }
    if (LayoutGroup* group = groupOf(object); group != nullptr && group->enabled()) {
        group->arrange(measure);
        ++arranged;
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        arranged += layoutTree(object.child(i), measure, everything);
    }
    // Only this object's parent and its own group mark it, and both have run: its mark is
    // cleared here rather than in a walk of its own after the pass.
    if (rect != nullptr) {
        const Rect laid = rect->rect();
        rect->layoutMemo.laidSize = {laid.width, laid.height};
        settle(*rect);
    }
    return arranged;
}

}  // namespace

int runLayout(FrameLoop& loop, const TextMeasure& measure, LayoutScope scope) {
    int arranged = 0;
    for (Scene* scene : {&loop.persistentScene(), &loop.activeScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            GameObject& root = scene->root(i);
            const bool everything = scope == LayoutScope::Everything;
            if (markChanges(root) || everything) {
                arranged += layoutTree(root, measure, everything);
            }
        }
    }
    return arranged;
}

}  // namespace engine
