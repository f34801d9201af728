// The blink helpers in virtual time: targets of one conductor in step in their own colours,
// pausing with and without the resting colour, a phase that waits at the start while nothing
// blinks, destroyed targets, the swing of several images, the single blink.
#include <gtest/gtest.h>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "host/null/NullHost.h"
#include "support/FrameSteps.h"
#include "ui/UIBlink.h"

namespace {

using engine::Color32;
using engine::GameObject;
using engine::Image;
using testing_support::runFrames;

// Drives the blink components frame by frame and reads the colours they leave on their images. The
// fixture builds a root with one conductor, and target() adds objects that refer to it by name;
// the tests of the multiple and the single blink use just the loop and the root. Linear curves
// make the expected colour follow directly from the number of frames run. Tolerances cover about
// one frame of drift, while resting and paused colours are compared exactly.
constexpr Color32 black{0, 0, 0, 255};
constexpr Color32 white{255, 255, 255, 255};
constexpr Color32 red{255, 0, 0, 255};
constexpr Color32 blue{0, 0, 255, 255};

class Blink : public ::testing::Test {
protected:
    Blink() {
        root = &loop.activeScene().createRoot("Phone");
        GameObject& c = root->createChild("Conductor");
        conductor = &c.addComponent<ui::UIBlinkGroup>();
        conductor->blinkCurve = engine::AnimationCurve::linear(0, 0, 1, 1);  // the phase itself
    }
    ui::UIBlinkGroup_target& target(const char* name, Color32 low, Color32 high) {
        GameObject& o = root->createChild(name);
        o.addComponent<Image>().color = low;
        auto& t = o.addComponent<ui::UIBlinkGroup_target>();
        // Must repeat the name of the object that carries the blink group in the constructor.
        t.masterName = "Conductor";
        // The resting colour equals the low blink colour, so a target at rest and one at the start
        // of the curve look the same.
        t.original = low;
        t.blinkLow = low;
        t.blinkHigh = high;
        return t;
    }
    static Color32 colour(const ui::UIBlinkGroup_target& t) {
        // Reads the image itself, so the tests see what would be drawn and not a value kept by the
        // target.
        return t.gameObject().getComponent<Image>()->color;
    }

