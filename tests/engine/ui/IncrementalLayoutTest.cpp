// A change deep in a conversation's tree, laid out incrementally, gives the same rectangles
// and the same draw list as laying the whole tree out again; and the incremental pass
// arranges fewer groups where the change leaves sizes as they were.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "support/TestFonts.h"

namespace {

using namespace engine;

// Plays each change twice, once with incremental passes and once with passes over everything, and
// demands the same outcome from both. play() builds a new Conversation, lays it all out, scrolls
// to the middle, applies the case's change and records an Outcome; the test then compares the two
// Outcomes entry by entry. The whole pass is the reference, so no expected coordinates are written
// down here. The counts that runLayout returns show whether the incremental pass also did less
// work.
constexpr int bubbleCount = 40;

// With both anchors and the pivot at the parent's top left, sizeDelta is the plain size and
// anchoredPosition runs from that corner, with negative y going down.
RectTransform& topLeftBox(GameObject& o, Vec2 size) {
    auto& t = o.addComponent<RectTransform>();
    t.anchorMin = t.anchorMax = {0, 1};
    t.pivot = {0, 1};
    t.sizeDelta = size;
    return t;
}

// A phone with a scroll view of bubbles: each a group around a wrapped text and a badge of
// its own size, the content fitted to them.
struct Conversation {
    // Declared first, so it exists before the constructor fills its scene and is destroyed after
    // the other members, whose raw pointers lead to objects in that scene.
    FrameLoop loop{ClockMode::Virtual};
    testing_support::BlockFont font;
    GlyphAtlas atlas;
    ScrollRect* scroll = nullptr;
    RectTransform* view = nullptr;
    // These three lists run in step: index i gives a bubble, its text and its badge. The pointers
    // are kept while more objects are created, so objects and components must stay where they are
    // in memory.
    std::vector<GameObject*> bubbles;
    std::vector<Text*> texts;
    std::vector<RectTransform*> badges;

