// The phone's clock (its texts, fades and the race from one time to another) and the pulse
// and swirl of the motion helpers, in virtual time.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "host/null/NullHost.h"
#include "support/FrameSteps.h"
#include "ui/CursorFollowerScript.h"
#include "ui/FakeClock.h"
#include "ui/MovePattern.h"
#include "ui/UIMotion.h"

namespace {

using engine::GameObject;
using game::NarrativeDateTime;
using testing_support::runFrames;

// Checks time-driven helpers by counting frames at 60 a second and comparing what they show with
// values worked out by hand. The clock's date arithmetic is tested on plain values; the rest build
// a small scene, run frames and read texts, alphas, scales, positions or cursor visibility. Where
// a frame runs before the checks, it lets components start. Linear curves keep the expected
// numbers simple, and frame counts sit a little past a boundary so that one frame of drift does
// not matter.
TEST(FakeClockTexts, TwelveHourTimesEnglishNamesAnyLocale) {
    // The rows cover the edges of the twelve-hour form: the hour after midnight and noon both read
    // 12, and seconds are dropped, not rounded. 2024 supplies a leap day.
    const struct {
        NarrativeDateTime at;
        const char* time;
        const char* designator;
        const char* date;
    } cases[] = {
        {{2021, 2, 5, 21, 22, 23}, "09:22", "PM", "Fri, 05 Feb 2021"},
        {{2021, 2, 13, 0, 5, 0}, "12:05", "AM", "Sat, 13 Feb 2021"},
        {{2021, 2, 14, 12, 0, 0}, "12:00", "PM", "Sun, 14 Feb 2021"},
        {{2024, 2, 29, 23, 59, 0}, "11:59", "PM", "Thu, 29 Feb 2024"},
    };
    for (const auto& c : cases) {
        const ui::ClockTexts t = ui::clockTexts(c.at);
        EXPECT_EQ(t.time, c.time);
        EXPECT_EQ(t.designator, c.designator);
        EXPECT_EQ(t.date, c.date);
    }
    // 23:30 plus 90 minutes is 25:00, which must carry through day, month and year to 01:00 on 1
    // January.
    EXPECT_EQ(ui::addMinutes({2021, 12, 31, 23, 30, 0}, 90),
              (NarrativeDateTime{2022, 1, 1, 1, 0, 0}));
    // 2021 has no 29 February, so this is 60 minutes to midnight and 30 after it; a leap day would
    // add 1440.
    EXPECT_EQ(ui::minutesBetween({2021, 2, 28, 23, 0, 0}, {2021, 3, 1, 0, 30, 0}), 90);
}

class Clock : public ::testing::Test {
protected:
    Clock() {
        GameObject& o = loop.activeScene().createRoot("Clock");
        o.addComponent<engine::RectTransform>();
        for (const char* name : {"Time", "AMPM", "Date"}) {
            // Alpha starts at 0, so a fade in has the whole range to cover.
            o.createChild(name).addComponent<engine::Text>().color = {232, 237, 242, 0};
        }
        clock = &o.addComponent<ui::FakeClock>();
        clock->fadeCurve = engine::AnimationCurve::linear(0, 0, 1, 1);
        clock->timeCycleCurve = engine::AnimationCurve::linear(0, 0, 1, 1);
        // The clock takes its first time when it starts, so a frame must run before a test reads
        // shown().
        loop.runFrame();
    }
    host::NullHost host;
    engine::FrameLoop loop{engine::ClockMode::Virtual, &host};
    ui::FakeClock* clock = nullptr;
};

TEST_F(Clock, ShowsItsFirstTimeFadesAndRaces) {
    EXPECT_EQ(clock->shown().time, "09:22") << "5 February 2021, 21:22:23 when it starts";
    EXPECT_EQ(clock->shown().date, "Fri, 05 Feb 2021");
    // In over two seconds, out over one.
    clock->fadeIn();
    // Half of the two seconds: 0.5 of 255 is about 128, and a frame adds about 2.
    runFrames(loop, 60);
    EXPECT_NEAR(clock->timeText()->color.a, 128, 6);
    // 122 frames in all, two past the end of the fade, so the alpha must be exactly full.
    runFrames(loop, 62);
    EXPECT_EQ(clock->timeText()->color.a, 255);
    clock->fadeOut();
    runFrames(loop, 61);
    EXPECT_EQ(clock->timeText()->color.a, 0);

    // A race over 90 minutes: up to 89 minutes in the first second, the end a second later.
    loop.activeScene().root(0).getComponent<ui::FakeClock>()->setTime({2021, 2, 13, 8, 0, 0});
    // The routine runs over many frames, so it is given a handle, which tests false once its
    // object is gone, and not a bare pointer.
    const engine::Handle<ui::FakeClock> handle(clock);
    clock->startRoutine(ui::FakeClock::IE_cycleTimeAnimation(handle, {2021, 2, 13, 8, 0, 0},
                                                             {2021, 2, 13, 9, 30, 0}),
                        "race");
    // Halfway through the first second the race is near 08:44; the exact minute depends on the
    // frame, so only the hour is compared.
    runFrames(loop, 30);
    EXPECT_EQ(clock->shown().time.substr(0, 3), "08:");
    // 61 frames in all, just past the first second: 08:00 plus 89 minutes is 09:29.
    runFrames(loop, 31);
    EXPECT_EQ(clock->shown().time, "09:29");
    // 119 frames in all, one short of two seconds, so the last minute must not have come yet.
    runFrames(loop, 58);
    EXPECT_EQ(clock->shown().time, "09:29");
    runFrames(loop, 3);
    EXPECT_EQ(clock->shown().time, "09:30");
}

TEST(Pulse, BeatsItsTargetsDropsDestroyedOnesAndShrinksAway) {
    host::NullHost host;
    engine::FrameLoop loop{engine::ClockMode::Virtual, &host};
    GameObject& root = loop.activeScene().createRoot("Heart");
    auto& own = root.addComponent<engine::RectTransform>();
    own.localScale = {2, 2};
    GameObject& extra = root.createChild("Extra");
    auto& extraRect = extra.addComponent<engine::RectTransform>();
    auto& pulse = root.addComponent<ui::PulseObject>();
    pulse.pulseCurve = engine::AnimationCurve::linear(0, 1, 1, 2);
    pulse.addTarget(&extraRect);  // before the pulse is active: recorded once it starts
    // Changed after addTarget but before the first frame, so the base scale must be 3 and not what
    // it was when added.
    extraRect.localScale = {3, 3};
    loop.runFrame();
    pulse.pulse();
    runFrames(loop, 31);
    // The curve runs from 1 to 2 and reaches 1.5 at half its length; it multiplies the recorded
    // scale, giving 3 here and 4.5 for the extra target.
    EXPECT_NEAR(own.localScale.x, 2 * 1.5f, 0.05f);
    EXPECT_NEAR(extraRect.localScale.x, 3 * 1.5f, 0.08f);
    GameObject::destroy(extra);
    runFrames(loop, 2);
    // The one left is the pulse's own rectangle, which counts as a target without being added.
    EXPECT_EQ(pulse.targetCount(), 1u);
    pulse.shrinkCurve = engine::AnimationCurve::linear(0, 1, 1, 0.2f);
    pulse.shrink();
    runFrames(loop, 40);
    EXPECT_FALSE(pulse.isRunning());
    EXPECT_GT(own.localScale.x, 2 * 0.2f) << "the last value before the phase passes 1";
    // The curve gives 0.3 at phase 0.875, so the last step shown must lie beyond that, with the
    // scale between 0.4 and 0.6.
    EXPECT_LT(own.localScale.x, 2 * 0.3f);
}

}  // namespace

