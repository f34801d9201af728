// The frame's quads: drawing order, colours with tints and group alphas, clipping by
// scroll views, what is hidden, and storage kept from frame to frame.
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "support/TestFonts.h"

namespace {

using namespace engine;

// Anchors and pivot at the parent's bottom left make r plain parent coordinates: the position is
// the box's bottom left corner, and with both anchors on one point sizeDelta is its full size.
GameObject& boxAt(GameObject& parent, const char* name, Rect r, Color32 color) {
    GameObject& o = parent.createChild(name);
    auto& t = o.addComponent<RectTransform>();
    t.anchorMin = t.anchorMax = t.pivot = {0, 0};
    t.anchoredPosition = {r.x, r.y};
    t.sizeDelta = {r.width, r.height};
    o.addComponent<Image>().color = color;
    return o;
}

// A text label 100 units square at the bottom left of the canvas.
Text& labelAtOrigin(FrameLoop& loop) {
    // The canvas size is static, shared by all tests in the process, so it is set here and not
    // left to whichever test ran before.
    RectTransform::setCanvasSize({1440, 2560});
    GameObject& root = loop.activeScene().createRoot("Label");
    auto& rect = root.addComponent<RectTransform>();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.sizeDelta = {100, 100};
    return root.addComponent<Text>();
}

TEST(DrawList, QuadsInDrawingOrderWithAlphaTintAndClip) {
    FrameLoop loop(ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    GameObject& root = loop.activeScene().createRoot("Phone");
    auto& rootRect = root.addComponent<RectTransform>();
    rootRect.anchorMin = {0, 0};
    rootRect.anchorMax = {1, 1};
    // With the anchors at opposite corners, sizeDelta is what is added to the parent's size; zero
    // makes the root exactly as large as the canvas.
    rootRect.sizeDelta = {0, 0};
    boxAt(root, "Wallpaper", {0, 0, 1440, 2560}, {10, 20, 30, 255});
    GameObject& view = boxAt(root, "View", {100, 100, 400, 400}, {255, 255, 255, 255});
    view.addComponent<ScrollRect>();
    view.addComponent<CanvasGroup>().alpha = 0.5f;
    // Positions are relative to the view, so the bubble spans 400 to 600 on the canvas while the
    // view ends at 500. It hangs over the top right corner on purpose, to give the clip something
    // to cut.
    GameObject& bubble = boxAt(view, "Bubble", {300, 300, 200, 200}, {255, 0, 0, 200});
    bubble.getComponent<Image>()->tint = {128, 255, 255, 255};
    boxAt(root, "Hidden", {0, 0, 10, 10}, {1, 1, 1, 255}).setActive(false);
    // The group's own image and the child below it are both left out, though the objects are
    // active.
    GameObject& faded = boxAt(root, "Faded", {0, 0, 10, 10}, {1, 1, 1, 255});
    faded.addComponent<CanvasGroup>().alpha = 0;
    boxAt(faded, "UnderFaded", {0, 0, 5, 5}, {1, 1, 1, 255});

    DrawList list;
    buildDrawList(loop, list);
    ASSERT_EQ(list.quads.size(), 3u)
        << "hidden objects and what lies under a transparent group draw nothing";
    EXPECT_EQ(list.quads[0].color, (Color32{10, 20, 30, 255}));
    EXPECT_FALSE(list.quads[0].clip.has_value());
    // 255 * 0.5 is 127.5, rounded up.
    EXPECT_EQ(list.quads[1].color.a, 128) << "the view at half its group's alpha";
    const DrawQuad& b = list.quads[2];
    // Red is 255 * 128 / 255 = 128, and alpha is 200 * 0.5 = 100. The group sits on the parent, so
    // its alpha reaches the children too.
    EXPECT_EQ(b.color, (Color32{128, 0, 0, 100})) << "tint times colour, then the group's alpha";
    ASSERT_TRUE(b.clip.has_value());
    EXPECT_EQ(*b.clip, (Rect{100, 100, 400, 400})) << "clipped to the scroll view";
    // The corners keep the bubble's full size. Cutting is left to the clip, which travels with the
    // quad.
    EXPECT_EQ(b.corners[0], (Vec2{400, 400}));
    EXPECT_EQ(b.corners[2], (Vec2{600, 600}));

    // The address of the vector's buffer. If the second build gave it up and allocated another,
    // the pointers would normally differ.
    const auto* storage = list.quads.data();
    buildDrawList(loop, list);
    EXPECT_EQ(list.quads.data(), storage) << "a steady frame reuses the list's storage";
}

}  // namespace

namespace {

TEST(DrawList, TextBecomesGlyphQuadsFromTheAtlasLaidOutOnce) {
    FrameLoop loop(ClockMode::Virtual);
    Text& text = labelAtOrigin(loop);
    // The colour tag takes no room in the line: four characters remain, three of which leave a
    // mark.
    text.text = "ab <color=#FF0000>c</color>";
    text.fontSize = 20;
    text.color = {1, 2, 3, 255};
    text.alignment = TextAnchor::MiddleCenter;
    const testing_support::BlockFont font;
    GlyphAtlas atlas;
    DrawList list;
    buildDrawList(loop, list, &font, &atlas);
    ASSERT_EQ(list.quads.size(), 3u) << "spaces take room but draw nothing";
    // 4 glyphs of 10 on a line 40 wide, centred in 100; the line of 20 centred in 100.
    EXPECT_EQ(list.quads[0].corners[0], (Vec2{30, 40}));
    // The red c is the fourth cell, from x = 60 to 70, although it is the third quad: the space
    // before it moved the pen on without adding a quad.
    EXPECT_EQ(list.quads[2].corners[2], (Vec2{70, 60}));
    EXPECT_EQ(list.quads[0].color, (Color32{1, 2, 3, 255}));
    // The tag's colour replaces the text's own for the characters inside it.
    EXPECT_EQ(list.quads[2].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(list.quads[0].picture, atlas.picture());
    EXPECT_EQ(atlas.glyphCount(), 3u);
    // Kept to compare after the next build. Had that build added or redrawn a glyph, the picture's
    // version would have moved on.
    const std::uint64_t version = atlas.picture()->version;

    buildDrawList(loop, list, &font, &atlas);
    EXPECT_EQ(text.layoutCount(), 1) << "a steady text is laid out once";
    EXPECT_EQ(atlas.picture()->version, version) << "each glyph is rasterised once";
    EXPECT_EQ(atlas.glyphCount(), 3u);
    // Fewer characters shown: the hidden one keeps its place, transparent, so a typewriter
    // changes the frame only where a character appears and lays nothing out again.
    text.maxVisibleCharacters = 2;
    buildDrawList(loop, list, &font, &atlas);
    ASSERT_EQ(list.quads.size(), 3u);
    // The limit of 2 still lets a and b through at full alpha, so the c is the one that turns
    // transparent.
    EXPECT_EQ(list.quads[1].color.a, 255);
    EXPECT_EQ(list.quads[2].color.a, 0);
    EXPECT_EQ(list.quads[2].corners[2], (Vec2{70, 60}));
    EXPECT_EQ(text.layoutCount(), 1);
}

}  // namespace

namespace {

TEST(DrawList, OutlinesUnderTheTextAndPicturesKeepingTheirAspect) {
    FrameLoop loop(ClockMode::Virtual);
    Text& text = labelAtOrigin(loop);
    text.text = "a";
    text.fontSize = 20;
    text.outline = true;
    text.outlineColor = {0, 0, 0, 128};
    text.outlineDistance = {2, -2};
    const testing_support::BlockFont font;
    GlyphAtlas atlas;
    DrawList list;
    buildDrawList(loop, list, &font, &atlas);
    ASSERT_EQ(list.quads.size(), 5u) << "four outline copies, then the text";
    // The text comes last so that it covers its outline; its corner is the point the four copies
    // are measured from.
    const Vec2 at = list.quads[4].corners[0];
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.quads[i].color, (Color32{0, 0, 0, 128}));
        // Absolute distances are compared, so the copies may come in any order, but each has to be
        // shifted by 2 on both axes.
        EXPECT_FLOAT_EQ(std::abs(list.quads[i].corners[0].x - at.x), 2);
        EXPECT_FLOAT_EQ(std::abs(list.quads[i].corners[0].y - at.y), 2);
    }