    Conversation() {
        RectTransform::setCanvasSize({1440, 2560});
        GameObject& phone = loop.activeScene().createRoot("Phone");
        auto& phoneRect = phone.addComponent<RectTransform>();
        phoneRect.anchorMin = {0, 0};
        phoneRect.anchorMax = {1, 1};
        phoneRect.sizeDelta = {0, 0};
        GameObject& viewObject = phone.createChild("View");
        view = &topLeftBox(viewObject, {1000, 1200});
        // The view's top lies at 2560 - 200 = 2360 and its bottom at 2360 - 1200 = 1160, so on the
        // canvas it covers x 100 to 1100 and y 1160 to 2360.
        view->anchoredPosition = {100, -200};
        scroll = &viewObject.addComponent<ScrollRect>();
        GameObject& content = viewObject.createChild("Content");
        auto& contentRect = content.addComponent<RectTransform>();
        contentRect.anchorMin = {0, 1};
        contentRect.anchorMax = {1, 1};
        contentRect.pivot = {0.5f, 1};
        // The height of 10 is only a start: the fitter below sets the content's height from the
        // bubbles. The width is the view's own, as the anchors stretch across it and add 0.
        contentRect.sizeDelta = {0, 10};
        auto& group = content.addComponent<VerticalLayoutGroup>();
        group.spacing = 12;
        group.padding = {20, 20, 10, 10};
        group.childControlWidth = group.childControlHeight = group.childForceExpandWidth = true;
        content.addComponent<ContentSizeFitter>().verticalFit =
            ContentSizeFitter::Fit::PreferredSize;
        scroll->content = &contentRect;
        for (int i = 0; i < bubbleCount; ++i) {
            GameObject& bubble = content.createChild("Bubble" + std::to_string(i));
            topLeftBox(bubble, {10, 10});
            // Each bubble gets a blue of its own, so a quad taken from the wrong bubble fails the
            // colour comparison. The last one has 39 * 6 = 234, which still fits in a byte; more
            // than 43 bubbles would wrap round.
            bubble.addComponent<Image>().color = {30, 60, static_cast<std::uint8_t>(i * 6), 255};
            auto& inner = bubble.addComponent<HorizontalLayoutGroup>();
            inner.padding = {8, 8, 6, 6};
            inner.spacing = 4;
            inner.childControlHeight = true;
            GameObject& label = bubble.createChild("Label");
            topLeftBox(label, {600, 10});
            Text& text = label.addComponent<Text>();
            text.text = "Message " + std::to_string(i) + " about the boathouse light";
            text.fontSize = 20;
            text.color = {240, 240, 240, 255};
            GameObject& badge = bubble.createChild("Badge");
            badges.push_back(&topLeftBox(badge, {40, 40}));
            badge.addComponent<Image>().color = {200, 40, 40, 255};
            bubbles.push_back(&bubble);
            texts.push_back(&text);
        }
    }
    // Returns how many groups the pass arranged, the number the test compares between the two
    // scopes.
    int layout(LayoutScope scope) { return runLayout(loop, {&font, 1}, scope); }
    DrawList draw() {
        DrawList list;
        buildDrawList(loop, list, &font, &atlas, 1);
        return list;
    }
};

// The local fields are kept beside the world rectangle because a wrong size and a wrong position
// can cancel out in one edge, and because they show which of the two differs.
struct Placed {
    std::string path;
    Rect world;
    Vec2 sizeDelta;
    Vec2 anchoredPosition;
};

// Goes depth first, a parent before its children, so both runs list their objects in the same
// order. A hidden object is left out but still descended into; its children are not active in the
// hierarchy either, so they add nothing.
void collect(const GameObject& o, std::vector<Placed>& out) {
    if (const auto* r = o.getComponent<RectTransform>(); r != nullptr && o.activeInHierarchy()) {
        out.push_back({o.path(), r->worldRect(), r->sizeDelta, r->anchoredPosition});
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        collect(o.child(i), out);
    }
}

std::vector<Placed> placements(Conversation& c) {
    std::vector<Placed> out;
    collect(c.loop.activeScene().root(0), out);
    return out;
}

struct Case {
    const char* name;
    std::function<void(Conversation&)> change;
    // Whether the change leaves the sizes above it as they were, so that the incremental
    // pass arranges fewer groups than a whole pass.
    bool fewerArranged;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class IncrementalLayout : public testing::TestWithParam<Case> {};

// What a run shows after the change: the rectangles, the draw list and how many groups the
// pass after the change arranged. One frame loop runs at a time: the two runs come in turn.
struct Outcome {
    std::vector<Placed> placed;
    DrawList list;
    int arranged = 0;
    int unchangedPass = -1;
};

// Both runs start from a whole layout, so the scope matters only from the scroll onwards. The
// conversation ends with this function, which is why the Outcome holds copies of the rectangles.
Outcome play(const Case& c, LayoutScope scope) {
    Conversation conversation;
    conversation.layout(LayoutScope::Everything);
    // Scrolled half way first, so the scroll cases start from the middle.
    conversation.scroll->setVerticalNormalizedPosition(0.5f);
    conversation.layout(scope);
    Outcome out;
    // Uses Changed whatever the scope, right after a pass with nothing altered in between, so it
    // should find no work. This must come before the change.
    out.unchangedPass = conversation.layout(LayoutScope::Changed);
    c.change(conversation);
    out.arranged = conversation.layout(scope);
    conversation.layout(scope);  // the marks the first pass left, laid out too
    out.placed = placements(conversation);
    out.list = conversation.draw();
    return out;
}

TEST_P(IncrementalLayout, GivesTheSameLayoutAndDrawListAsLayingOutEverything) {
    const Outcome a = play(GetParam(), LayoutScope::Changed);
    const Outcome b = play(GetParam(), LayoutScope::Everything);
    EXPECT_EQ(a.unchangedPass, 0) << "nothing changed, nothing arranged";
    if (GetParam().fewerArranged) {
        // Merely being lower is not enough. If a whole pass arranged each of the 41 groups once,
        // 41 / 4 gives 10, and the incremental pass could arrange at most 9.
        EXPECT_LT(a.arranged, b.arranged / 4)
            << "the bubbles the change did not resize keep their layout";
    }
    // Stops here on a mismatch, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.placed.size(), b.placed.size());
    for (std::size_t i = 0; i < a.placed.size(); ++i) {
        SCOPED_TRACE(a.placed[i].path);
        ASSERT_EQ(a.placed[i].path, b.placed[i].path);
        EXPECT_EQ(a.placed[i].world, b.placed[i].world);
        EXPECT_EQ(a.placed[i].sizeDelta, b.placed[i].sizeDelta);
        EXPECT_EQ(a.placed[i].anchoredPosition, b.placed[i].anchoredPosition);
    }
    ASSERT_EQ(a.list.quads.size(), b.list.quads.size());
    // Two empty lists would be equal too, so this makes sure there is something to compare.
    EXPECT_GT(a.list.quads.size(), 20u) << "bubbles and their glyphs show";
    for (std::size_t i = 0; i < a.list.quads.size(); ++i) {
        const DrawQuad& p = a.list.quads[i];
        const DrawQuad& q = b.list.quads[i];
        EXPECT_EQ(p.corners, q.corners) << i;
        EXPECT_EQ(p.color, q.color) << i;
        EXPECT_EQ(p.uv, q.uv) << i;
        EXPECT_EQ(p.clip, q.clip) << i;
        // Each run has an atlas of its own, so picture addresses may differ; only whether a quad
        // has a picture is compared.
        EXPECT_EQ(p.picture == nullptr, q.picture == nullptr) << i;
    }
}

// The text cases only assign the string and the pass has to notice it, while cases that write a
// rectangle's fields call markChanged() after the write.
INSTANTIATE_TEST_SUITE_P(
    Changes, IncrementalLayout,
    testing::Values(
        Case{"ATextThatWrapsOntoMoreLines",
             [](Conversation& c) {
                 c.texts[20]->text =
                     "Message 20, and much longer now: the light was on again "
                     "long after midnight, and nobody had the key to the door";
             },
             true},
        Case{"ATextOfTheSameSize",
             [](Conversation& c) { c.texts[20]->text = "Message 21 about the boathouse light"; },
             true},
        Case{"ABubbleHidden", [](Conversation& c) { c.bubbles[5]->setActive(false); }, true},
        Case{"ABubbleShownAgain",
             [](Conversation& c) {
                 c.bubbles[5]->setActive(false);
                 // Lays out the hidden state first; without this pass, hiding and showing would
                 // cancel out before any layout saw them.
                 c.layout(LayoutScope::Changed);
                 c.bubbles[5]->setActive(true);
             },
             true},
        Case{"ABadgeGrown",
             [](Conversation& c) {
                 c.badges[30]->sizeDelta = {40, 90};
                 c.badges[30]->markChanged();
             },
             true},
        Case{"ABadgeMovedButNotResized",
             [](Conversation& c) {
                 c.badges[30]->anchoredPosition = {3, -2};
                 c.badges[30]->markChanged();
             },
             true},
        Case{"AScroll", [](Conversation& c) { c.scroll->setVerticalNormalizedPosition(0.2f); },
             true},
        Case{"TheViewWidened",
             [](Conversation& c) {
                 // The content stretches with the view and its group expands the bubbles across
                 // the width, so 200 more units reach all of them and no saving is expected.
                 c.view->sizeDelta = {1200, 1200};
                 c.view->markChanged();
             },
             false},
        Case{"ABubbleAdded",
             [](Conversation& c) {
                 // The new bubble comes after the forty others and has no text or group, only a
                 // preferred height. Nothing is marked by hand, so adding the child must itself
                 // reach the incremental pass.
                 GameObject& content = c.scroll->content->gameObject();
                 GameObject& bubble = content.createChild("Added");
                 topLeftBox(bubble, {10, 10});
                 bubble.addComponent<Image>();
                 bubble.addComponent<LayoutElement>().preferredHeight = 70;
             },
             true}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