namespace {

// A path: the spawn at the origin, then A, B (a teleport) and C round a square.
class Path : public ::testing::Test {
protected:
    Path() {
        engine::RectTransform::setCanvasSize({1440, 2560});
        GameObject& root = loop.activeScene().createRoot("Pattern");
        auto& r = root.addComponent<engine::RectTransform>();
        // Anchors at opposite corners with no extra size stretch the root over the whole canvas.
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        // The nodes are made in the order the tests expect them to be visited, and before the
        // pattern is added.
        node(root, "Spawn", {0, 0}).isSpawn = true;
        node(root, "A", {100, 0});
        node(root, "B", {100, 100}).isTeleport = true;
        node(root, "C", {0, 100});
        pattern = &root.addComponent<ui::MovePattern>();
        for (const char* name : {"One", "Two"}) {
            GameObject& piece = root.createChild(name);
            auto& t = piece.addComponent<engine::RectTransform>();
            // The same corner anchors as the nodes, so a piece's anchoredPosition can be compared
            // with theirs directly.
            t.anchorMin = t.anchorMax = {0, 0};
            pieces.push_back(&t);
        }
        loop.runFrame();
    }
    static ui::MovePatternNode& node(GameObject& root, const char* name, engine::Vec2 at) {
        GameObject& o = root.createChild(name);
        auto& t = o.addComponent<engine::RectTransform>();
        t.anchorMin = t.anchorMax = {0, 0};
        t.anchoredPosition = at;
        return o.addComponent<ui::MovePatternNode>();
    }
    engine::Vec2 at(int i) const { return pieces[static_cast<std::size_t>(i)]->anchoredPosition; }

