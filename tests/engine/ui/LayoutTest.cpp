// Layout groups with padding, spacing, alignment and size control, a fitter sizing the
// group to its children, texts that size what holds them, and a pass that leaves
// unchanged subtrees and disabled groups.
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"
#include "support/TestFonts.h"

namespace {

using namespace engine;

// Anchors and pivot at the parent's top left keep the top edge in place when the height changes,
// so a box that grows does so downwards. The size does not depend on the parent.
RectTransform& topLeftBox(GameObject& o, Vec2 size) {
    auto& t = o.addComponent<RectTransform>();
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0, 1};
    t.sizeDelta = size;
    return t;
}

TEST(Layout, VerticalGroupWithFitterStacksFromTheTop) {
    FrameLoop loop(ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    GameObject& list = loop.activeScene().createRoot("Messages");
    RectTransform& listRect = topLeftBox(list, {600, 10});
    auto& group = list.addComponent<VerticalLayoutGroup>();
    // The padding is given as left, right, top, bottom: the expected height below starts with 20
    // and ends with 30, and the width loses 10 on either side.
    group.padding = {10, 10, 20, 30};
    group.spacing = 5;
    group.childControlWidth = true;
    // With the height controlled, a bubble gets its element's preferred height in place of the 10
    // it is created with.
    group.childControlHeight = true;
    group.childForceExpandWidth = true;
    list.addComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::Fit::PreferredSize;
    std::vector<RectTransform*> bubbles;
    for (float h : {100.0f, 50.0f, 80.0f}) {
        GameObject& bubble = list.createChild("Bubble");
        bubbles.push_back(&topLeftBox(bubble, {120, 10}));
        bubble.addComponent<LayoutElement>().preferredHeight = h;
    }
    GameObject& hidden = list.createChild("Hidden");
    // The height of 999 would stand out in the fitted total if the inactive child were counted.
    topLeftBox(hidden, {100, 999});
    hidden.setActive(false);

    // The list is counted once, although it has both a group and a fitter.
    EXPECT_EQ(runLayout(loop), 1);
    EXPECT_FLOAT_EQ(listRect.sizeDelta.y, 20 + 100 + 5 + 50 + 5 + 80 + 30)
        << "inactive children take no room";
    // Heights run upwards, so the tops are counted down from the list's top edge, read after the
    // fitter has sized it. The second top is 20 + 100 + 5 = 125 below it, the third another 50 +
    // 5, which makes 180.
    const float top = listRect.worldRect().y + listRect.worldRect().height;
    const std::vector<float> tops{top - 20, top - 125, top - 180};
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        const Rect r = bubbles[i]->worldRect();
        EXPECT_FLOAT_EQ(r.x, 10) << i;
        EXPECT_FLOAT_EQ(r.width, 580) << "the group controls and expands the width";
        EXPECT_FLOAT_EQ(r.y + r.height, tops[i]) << i;
    }

    EXPECT_EQ(runLayout(loop), 0) << "nothing changed: nothing arranged";
    bubbles[1]->gameObject().getComponent<LayoutElement>()->preferredHeight = 60;
    // The preferred height is a plain field, so the change is marked by hand for the next pass to
    // take it up. The total grows from 290 to 300.
    bubbles[1]->markChanged();
    EXPECT_EQ(runLayout(loop), 1);
    EXPECT_FLOAT_EQ(listRect.sizeDelta.y, 300);
}

