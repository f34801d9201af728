// Layout: horizontal and vertical layout groups (padding, spacing, child alignment, control
// of child sizes), layout elements that state a child's sizes, and content size fitters
// that size an object to what it holds. The layout pass runs once a frame before drawing
// and only for subtrees whose rectangles changed; a disabled layout component is skipped.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextAnchor.h"

namespace engine {

class FrameLoop;
class GameObject;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// A child's own sizes; where it has none, its current rectangle's size is preferred.
class LayoutElement final : public Cloneable<LayoutElement> {
public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

    // Places the children; returns the preferred size of the group.
    Vec2 arrange();
    // The size the group would like for its children, without moving them.
    Vec2 preferredSize() const;

protected:
    explicit LayoutGroup(bool horizontal) : horizontal_(horizontal) {}
    LayoutGroup(const LayoutGroup&) = default;

private:
    bool horizontal_;
};

class HorizontalLayoutGroup final : public Cloneable<HorizontalLayoutGroup, LayoutGroup> {
public:
    HorizontalLayoutGroup() : Cloneable(true) {}
};

class VerticalLayoutGroup final : public Cloneable<VerticalLayoutGroup, LayoutGroup> {
public:
    VerticalLayoutGroup() : Cloneable(false) {}
};

class ContentSizeFitter final : public Cloneable<ContentSizeFitter> {
public:
    enum class Fit { Unconstrained, PreferredSize };
    Fit horizontalFit = Fit::Unconstrained;
    Fit verticalFit = Fit::Unconstrained;
};

// A child's preferred size: its layout element, its own layout group, or its rectangle.
Vec2 preferredSizeOf(const GameObject& object);

// The layout pass over every scene of the loop: groups arrange, fitters size. Subtrees
// without a changed rectangle are left alone. Returns how many groups arranged.
int runLayout(FrameLoop& loop);

}  // namespace engine