    // A 2:1 picture in a square keeps its aspect: as wide as the square, centred upright.
    GameObject& framed = loop.activeScene().createRoot("Framed");
    auto& box = framed.addComponent<RectTransform>();
    box.anchorMin = box.anchorMax = box.pivot = {0, 0};
    box.sizeDelta = {200, 200};
    auto wide = std::make_shared<Picture>();
    wide->width = 40;
    wide->height = 20;
    // Four bytes of 255 per pixel, an opaque white picture of the size given above.
    wide->rgba.assign(40 * 20 * 4, 255);
    Image& image = framed.addComponent<Image>();
    image.picture = wide;
    image.preserveAspect = true;
    RawImage& raw = framed.createChild("Raw").addComponent<RawImage>();
    raw.gameObject().addComponent<RectTransform>();
    raw.texture = wide;
    // The right half of the picture at full height: x, y, width and height as fractions of the
    // whole.
    raw.uvRect = {0.5f, 0, 0.5f, 1};
    buildDrawList(loop, list, &font, &atlas);
    // Each build starts the list afresh: five quads from the label again, then the framed image
    // and its raw child, whose root was created later.
    ASSERT_EQ(list.quads.size(), 7u);
    // The width of 200 sets the height to 200 * 20 / 40 = 100, which leaves 50 free below and
    // above.
    EXPECT_EQ(list.quads[5].corners[0], (Vec2{0, 50}));
    EXPECT_EQ(list.quads[5].corners[2], (Vec2{200, 150}));
    EXPECT_EQ(list.quads[6].picture, wide);
    EXPECT_EQ(list.quads[6].uv, (Rect{0.5f, 0, 0.5f, 1})) << "a raw image shows its UV part";
}

}  // namespace

