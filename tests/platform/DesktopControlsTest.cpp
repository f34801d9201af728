// The desktop's own part of the game scene, through the real scene on the null host: the
// frame and the quit control by the window's shape, the black cover of the first start (not
// after a reload), quitting by the control and by Ctrl+Q with its fade, taps on the frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Boot.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/Game.h"
#include "platform/PCSpecificCompController.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::PCSpecificCompController;

class DesktopControls : public testing_support::BootedGame {
protected:
    DesktopControls() : BootedGame("platform") {}
    // The game scene (or another) on a small story that only waits, in a window of this size.
    void boot(int width, int height, const char* scene = app::gameScene) {
        app::BootOptions o = storyOptions("GAME:SLEEP(600);\n", "GAME:SLEEP(600);\n");
        o.windowWidth = width;
        o.windowHeight = height;
        BootedGame::boot(o, scene);
        loop().runFrame();
    }
    PCSpecificCompController& desktop() {
        return *loop()
                    .findObject("PCSpecificCompController")
                    ->getComponent<PCSpecificCompController>();
    }
    engine::GameObject* quitButton() { return loop().findObject("QuitToDesktopBtn"); }
};

// The window's shape decides: from square on the phone stands in the desktop frame with the
// quit control in the corner; upright, the phone is the window; narrower than 9:16 the canvas
// keeps its full width. Each shape is captured once the cover has gone.
TEST_F(DesktopControls, TheWindowsShapeChoosesTheFrameAndTheQuitControl) {
    const struct {
        int width, height;
        bool framed;
        bool matchesWidth;
        const char* golden;
    } cases[] = {
        {1280, 720, true, false, "desktop-1280x720"},
        {720, 1280, false, false, "desktop-720x1280"},
        {800, 800, true, false, "desktop-square"},
        {540, 1170, false, true, "desktop-tall"},  // 1080 × 2340 halved: 0.46
        {600, 1000, false, false, nullptr},        // 0.6: by height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        boot(c.width, c.height);
        EXPECT_EQ(desktop().isActive, c.framed);
        EXPECT_EQ(quitButton()->activeInHierarchy(), c.framed);
        const engine::PhoneFrame frame =
            engine::layoutPhoneFrame({static_cast<float>(c.width), static_cast<float>(c.height)});
        EXPECT_EQ(frame.framed, c.framed);
        if (!c.framed) {
            EXPECT_FLOAT_EQ(frame.screen.scale, c.matchesWidth
                                                    ? static_cast<float>(c.width) / 1440.0f
                                                    : static_cast<float>(c.height) / 2560.0f);
        }
        if (c.golden != nullptr) {
            ASSERT_TRUE(testing_support::runFramesUntil(
                loop(), [&] { return desktop().blackoutAlpha() == 0; }, 60));
            capture(c.golden);
        }
    }
}

// The cover fades away frame by frame at the first start (0.42 s at 120 frames a second) and
// does not come back after a reload.
TEST_F(DesktopControls, TheCoverFadesAwayAtTheFirstStartOnly) {
    boot(1280, 720);
    // The first frame ran the first step.
    EXPECT_FLOAT_EQ(desktop().blackoutAlpha(), 1.0f);
    for (int i = 1; i < PCSpecificCompController::fadeFrames; ++i) {
        loop().runFrame();
        ASSERT_NEAR(desktop().blackoutAlpha(), 1.0f - 0.02f * static_cast<float>(i), 1e-5f) << i;
    }
    loop().runFrame();
    EXPECT_EQ(desktop().blackoutAlpha(), 0.0f);

    // A load or a new game builds the scene again, without the fade.
    game::Game::Instance()->reloadScene();
    const std::uint64_t loads = loop().sceneLoadCount();
    ASSERT_TRUE(testing_support::runUntil(
        loop(), [&] { return loop().sceneLoadCount() > loads; }, 10));
    loop().runFrame();
    EXPECT_EQ(desktop().blackoutAlpha(), 0.0f);
    loop().runFrame();
    EXPECT_EQ(desktop().blackoutAlpha(), 0.0f);
}

