// Starting the game in tests the way a returning player does: the opening cinematic already
// seen, and out of the main menu into the messages by a key, as a player leaves it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/FrameLoop.h"
#include "engine/core/Preferences.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "support/FrameSteps.h"
#include "support/InputDriver.h"

namespace testing_support {

// The player's preferences say the cinematic was seen: a new game starts with the story's
// main script.
inline void skipOpeningCinematic(const std::filesystem::path& configFolder) {
    std::filesystem::create_directories(configFolder);
    engine::PreferencesStore prefs((configFolder / "prefs.xml").string());
    prefs.setInt("shouldRunIntroOnStartUp", 0);
    EXPECT_TRUE(prefs.flush());
}

// The messages are what the player sees and touches: the menu down, the loading overlay gone.
inline bool inTheMessages() {
    const menus::MainMenu* menu = menus::MainMenu::Instance();
    const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
    return menu != nullptr && menu->IsHidden() && (overlay == nullptr || !overlay->overlayShown());
}

// Leaves the main menu with Esc when it is up; true once it is down and the story goes on.
inline bool leaveMainMenu(engine::FrameLoop& loop) {
    menus::MainMenu* menu = menus::MainMenu::Instance();
    if (menu == nullptr || menu->IsHidden()) {
        return true;
    }
    press(loop, engine::Key::Escape);
    return runUntil(
        loop,
        [] {
            const menus::MainMenu* m = menus::MainMenu::Instance();
            return m == nullptr || (m->IsHidden() && m->position().y == m->yHiddenPos);
        },
        2);
}

}  // namespace testing_support