namespace {

TEST(DrawList, GlyphsAreMadeAtTheOutputsPixelSizeAndTheAtlasStartsOverWhenFull) {
    FrameLoop loop(ClockMode::Virtual);
    Text& text = labelAtOrigin(loop);
    text.text = "abcd";
    text.fontSize = 20;
    const testing_support::BlockFont font;
    GlyphAtlas atlas(64);
    DrawList list;
    // A window of 0.3 output pixels per canvas unit: glyphs of 6 pixels drawn 20 units tall.
    buildDrawList(loop, list, &font, &atlas, 0.3f);
    ASSERT_EQ(list.quads.size(), 4u);
    // The UV rectangle is a fraction of the atlas, 64 pixels high, so multiplying gives back the
    // glyph's pixel height: 20 * 0.3 = 6.
    EXPECT_FLOAT_EQ(list.quads[0].uv.height * 64, 6) << "rasterised at the pixel size";
    EXPECT_FLOAT_EQ(list.quads[0].corners[1].y - list.quads[0].corners[0].y, 20);
    // Taken after the first build at this scale, so the check below is about the repeat and not
    // about how many layouts the first one needed.
    const int layouts = text.layoutCount();
    buildDrawList(loop, list, &font, &atlas, 0.3f);
    EXPECT_EQ(text.layoutCount(), layouts) << "the same scale keeps the layout";

    // Larger and larger windows fill the small atlas; the frame after it filled, it starts
    // over and every glyph is there again.
    for (float scale : {1.0f, 1.5f, 2.0f, 2.5f}) {
        // Glyphs of 20, 30, 40 and 50 pixels in height are asked for in turn. Each size needs its
        // own four entries, and the ones from earlier builds still take up room.
        buildDrawList(loop, list, &font, &atlas, scale);
    }
    const int generation = atlas.generation();
    // The generation rises when the atlas starts over, so a value above zero shows that the loop
    // did fill it.
    EXPECT_GT(generation, 0);
    buildDrawList(loop, list, &font, &atlas, 1.0f);
    EXPECT_EQ(list.quads.size(), 4u);
    // Four entries are one size of a, b, c and d. Glyphs left from the other scales would make the
    // count higher.
    EXPECT_EQ(atlas.glyphCount(), 4u) << "only what the frame needs after starting over";
}

}  // namespace