// The quit control (tapped, or Ctrl+Q) fades the cover in over 50 frames and the game ends
// with 0 three seconds after the first request; a second press makes a second request and
// fades nothing more.
TEST_F(DesktopControls, QuittingFadesToBlackAndEndsTheGame) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "the quit control");
        boot(1280, 720);
        testing_support::runFrames(loop(), 60);
        ASSERT_EQ(desktop().blackoutAlpha(), 0.0f);
        if (byKey) {
            testing_support::press(loop(), engine::Key::Q, engine::CtrlHeld);
        } else {
            testing_support::tap(loop(), "PCSpecificCompController/QuitToDesktopBtn");
        }
        EXPECT_EQ(desktop().quitRequests(), 1);
        testing_support::runFrames(loop(), 25);
        EXPECT_NEAR(desktop().blackoutAlpha(), 0.5f, 0.03f);
        testing_support::runFrames(loop(), 30);
        EXPECT_EQ(desktop().blackoutAlpha(), 1.0f);
        testing_support::press(loop(), engine::Key::Q, engine::CtrlHeld);
        EXPECT_EQ(desktop().quitRequests(), 2);
        EXPECT_EQ(desktop().blackoutAlpha(), 1.0f);
        EXPECT_FALSE(loop().quitRequested());
        ASSERT_TRUE(testing_support::runUntil(
            loop(), [&] { return loop().quitRequested(); }, 4));
        EXPECT_EQ(loop().run(1), 0);
    }
}

// The splash cards have the quit control too; without a director the game still ends 3 s
// after the request, under the cover.
TEST_F(DesktopControls, TheSplashCardsCanBeQuitToo) {
    boot(1280, 720, app::splashScene);
    ASSERT_EQ(game::Game::Instance(), nullptr);
    testing_support::runFrames(loop(), 60);
    ASSERT_NE(quitButton(), nullptr);
    EXPECT_TRUE(quitButton()->activeInHierarchy());
    testing_support::press(loop(), engine::Key::Q, engine::CtrlHeld);
    testing_support::runFrames(loop(), 55);
    EXPECT_EQ(desktop().blackoutAlpha(), 1.0f);
    EXPECT_FALSE(loop().quitRequested());
    ASSERT_TRUE(testing_support::runUntil(
        loop(), [&] { return loop().quitRequested(); }, 4));
    EXPECT_EQ(loop().run(1), 0);
}

// A tap on the desktop frame beside the phone reaches only the overlay: the phone's panels
// waiting off screen there are not touched.
TEST_F(DesktopControls, TapsOnTheFrameDoNotReachThePhone) {
    boot(1280, 720);
    const engine::PhoneFrame frame = engine::layoutPhoneFrame({1280, 720});
    auto* input = engine::InputSystem::of(loop());
    ASSERT_NE(input, nullptr);
    // The right half of the frame, in canvas units: beyond the phone's right edge.
    const engine::Vec2 beside =
        frame.screen.toCanvas({1280.0f - frame.screen.offset.x / 2, 360.0f}, 720.0f);
    ASSERT_GT(beside.x, 1440.0f);
    // A panel of the phone waiting off the right edge, where the frame is.
    engine::GameObject& panel = loop().activeScene().createRoot("WaitingPanel");
    auto& rect = panel.addComponent<engine::RectTransform>();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.anchoredPosition = {1440, 0};
    rect.sizeDelta = {1440, 2560};
    panel.addComponent<engine::Image>();
    EXPECT_EQ(input->pointers().raycast(beside), nullptr);
    EXPECT_EQ(input->pointers().raycast(beside, engine::InputDispatch::Reach::Anywhere), &panel);
    // On the phone's screen it is the phone's as ever; the quit control is the overlay's.
    EXPECT_NE(input->pointers().raycast({720, 1280}), nullptr);
    const engine::Rect quit = quitButton()->getComponent<engine::RectTransform>()->worldRect();
    EXPECT_EQ(input->pointers().raycast(quit.center()), quitButton());
}

}  // namespace
