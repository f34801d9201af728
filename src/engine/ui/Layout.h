// Layout: horizontal and vertical layout groups (padding, spacing, child alignment, control
// of child sizes), layout elements that state a child's sizes, and content size fitters
// that size an object to what it holds. Text labels state the size of their text: as wide
// as it is unwrapped, as tall as it is wrapped at the width it gets. The layout pass runs
// once a frame before drawing and only for subtrees whose rectangles or texts changed; a
// disabled layout component is skipped.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextAnchor.h"

namespace engine {

class FontFace;
class FrameLoop;
class GameObject;

// How texts are measured for the layout: the font the screen draws with, at the output's
// pixels per canvas unit. Without a font texts keep their rectangles' sizes.
struct TextMeasure {
    const FontFace* font = nullptr;
    float pixelsPerUnit = 1;
};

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
    Vec2 arrange(const TextMeasure& measure = {});
    // The size the group would like for its children, without moving them; as wide as
    // `width` when that is not negative, else as wide as it is now.
    Vec2 preferredSize(const TextMeasure& measure = {}, float width = -1) const;
    // Whether the children taking part (which ones, in which order) differ from the last
    // call's: a child shown, hidden, added or taken away moves the others.
    bool takeChildrenChange() const;

protected:
    explicit LayoutGroup(bool horizontal) : horizontal_(horizontal) {}
    LayoutGroup(const LayoutGroup&) = default;

private:
    // A child's preferred size along and across the group, a text measured at the width
    // the group will give it.
    Vec2 childSize(const GameObject& child, const TextMeasure& measure, float innerAcross) const;

    bool horizontal_;
    // The children that took part when the layout pass last looked, as one key; not
    // copied with the group, so a clone arranges its own children at its first pass.
    struct ChildrenKey {
        std::uint64_t value = 0;
        ChildrenKey() = default;
        ChildrenKey(const ChildrenKey&) {}
        ChildrenKey& operator=(const ChildrenKey&) { return *this; }
    };
    mutable ChildrenKey childrenKey_;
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

// A child's preferred size: its layout element, its own layout group, its text, or its
// rectangle. Its text (or its group's texts) wrap at `width` when that is not negative,
// else at its own width.
Vec2 preferredSizeOf(const GameObject& object, const TextMeasure& measure = {}, float width = -1);

enum class LayoutScope { Changed, Everything };

// The layout pass over every scene of the loop: groups arrange, fitters size. Only what a
// change reaches is laid out again: the object that changed, the groups and fitters above
// it that its size decides, and below them only what they resized. A change that leaves a
// size as it was stops there; a subtree whose size and contents stayed is not visited.
// Everything is laid out when asked for (the texts measure differently once the window's
// scale or font changed). Returns how many groups arranged.
int runLayout(FrameLoop& loop, const TextMeasure& measure = {},
              LayoutScope scope = LayoutScope::Changed);

}  // namespace engine