TEST(Layout, HorizontalGroupCentresItsChildrenAndSkipsWhenDisabled) {
    FrameLoop loop(ClockMode::Virtual);
    GameObject& bar = loop.activeScene().createRoot("Bar");
    RectTransform& barRect = topLeftBox(bar, {500, 100});
    auto& group = bar.addComponent<HorizontalLayoutGroup>();
    group.spacing = 10;
    group.childAlignment = TextAnchor::MiddleCenter;
    RectTransform& a = topLeftBox(bar.createChild("A"), {100, 40});
    RectTransform& b = topLeftBox(bar.createChild("B"), {180, 60});
    runLayout(loop);
    // Places are measured from the bar's own corner, so they hold whatever the size of the canvas,
    // which this test does not set.
    const float left = barRect.worldRect().x;
    const float bottom = barRect.worldRect().y;
    EXPECT_FLOAT_EQ(a.worldRect().x, left + 105) << "(500 - 290) / 2";
    // The second child starts after the first and the gap: 105 + 100 + 10 = 215. Across the bar
    // each child is centred by itself, (100 - 40) / 2 = 30 and (100 - 60) / 2 = 20.
    EXPECT_FLOAT_EQ(b.worldRect().x, left + 215);
    EXPECT_FLOAT_EQ(a.worldRect().y, bottom + 30);
    EXPECT_FLOAT_EQ(b.worldRect().y, bottom + 20);
    EXPECT_EQ(preferredSizeOf(bar), (Vec2{290, 60}));

    group.setEnabled(false);
    // If the group still worked, the row would be 490 wide and start at 5, which would put the
    // second child at 315. It stays at 215.
    a.sizeDelta = {300, 40};
    a.markChanged();
    EXPECT_EQ(runLayout(loop), 0) << "a disabled group costs nothing";
    EXPECT_FLOAT_EQ(b.worldRect().x, left + 215);
}