    host::NullHost host;
    engine::FrameLoop loop{engine::ClockMode::Virtual, &host};
    ui::MovePattern* pattern = nullptr;
    std::vector<engine::RectTransform*> pieces;
};

TEST_F(Path, PiecesEnterCircleTeleportAndLeave) {
    pattern->addObjectTracker(pieces[0]);
    EXPECT_EQ(at(0), (engine::Vec2{0, 0})) << "it starts at the spawn";
    // Returns how many frames it took. The cap of 200 turns a piece that never arrives into a
    // failed check instead of an endless loop.
    const auto framesUntil = [&](const std::function<bool()>& done) {
        int n = 0;
        for (; n < 200 && !done(); ++n) {
            loop.runFrame();
        }
        return n;
    };
    // Half a second from the spawn (twice the speed), a second along A to B.
    EXPECT_NEAR(framesUntil([&] { return at(0).x >= 99.99f; }), 30, 2);
    // Counted afresh from A: 100 units in about 60 frames. The target of 99.99 allows for rounding
    // on arrival.
    EXPECT_NEAR(framesUntil([&] { return at(0).y >= 99.99f; }), 61, 3);
    runFrames(loop, 2);  // B sends it straight on to C
    EXPECT_NEAR(at(0).x, 0, 0.01f);
    EXPECT_NEAR(at(0).y, 100, 0.01f);
    runFrames(loop, 20);
    pattern->despawnObjTrackers();
    EXPECT_TRUE(pattern->isDespawning);
    // Quicker than the roughly 30 frames the piece took from the spawn to A.
    EXPECT_LT(framesUntil([&] { return pattern->trackerCount() == 0; }), 25) << "home fast";
    EXPECT_EQ(at(0), (engine::Vec2{0, 0}));
    // The flag may outlast the last tracker, so it gets two frames to clear.
    runFrames(loop, 2);
    EXPECT_FALSE(pattern->isDespawning) << "nothing left to bring home";
}

TEST_F(Path, ASecondPieceWaitsUntilTheFirstHasPassedTheFirstNode) {
    pattern->waitForPreviousPieceBeforeSpawningANewOne = true;
    pattern->addObjectTracker(pieces[0]);
    pattern->addObjectTracker(pieces[1]);
    // The second piece is held back and does not count as a tracker yet.
    EXPECT_EQ(pattern->trackerCount(), 1u);
    // About 30 frames bring the first piece to A, and the other 50 are short of the 60 it needs to
    // reach B.
    runFrames(loop, 80);  // the first is at A and on its way to B: still in the way
    EXPECT_EQ(pattern->trackerCount(), 1u);
    // At 120 frames the first piece is well past B, which it reaches near frame 90, so the second
    // must have entered.
    runFrames(loop, 40);
    EXPECT_EQ(pattern->trackerCount(), 2u);
}

}  // namespace

