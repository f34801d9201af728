// The Controls page of the settings, played as a player: the real game scene on the null host,
// in virtual time. A key and a button rebound by pressing them (a taken one shown as a
// conflict and moved on the second press), the change kept across a restart and meant by the
// keys afterwards, "Reset to defaults", and a capture that times out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Bindings.h"
#include "engine/ui/InputSystem.h"
#include "host/sdl/FrameCapture.h"
#include "menus/ControlsPage.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"

namespace {

using engine::Action;
using engine::Key;
using engine::PadButton;
using testing_support::advance;
using testing_support::press;
using testing_support::tap;

const std::string resources = KELVANE_RESOURCES_DIR;
const std::string pagePath = "Phone/MainMenu/Panels/ControlsPage/";

std::string row(int i, const char* cell) {
    return pagePath + "Content/Rows/Row" + std::to_string(i) + "/" + cell;
}

class Controls : public ::testing::Test {
protected:
    void boot() {
        run.reset();
        testing_support::skipOpeningCinematic(folder.path());
        app::BootOptions options;
        options.paths = {resources + "/../data", resources, folder.path(), folder.path(),
                         folder.path()};
        options.recordFrames = true;
        options.frameWriter = &host::captureFrame;
        engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error().message;
        run = std::move(*booted);
        loop().loadSceneImmediate(app::gameScene);
        ASSERT_TRUE(until([] {
            const menus::MainMenu* m = menus::MainMenu::Instance();
            const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
            return m != nullptr && !m->IsHidden() && m->position().y == 0 &&
                   (overlay == nullptr || !overlay->overlayShown());
        }));
    }
    engine::FrameLoop& loop() { return *run->loop; }
    bool until(const std::function<bool()>& done, double seconds = 60) {
        return testing_support::runUntil(loop(), done, seconds);
    }
    engine::Bindings& bindings() { return engine::InputSystem::of(loop())->bindings(); }
    menus::ControlsPage& page() { return *menus::ControlsPage::Instance(); }
    std::string status() { return page().status()->text; }
    // The home screen's settings, then their Controls page, by the mouse.
    void openThePage() {
        advance(loop(), 1);  // the home screen's glitch settles
        tap(loop(), "Phone/MainMenu/Home/Buttons/settingsBtn");
        advance(loop(), 0.5);
        ASSERT_TRUE(menus::GameSettingsMenu::Instance()->isOpen);
        tap(loop(), "Phone/MainMenu/Panels/GameSettingsMenu/Content/ControlsRow/ControlsBtn");
        advance(loop(), 0.5);
        ASSERT_NE(menus::ControlsPage::Instance(), nullptr);
        ASSERT_TRUE(page().isOpen);
    }
    std::string prefsText() { return engine::readWholeFile(folder / "prefs.xml").value_or(""); }