// A hidden panel is not laid out: what changes in it starts no pass while it is hidden,
// and waits until it is shown, when it is laid out.
TEST(Layout, AHiddenPanelIsLaidOutWhenItIsShown) {
    FrameLoop loop(ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    GameObject& panel = loop.activeScene().createRoot("Panel");
    RectTransform& panelRect = topLeftBox(panel, {400, 10});
    panel.addComponent<VerticalLayoutGroup>();
    panel.addComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::Fit::PreferredSize;
    GameObject& bubble = panel.createChild("Bubble");
    topLeftBox(bubble, {100, 10});
    bubble.addComponent<LayoutElement>().preferredHeight = 40;
    EXPECT_EQ(runLayout(loop), 1);
    EXPECT_FLOAT_EQ(panelRect.sizeDelta.y, 40);

    panel.setActive(false);
    bubble.getComponent<LayoutElement>()->preferredHeight = 90;
    // The mark is made while the panel is hidden and has to outlast the two passes below, neither
    // of which lays anything out.
    bubble.getComponent<RectTransform>()->markChanged();
    EXPECT_EQ(runLayout(loop), 0) << "nothing shown changed";
    EXPECT_EQ(runLayout(loop), 0);
    // Showing the panel is enough to start the pass; nothing is marked again. The last call then
    // finds the work done.
    panel.setActive(true);
    EXPECT_EQ(runLayout(loop), 1) << "shown, the change made while hidden is laid out";
    EXPECT_FLOAT_EQ(panelRect.sizeDelta.y, 90);
    EXPECT_EQ(runLayout(loop), 0);
}

TEST(Layout, TextsSizeTheirBubblesAsWideAsTheyAreAndAsTallAsTheyWrap) {
    FrameLoop loop(ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    const testing_support::BlockFont font;  // glyphs half their size wide, lines their size
    // The measure holds a pointer to the font, so the font has to outlive the passes that use it.
    const TextMeasure measure{&font, 1};
    GameObject& list = loop.activeScene().createRoot("Messages");
    RectTransform& listRect = topLeftBox(list, {120, 10});
    auto& group = list.addComponent<VerticalLayoutGroup>();
    // The list is 120 wide, so this padding leaves 100 inside, the width at which the texts wrap.
    group.padding = {10, 10, 0, 0};
    group.childControlWidth = true;
    group.childControlHeight = true;
    list.addComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::Fit::PreferredSize;
    const auto bubble = [&](const char* words) -> Text& {
        GameObject& o = list.createChild("Bubble");
        // The size given here does not matter, since the group controls both width and height and
        // overwrites it.
        topLeftBox(o, {1, 1});
        Text& text = o.addComponent<Text>();
        text.text = words;
        text.fontSize = 20;
        return text;
    };
    Text& shortOne = bubble("hello");
    // Unwrapped, these 19 glyphs are 190 wide. In 100 a line holds "aaaa bbbb", 90 wide, and a
    // third word would make it 140, so there are two lines of 20.
    Text& longOne = bubble("aaaa bbbb cccc dddd");

    runLayout(loop, measure);
    const Rect s = shortOne.gameObject().getComponent<RectTransform>()->worldRect();
    const Rect l = longOne.gameObject().getComponent<RectTransform>()->worldRect();
    EXPECT_FLOAT_EQ(s.width, 50) << "five glyphs of 10";
    EXPECT_FLOAT_EQ(s.height, 20) << "one line";
    EXPECT_FLOAT_EQ(l.width, 100) << "no wider than the group's inside";
    EXPECT_FLOAT_EQ(l.height, 40) << "wrapped in two lines at that width";
    EXPECT_FLOAT_EQ(listRect.sizeDelta.y, 60) << "the fitter holds both";

    // A new text sizes its bubble again, with no rectangle marked.
    EXPECT_EQ(runLayout(loop, measure), 0);
    shortOne.text = "hello hello";  // 110 wide: two lines in 100
    EXPECT_EQ(runLayout(loop, measure), 1);
    EXPECT_FLOAT_EQ(shortOne.gameObject().getComponent<RectTransform>()->worldRect().height, 40);
    EXPECT_FLOAT_EQ(listRect.sizeDelta.y, 80);

    // A text with its own fitter is as wide as it is unwrapped.
    GameObject& label = loop.activeScene().createRoot("Label");
    RectTransform& labelRect = topLeftBox(label, {1, 1});
    Text& name = label.addComponent<Text>();
    name.text = "Mirra";
    name.fontSize = 20;
    // Without wrapping the starting width of 1 does not limit the text, and the fitter makes the
    // label 5 times 10 wide. No group is involved.
    name.wrap = false;
    auto& fitter = label.addComponent<ContentSizeFitter>();
    fitter.horizontalFit = ContentSizeFitter::Fit::PreferredSize;
    runLayout(loop, measure);
    EXPECT_FLOAT_EQ(labelRect.sizeDelta.x, 50);
}

TEST(Layout, NestedBubblesWrapAtTheWidthTheirParentGivesInOnePass) {
    FrameLoop loop(ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    const testing_support::BlockFont font;
    GameObject& list = loop.activeScene().createRoot("Messages");
    topLeftBox(list, {140, 10});
    auto& outer = list.addComponent<VerticalLayoutGroup>();
    outer.padding = {10, 10, 0, 0};
    outer.childControlWidth = outer.childControlHeight = outer.childForceExpandWidth = true;
    GameObject& bubble = list.createChild("Bubble");
    // Measuring the text at this width would wrap it wrongly. Widths must be settled from the list
    // inwards before heights are added up from the label outwards: 140 - 20 = 120 for the bubble,
    // 120 - 20 = 100 for the label.
    RectTransform& bubbleRect = topLeftBox(bubble, {0, 0});  // no size yet
    auto& inner = bubble.addComponent<VerticalLayoutGroup>();
    inner.padding = {10, 10, 10, 10};
    inner.childControlWidth = inner.childControlHeight = inner.childForceExpandWidth = true;
    GameObject& label = bubble.createChild("Label");
    RectTransform& labelRect = topLeftBox(label, {0, 0});
    Text& text = label.addComponent<Text>();
    text.text = "aaaa bbbb cccc dddd";
    text.fontSize = 20;

    // A single pass is run on purpose, as a second one could hide a height taken from an old
    // width. Two lines of 20 and the padding of 20 make 60.
    runLayout(loop, {&font, 1});
    EXPECT_FLOAT_EQ(bubbleRect.rect().width, 120);
    EXPECT_FLOAT_EQ(labelRect.rect().width, 100) << "the bubble's inside, in the same pass";
    EXPECT_FLOAT_EQ(bubbleRect.rect().height, 60) << "two lines and the padding";
}

}  // namespace
