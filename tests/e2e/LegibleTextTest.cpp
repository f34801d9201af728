// No text is drawn below 11 pixels at any window size: the phone's scale in windows from the
// smallest the host allows to large desktops, and the messenger and the home screen booted
// headless at each, their smallest label measured in window pixels.
#include <gtest/gtest.h>

#include <string>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/RectTransform.h"
#include "host/sdl/SdlHost.h"
#include "menus/MainMenu.h"
#include "support/DrawnText.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"

namespace {

const std::string resources = KELVANE_RESOURCES_DIR;
constexpr float smallestPixels = 11;

struct Window {
    int width;
    int height;
};

// Upright, square and wide windows, the smallest the host allows among them.
const Window windows[] = {
    {host::minimumWindowWidth, host::minimumWindowHeight},
    {host::minimumWindowWidth, 1400},
    {540, 960},
    {host::minimumWindowHeight, host::minimumWindowHeight},
    {1024, host::minimumWindowHeight},
    {1280, 720},
    {1280, 800},
    {1366, 768},
    {1920, 1080},
};

// Needs no boot, only the layout arithmetic. At 1280 x 720 the height check caps the scale at
// 720.5 / 2560, about 0.281, so the smallest text must be at least about 39.1 units to reach 11
// pixels.
TEST(LegibleText, ThePhoneIsNeverDrawnTooSmallForItsSmallestText) {
    for (const Window& w : windows) {
        const engine::PhoneFrame frame =
            engine::layoutPhoneFrame({static_cast<float>(w.width), static_cast<float>(w.height)});
        EXPECT_GE(frame.screen.scale * engine::smallestTextUnits, smallestPixels)
            << w.width << " x " << w.height << ": the phone at " << frame.screen.scale;
        // 2560 is the phone's height in its own units; the half pixel allows for rounding.
        EXPECT_LE(frame.screen.scale * 2560, static_cast<float>(w.height) + 0.5f)
            << "the phone stays inside the window";
    }
}

class LegibleScreens : public ::testing::TestWithParam<Window> {};

TEST_P(LegibleScreens, NoLabelIsDrawnBelowElevenPixels) {
    testing_support::TempFolder folder;
    // Done before the boot, on the same folder the options then hand to the game.
    testing_support::skipOpeningCinematic(folder.path());
    app::BootOptions options;
    options.paths = {resources + "/../data", resources, folder.path(), folder.path(),
                     folder.path()};
    options.windowWidth = GetParam().width;
    options.windowHeight = GetParam().height;
    options.enterStoryAtStart = true;
    engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
    ASSERT_TRUE(booted) << booted.error().message;
    // Owns the loop and host used below. Declared after the temporary folder, it is destroyed
    // first, so the game is gone before its folder is.
    std::unique_ptr<app::Booted> run = std::move(*booted);
    engine::FrameLoop& loop = *run->loop;
    loop.loadSceneImmediate(app::gameScene);
    ASSERT_TRUE(testing_support::runUntil(
        loop, [] { return chat::ChatApp::Instance() && chat::ChatApp::Instance()->awaitingType(); },
        30));
    const float scale = run->host->pixelsPerUnit();
    // Measures whatever is on screen when called. A failed assertion in here leaves only the
    // lambda, so the home screen is still checked after a failure in the messenger.
    const auto expectLegible = [&](const char* where) {
        const auto t = testing_support::smallestDrawnText(loop);
        ASSERT_TRUE(t) << where;
        EXPECT_GE(t->units * scale, smallestPixels) << where << ": " << t->path << " \"" << t->text
                                                    << "\" at " << t->units * scale << " px";
    };
    expectLegible("the messenger");
    testing_support::press(loop, engine::Key::F1);
    testing_support::advance(loop, 1);
    // Without this check, a key press that did nothing would have the messenger measured twice and
    // the home screen never.
    ASSERT_FALSE(menus::MainMenu::Instance()->IsHidden());
    expectLegible("the home screen");
}

INSTANTIATE_TEST_SUITE_P(Windows, LegibleScreens, ::testing::ValuesIn(windows),
                         [](const ::testing::TestParamInfo<Window>& c) {
                             // Names each case by its size, such as 1280x720. GoogleTest accepts
                             // only letters, digits and underscores here and needs the names
                             // unique, so no size may appear twice in the list.
                             return std::to_string(c.param.width) + "x" +
                                    std::to_string(c.param.height);
                         });

}  // namespace