namespace {

// The swirl moves a text's outline along its curve from the offset it started with.
TEST(Swirl, MovesOutlinesAlongItsCurve) {
    host::NullHost host;
    engine::FrameLoop loop{engine::ClockMode::Virtual, &host};
    GameObject& root = loop.activeScene().createRoot("Title");
    auto& text = root.addComponent<engine::Text>();
    text.outline = true;
    text.outlineDistance = {4, -4};
    auto& swirl = root.addComponent<ui::SwirlOutlines>();
    swirl.swirlCurve = engine::AnimationCurve::linear(0, 0, 1, 2);
    swirl.autoRun = true;
    runFrames(loop, 31);
    // At half the curve the value is 1, and it multiplies the starting offset: 4 times 1 is 4
    // again. The next check, not this one, shows the movement.
    EXPECT_NEAR(text.outlineDistance.x, 4, 0.2f);
    EXPECT_NEAR(text.outlineDistance.y, -4, 0.2f);
    runFrames(loop, 15);
    // About three quarters along, the curve gives 1.5, and 4 times 1.5 is 6; adding the value
    // would give 5.5.
    EXPECT_NEAR(text.outlineDistance.x, 6, 0.3f);
}

// On a wide window the soft cursor trails the mouse and hides, with the system's, after
// about 1.2 s of stillness; on an upright one it stays off.
TEST(CursorFollower, TrailsTheMouseAndHidesWhenItRests) {
    for (const bool wide : {true, false}) {
        // A fresh host and loop for either shape, so a cursor hidden in one pass cannot affect the
        // other.
        host::NullHost host(wide ? 1280 : 540, wide ? 720 : 960);
        engine::FrameLoop loop{engine::ClockMode::Virtual, &host};
        engine::InputSystem::install(loop);
        engine::RectTransform::setCanvasSize({1440, 2560});
        GameObject& root = loop.activeScene().createRoot("Phone");
        auto& r = root.addComponent<engine::RectTransform>();
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        GameObject& img = root.createChild("CursorFollowerImg");
        img.addComponent<engine::RectTransform>();
        auto& image = img.addComponent<engine::Image>();
        auto& follower = root.addComponent<ui::CursorFollowerScript>();
        loop.input().push(
            engine::InputEvent::pointer(engine::InputEvent::Type::PointerMove, {1000, 2000}));
        // Half a second lets the trailing image catch up with the mouse to within 2 units.
        runFrames(loop, 30);
        if (!wide) {
            EXPECT_FALSE(follower.isActive());
            EXPECT_FALSE(image.enabled());
            // With the 30 frames above this makes 2.5 seconds of stillness, about twice what hides
            // the cursor on a wide window.
            runFrames(loop, 120);
            EXPECT_TRUE(host.isCursorVisible()) << "never hidden on an upright window";
            continue;
        }
        const engine::Vec2 at = img.getComponent<engine::RectTransform>()->localPosition();
        // The pointer is given from the canvas corner and the local position from its centre, half
        // of 1440 by 2560, so 1000 becomes 280 and 2000 becomes 720.
        EXPECT_NEAR(at.x, 1000 - 720, 2);
        EXPECT_NEAR(at.y, 2000 - 1280, 2);
        runFrames(loop, 80);  // still for 1.3 s more
        EXPECT_FALSE(host.isCursorVisible());
        EXPECT_FALSE(image.enabled());
        // A single move must bring back both the system's cursor and the image.
        loop.input().push(
            engine::InputEvent::pointer(engine::InputEvent::Type::PointerMove, {600, 900}));
        runFrames(loop, 20);
        EXPECT_TRUE(host.isCursorVisible());
        EXPECT_TRUE(image.enabled());
    }
}

}  // namespace