    testing_support::TempFolder folder;
    std::unique_ptr<app::Booted> run;
};

TEST_F(Controls, ARebindingIsTakenByPressingItAndKeptAcrossARestart) {
    boot();
    openThePage();
    EXPECT_EQ(page().keysLabel(0)->text, "Enter, keypad Enter, Space");
    EXPECT_EQ(page().padsLabel(0)->text, "A");
    loop().runFrame();
    testing_support::expectMatchesGolden(
        *run->host, folder / "controls.png",
        std::string(KELVANE_TESTS_DIR) + "/menus/golden/controls.png");

    // The keyboard: the first key shows the focus on the first cell (Submit's keys), Enter
    // chooses it, then the new key.
    EXPECT_EQ(page().padsLabel(3)->text, "—") << "Next never had a button";
    press(loop(), Key::Down);
    ASSERT_EQ(engine::InputSystem::of(loop())->focused()->name(), "KeysBtn");
    ASSERT_EQ(engine::InputSystem::of(loop())->focused()->parent()->name(), "Row0");
    press(loop(), Key::Enter);
    ASSERT_TRUE(page().capturing());
    press(loop(), Key::K);
    EXPECT_FALSE(page().capturing());
    EXPECT_EQ(page().keysLabel(0)->text, "K");
    EXPECT_EQ(bindings().actionForKey(Key::K, engine::NoModifier), Action::Submit);
    EXPECT_EQ(bindings().actionForKey(Key::Enter, engine::NoModifier), std::nullopt);

    // The mouse: Cancel's cell, then K, which Submit holds: shown, moved on the second press.
    tap(loop(), row(1, "KeysBtn"));
    press(loop(), Key::K);
    EXPECT_NE(status().find("K is Submit's"), std::string::npos) << status();
    EXPECT_TRUE(page().capturing());
    EXPECT_EQ(page().keysLabel(0)->color.r, 0xD2) << "the holder's keys stand out, in amber";
    EXPECT_NE(page().padsLabel(0)->color.r, 0xD2) << "its buttons are not concerned";
    EXPECT_EQ(bindings().actionForKey(Key::K, engine::NoModifier), Action::Submit)
        << "nothing moves on the first press";
    press(loop(), Key::K);
    EXPECT_EQ(bindings().actionForKey(Key::K, engine::NoModifier), Action::Cancel);
    EXPECT_EQ(page().keysLabel(0)->text, "none");
    EXPECT_EQ(page().keysLabel(0)->color.r, 0xF8) << "an action left without a key stands out";
    EXPECT_NE(status().find("which has none now"), std::string::npos) << status();

    // The controller: Submit's button cell, then Y (the contact bar's) twice.
    tap(loop(), row(0, "PadBtn"));
    press(loop(), PadButton::Y);
    press(loop(), PadButton::Y);
    EXPECT_EQ(bindings().actionForPad(PadButton::Y), Action::Submit);
    EXPECT_EQ(page().padsLabel(0)->text, "Y");

    // Kept at once, and after a restart the keys mean what the player chose: K cancels (it
    // closes the settings), Esc does nothing any more.
    EXPECT_NE(prefsText().find("binding_keys_Cancel"), std::string::npos);
    boot();
    EXPECT_EQ(bindings().actionForKey(Key::K, engine::NoModifier), Action::Cancel);
    EXPECT_EQ(bindings().actionForPad(PadButton::Y), Action::Submit);
    openThePage();
    EXPECT_EQ(page().keysLabel(1)->text, "K");
    press(loop(), Key::Escape);
    advance(loop(), 0.5);
    EXPECT_TRUE(page().isOpen) << "Esc is nobody's now";
    press(loop(), Key::K);
    advance(loop(), 0.5);
    EXPECT_FALSE(page().isOpen);

    // Reset to defaults, by the mouse: the table and the preferences as they first were.
    tap(loop(), "Phone/MainMenu/Panels/GameSettingsMenu/Content/ControlsRow/ControlsBtn");
    advance(loop(), 0.5);
    ASSERT_TRUE(page().isOpen);
    tap(loop(), pagePath + "Content/ResetRow/ResetBtn");
    EXPECT_TRUE(bindings().isDefault());
    EXPECT_EQ(page().keysLabel(0)->text, "Enter, keypad Enter, Space");
    EXPECT_EQ(prefsText().find("binding_"), std::string::npos);
}

TEST_F(Controls, ACaptureWaitsAWhileAndTheWindowsKeysStayItsOwn) {
    boot();
    openThePage();
    // The pages turn with the tab keys; the last holds the last actions.
    press(loop(), Key::RightBracket);
    press(loop(), Key::RightBracket);
    press(loop(), Key::RightBracket);
    EXPECT_EQ(page().page(), 3);
    press(loop(), Key::RightBracket);
    EXPECT_EQ(page().page(), 0) << "round to the first";

    tap(loop(), row(2, "KeysBtn"));  // Menu
    press(loop(), Key::F11);
    EXPECT_TRUE(page().capturing()) << "the fullscreen key is the window's: press another";
    EXPECT_NE(status().find("window's"), std::string::npos) << status();
    advance(loop(), menus::ControlsPage::captureSeconds + 0.5);
    EXPECT_FALSE(page().capturing());
    EXPECT_NE(status().find("Nothing pressed"), std::string::npos) << status();
    EXPECT_TRUE(bindings().isDefault());

    // The arrows reach every control of the page, the back button, the page buttons and
    // the reset included: each control's neighbours, in the four directions, until none is
    // new.
    engine::InputSystem& input = *engine::InputSystem::of(loop());
    press(loop(), Key::Down);  // the first arrow shows the focus
    std::set<engine::GameObject*> reached{input.focused()};
    for (std::vector<engine::GameObject*> next{input.focused()}; !next.empty();) {
        engine::GameObject* from = next.back();
        next.pop_back();
        for (const Key key : {Key::Down, Key::Up, Key::Right, Key::Left}) {
            input.setFocus(from);
            press(loop(), key);
            if (reached.insert(input.focused()).second) {
                next.push_back(input.focused());
            }
        }
    }
    for (engine::GameObject* control : input.focusCandidates()) {
        EXPECT_TRUE(reached.contains(control)) << control->path() << " is out of the arrows' reach";
    }

    // A modifier alone is a key of its own, taken when let go.
    tap(loop(), row(2, "KeysBtn"));
    loop().input().push(engine::InputEvent::keyDown(Key::Shift, engine::ShiftHeld));
    loop().runFrame();
    EXPECT_TRUE(page().capturing());
    loop().input().push(engine::InputEvent::keyUp(Key::Shift, engine::NoModifier));
    loop().runFrame();
    EXPECT_FALSE(page().capturing());
    EXPECT_EQ(bindings().actionForKey(Key::Shift, engine::NoModifier), Action::Menu);
}

TEST(Bindings, ThePreferencesKeepOnlyChangesAndADamagedEntryAlone) {
    testing_support::TempFolder folder;
    const std::string path = folder / "prefs.xml";
    {
        engine::PreferencesStore prefs(path);
        engine::Bindings table;
        ASSERT_TRUE(table.setKey(Action::Reset, Key::T, engine::CtrlHeld));
        ASSERT_TRUE(table.setPad(Action::Reset, PadButton::LeftShoulder));  // TabLeft's
        EXPECT_FALSE(table.setKey(Action::Fullscreen, Key::F2, engine::NoModifier));
        table.save(prefs);
        prefs.setString("binding_keys_Contacts", "NoSuchKey");
        ASSERT_TRUE(prefs.flush());
    }
    engine::PreferencesStore prefs(path);
    engine::Bindings read;
    read.load(prefs);
    EXPECT_EQ(read.actionForKey(Key::T, engine::CtrlHeld), Action::Reset);
    EXPECT_EQ(read.actionForKey(Key::R, engine::NoModifier), std::nullopt);
    EXPECT_EQ(read.actionForPad(PadButton::LeftShoulder), Action::Reset);
    EXPECT_EQ(read.padsLabel(Action::TabLeft), "none");
    EXPECT_EQ(read.keysLabel(Action::Contacts), "C") << "a damaged entry keeps the default";
    EXPECT_FALSE(prefs.hasKey("binding_keys_Submit")) << "unchanged actions are not written";

    std::uint8_t modifiers = 0;
    Key key = Key::Unknown;
    ASSERT_TRUE(engine::keyBindingFromText("Ctrl+Shift+PageUp", key, modifiers));
    EXPECT_EQ(key, Key::PageUp);
    EXPECT_EQ(modifiers, engine::CtrlHeld | engine::ShiftHeld);
    EXPECT_EQ(engine::keyBindingText(key, modifiers), "Ctrl+Shift+PageUp");
    EXPECT_FALSE(engine::keyBindingFromText("Ctrl+", key, modifiers));
}

}  // namespace