    host::NullHost host;
    // Declared after host because it takes its address; members are destroyed in reverse, so the
    // loop goes first.
    engine::FrameLoop loop{engine::ClockMode::Virtual, &host};  // 60 frames a second
    GameObject* root = nullptr;
    ui::UIBlinkGroup* conductor = nullptr;
};

TEST_F(Blink, TargetsOfOneConductorBlinkInStepEachInItsColours) {
    auto& a = target("A", black, white);
    auto& b = target("B", red, blue);
    a.triggerBlinkAnimation();
    b.triggerBlinkAnimation();
    // About half a second at one phase a second: 31/60 is 0.517, inside the 0.02 allowed around
    // 0.5.
    runFrames(loop, 31);
    // Taking the value from the conductor lets both blends be compared exactly, whatever frame the
    // phase is on.
    const float k = conductor->curveValue();
    EXPECT_NEAR(k, 0.5f, 0.02f);
    EXPECT_EQ(colour(a), ui::blendColor(black, white, k));
    EXPECT_EQ(colour(b), ui::blendColor(red, blue, k));
    EXPECT_TRUE(a.isBlinking());

    // Paused without the resting colour it keeps the last blink colour; killed it rests.
    a.pauseBlinkAnimation(false);
    const Color32 last = colour(a);
    runFrames(loop, 10);
    EXPECT_EQ(colour(a), last);
    EXPECT_FALSE(a.isBlinking());
    b.killBlinkAnimation(true);
    EXPECT_EQ(colour(b), red);
    EXPECT_TRUE(b.gameObject().activeSelf());
    // Started again so that the second kill meets a running blink.
    b.triggerBlinkAnimation();
    b.killBlinkAnimation(false);
    EXPECT_FALSE(b.gameObject().activeSelf()) << "killed without keeping its object";
}

TEST_F(Blink, WhileNothingBlinksThePhaseWaitsAtTheStartOfTheCurve) {
    auto& a = target("A", black, white);
    auto& b = target("B", black, white);
    runFrames(loop, 20);
    EXPECT_EQ(conductor->phase(), 0) << "every target locked";
    a.triggerBlinkAnimation();
    runFrames(loop, 20);
    // 20 frames give about 0.33; the bound of 0.3 leaves room for a frame that does not count.
    EXPECT_GT(conductor->phase(), 0.3f);
    a.pauseBlinkAnimation(true);
    b.gameObject().setActive(false);
    b.triggerBlinkAnimation();  // unlocked, but its object is hidden
    runFrames(loop, 2);
    EXPECT_EQ(conductor->phase(), 0);
    b.gameObject().setActive(true);
    // Just one frame, because the check needs the phase still at 0: a single step of 1/60 would
    // already lift black by about 4 levels of 255.
    runFrames(loop, 1);
    EXPECT_EQ(colour(b), black) << "the first target to blink starts at the curve's beginning";

    // A destroyed target leaves the list at the next frame, without an error.
    EXPECT_EQ(conductor->targetCount(), 2u);
    GameObject::destroy(a.gameObject());
    runFrames(loop, 2);
    EXPECT_EQ(conductor->targetCount(), 1u);
}

TEST_F(Blink, SeveralImagesSwingBackAndForthAndOneCanBeLeftOut) {
    GameObject& o = root->createChild("Tiles");
    Image& first = o.createChild("One").addComponent<Image>();
    Image& second = o.createChild("Two").addComponent<Image>();
    first.color = second.color = black;
    auto& swing = o.addComponent<ui::UIBlinkImageMultiple>();
    // The order of adding sets the index used below: first is 0, second is 1.
    swing.addTarget(&first);
    swing.addTarget(&second);
    swing.blinkLow = black;
    swing.blinkHigh = white;
    swing.blinkSpeed = 2;
    swing.autoStart = true;
    // At speed 2 the phase moves 2/60 a frame, so 30 frames take it from 0 to 1.
    runFrames(loop, 30);  // half a second: low to high
    EXPECT_NEAR(swing.phase(), 1.0f, 0.04f);
    EXPECT_GE(first.color.r, 245);
    swing.changeTargetStatus_img(1, false);
    // Taken near white, so a target that went on swinging would show up clearly once the phase is
    // back near 0.
    const Color32 kept = second.color;
    runFrames(loop, 30);  // and back
    EXPECT_NEAR(swing.phase(), 0.0f, 0.04f);
    EXPECT_LE(first.color.r, 10);
    EXPECT_EQ(second.color, kept) << "a target turned off keeps its colour";
}

TEST_F(Blink, TheSingleBlinkRunsAloneAndRestsWhenKilled) {
    GameObject& o = root->createChild("Option");
    Image& image = o.addComponent<Image>();
    image.color = black;
    auto& single = o.addComponent<ui::UIBlinkSingle>();
    single.original = black;
    single.blinkHigh = white;
    single.blinkCurve = engine::AnimationCurve::linear(0, 0, 1, 1);
    // Set before the first frame, so that the five frames below show a blink that was never
    // triggered.
    single.autoPlay = false;
    runFrames(loop, 5);
    EXPECT_FALSE(single.isBlinking());
    EXPECT_EQ(image.color, black);
    single.triggerBlinkAnimation();
    runFrames(loop, 31);
    // Half of 255 is about 128, and one frame is worth about 4 levels, so 6 allows for one frame
    // more or less.
    EXPECT_NEAR(image.color.r, 128, 6);
    single.resetColor();
    EXPECT_EQ(image.color, black);
    EXPECT_TRUE(single.isBlinking()) << "a reset does not pause";
    // Gives the blink, which is still running, time to recolour the image before the kill has to
    // bring back the resting colour.
    runFrames(loop, 2);
    single.killBlinkAnimation();
    EXPECT_EQ(image.color, black);
    EXPECT_FALSE(single.isBlinking());
}

}  // namespace
