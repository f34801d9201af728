// Rectangles: anchors, pivot, size, scale and rotation down a parent chain to the canvas,
// hit tests in rotated rectangles, and how the phone's canvas fits a window.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "support/CaseName.h"

namespace {

using engine::Rect;
using engine::RectTransform;
using engine::Vec2;

// Checks where rectangles land on the canvas, working from anchors, pivot, size, scale and
// rotation. The table test places one child in a fixed parent and compares its world rectangle
// with numbers worked out by hand. A second test carries a rotation down from a parent to a child
// and asks which points the child contains. The last one checks the scale and offset that centre
// the canvas in windows of several shapes. No layout pass runs in these tests: the rectangles
// follow from the fields as they stand.
struct RectCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, position, size, scale;
    float rotation;
    Rect expected;  // on the canvas, inside a 400 x 200 parent at the canvas's bottom left
};

// Shown as its name where a case fails, not as its bytes.
void PrintTo(const RectCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds nothing of its own; it only ties the table's rows to the test below.
class RectCases : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectCases, WorldRectangle) {
    const RectCase& c = GetParam();
    // The loop owns the scene the objects live in, so it has to come before them and outlast the
    // references taken below.
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    engine::GameObject& parentObject = loop.activeScene().createRoot("Parent");
    RectTransform& parent = parentObject.addComponent<RectTransform>();
    // With anchors and pivot at the canvas's bottom left, the parent's own coordinates are canvas
    // coordinates, so the expected numbers can be worked out from the 400 x 200 box alone.
    parent.anchorMin = parent.anchorMax = {0, 0};
    parent.pivot = {0, 0};
    parent.sizeDelta = {400, 200};
    RectTransform& child = parentObject.createChild("Child").addComponent<RectTransform>();
    child.anchorMin = c.anchorMin;
    child.anchorMax = c.anchorMax;
    child.pivot = c.pivot;
    child.anchoredPosition = c.position;
    // Added to the span between the anchors, not always the size itself. Stretched over 400 x 200,
    // a value of (-20, -40) gives 380 x 160; where both anchors meet in a point the span is 0 and
    // this is the full size.
    child.sizeDelta = c.size;
    child.localScale = c.scale;
    child.rotationDegrees = c.rotation;
    // For a turned child this is the upright box around its corners, not its own width and height.
    const Rect r = child.worldRect();
    // The tolerance also covers the table's rounding: the eighth turn is written as 129.289 where
    // the exact value is nearer 129.2893.
    EXPECT_NEAR(r.x, c.expected.x, 1e-3) << c.name;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3) << c.name;
    EXPECT_NEAR(r.width, c.expected.width, 1e-3) << c.name;
    EXPECT_NEAR(r.height, c.expected.height, 1e-3) << c.name;
}

// The pivot lands at the anchor point plus the position, and the scaled size spreads around it.
// Top right corner: 400 - 10 = 390 and 200 - 10 = 190, less the size 50 x 30, gives (340, 160).
// Scaled about the pivot: 100 x 50 becomes 200 x 25 around (200, 100), so it starts at (100,
// 87.5). Eighth turn: a square of 100 has a diagonal of 141.421, and 200 - 70.711 = 129.289.
INSTANTIATE_TEST_SUITE_P(Table, RectCases,
                         ::testing::Values(RectCase{"centred",
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {100, 50},
                                                    {1, 1},
                                                    0,
                                                    {150, 75, 100, 50}},
                                           RectCase{"stretched with margins",
                                                    {0, 0},
                                                    {1, 1},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {-20, -40},
                                                    {1, 1},
                                                    0,
                                                    {10, 20, 380, 160}},
                                           RectCase{"top right corner",
                                                    {1, 1},
                                                    {1, 1},
                                                    {1, 1},
                                                    {-10, -10},
                                                    {50, 30},
                                                    {1, 1},
                                                    0,
                                                    {340, 160, 50, 30}},
                                           RectCase{"pivot bottom left, moved",
                                                    {0, 0},
                                                    {0, 0},
                                                    {0, 0},
                                                    {25, 5},
                                                    {10, 10},
                                                    {1, 1},
                                                    0,
                                                    {25, 5, 10, 10}},
                                           RectCase{"stretched across",
                                                    {0, 0.5f},
                                                    {1, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {0, 20},
                                                    {1, 1},
                                                    0,
                                                    {0, 90, 400, 20}},
                                           RectCase{"scaled about the pivot",
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {100, 50},
                                                    {2, 0.5f},
                                                    0,
                                                    {100, 87.5f, 200, 25}},
                                           RectCase{"scaled about a corner pivot",
                                                    {0, 0},
                                                    {0, 0},
                                                    {0, 0},
                                                    {0, 0},
                                                    {100, 50},
                                                    {2, 2},
                                                    0,
                                                    {0, 0, 200, 100}},
                                           RectCase{"quarter turn",
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {100, 50},
                                                    {1, 1},
                                                    90,
                                                    {175, 50, 50, 100}},
                                           RectCase{"eighth turn of a square",
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0.5f, 0.5f},
                                                    {0, 0},
                                                    {100, 100},
                                                    {1, 1},
                                                    45,
                                                    {129.289f, 29.289f, 141.421f, 141.421f}}),
                         testing_support::CaseNamedBy<&RectCase::name>());

TEST(RectTransform, NestedParentsAndRotatedHits) {
    engine::FrameLoop loop(engine::ClockMode::Virtual);
    RectTransform::setCanvasSize({1440, 2560});
    engine::GameObject& phone = loop.activeScene().createRoot("Phone");
    RectTransform& root = phone.addComponent<RectTransform>();
    root.anchorMin = {0, 0};
    root.anchorMax = {1, 1};
    // Stretched with nothing added, the root covers the whole canvas, so the panel's anchor at one
    // half is the point (720, 1280).
    root.sizeDelta = {0, 0};
    engine::GameObject& panel = phone.createChild("Panel");
    RectTransform& p = panel.addComponent<RectTransform>();
    p.anchorMin = p.anchorMax = {0.5f, 0.5f};
    // The panel's pivot is left at its default, and the numbers below need that to be the centre:
    // then the turn keeps the middle at (720, 1280).
    p.sizeDelta = {200, 100};
    p.rotationDegrees = 90;
    RectTransform& button = panel.createChild("Button").addComponent<RectTransform>();
    button.anchorMin = button.anchorMax = {1, 0.5f};
    button.pivot = {1, 0.5f};
    button.sizeDelta = {40, 20};
    // The panel stands on end in the middle of the canvas; the button at its right end now
    // sits at the top.
    const Rect r = button.worldRect();
    // Before the turn, the button spans 60 to 100 to the right of the panel's centre and -10 to 10
    // across. A quarter turn makes right into up, so y runs from 1280 + 60 = 1340 to 1380 and x
    // from 710 to 730; width and height change places.
    EXPECT_NEAR(r.x, 710, 1e-3);
    EXPECT_NEAR(r.y, 1340, 1e-3);
    EXPECT_NEAR(r.width, 20, 1e-3);
    EXPECT_NEAR(r.height, 40, 1e-3);
    // Inside only if the parent's rotation counts: unturned, the button would lie at x 780 to 820
    // and y 1270 to 1290, far from this point.
    EXPECT_TRUE(button.containsWorldPoint({720, 1370}));
    // Still within the upright panel, which reaches from 1180 to 1380, but 40 below the button's
    // lower edge.
    EXPECT_FALSE(button.containsWorldPoint({720, 1300}));
    // A scale of 0 on one axis cannot be undone to bring a point back into the button's own
    // coordinates, so the hit test has to answer no here. The scale is the panel's, so it must
    // also be taken into account through the parent.
    p.localScale = {0, 1};
    EXPECT_FALSE(button.containsWorldPoint({720, 1370})) << "a flattened rectangle holds nothing";
}

TEST(RectTransform, TheCanvasFitsTheWindow) {
    struct Case {
        Vec2 window;
        float scale;
        Vec2 offset;
    };
    // The expected numbers belong to a canvas of 1440 x 2560. The smaller of the two ratios wins
    // and the space left over is halved: for 1920 x 1080 the scale is 1080 / 2560 = 0.421875, the
    // canvas becomes 607.5 wide, and (1920 - 607.5) / 2 = 656.25 stays free on each side. In 540 x
    // 1200 the width decides, leaving 1200 - 960 = 240, or 120 above and below.
    for (const Case& c :
         {Case{{540, 960}, 0.375f, {0, 0}}, Case{{540, 1200}, 0.375f, {0, 120}},
          Case{{1920, 1080}, 0.421875f, {656.25f, 0}}, Case{{720, 1280}, 0.5f, {0, 0}}}) {
        const engine::CanvasFit fit = engine::fitCanvas(c.window);
        // The expected scales and offsets can be held exactly in a float, so the narrow tolerance
        // of EXPECT_FLOAT_EQ is enough.
        EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.window.x << "x" << c.window.y;
        EXPECT_FLOAT_EQ(fit.offset.x, c.offset.x);
        EXPECT_FLOAT_EQ(fit.offset.y, c.offset.y);
    }
}

}  // namespace
