// A save taken at any moment resumes exactly: the real game scene on the null host, in
// virtual time, a player who uses the keys alone, saves made through the save menu at frames
// drawn with a fixed seed, each loaded through the menu in a fresh boot and played on, and
// what the story holds then (every panel's saved content and the flags) compared with a run
// that was never interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatPanel.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/InputSystem.h"
#include "game/Game.h"
#include "game/GameSave.h"
#include "menus/AreYouSureDialog.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "minigames/MiniGame4.h"
#include "save/SaveWriter.h"
#include "script/CommandScriptController.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/LogicStormPlay.h"
#include "support/TempFolder.h"
#include "ui/UIBlink.h"

namespace {

using engine::Key;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

// What the story holds: the saved content of every panel and the flags.
struct Outcome {
    std::map<std::string, game::ChatPanelSavedInfo> panels;
    std::map<std::string, int> flags;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string describe(const Outcome& o) {
    std::string out;
    for (const auto& [tag, info] : o.panels) {
        out += tag + " (" + std::to_string(info.unreadMsgCount) + " unread):";
        if (info.ownerAndMessage) {
            for (const auto& m : *info.ownerAndMessage) {
                out += " [" + m.Key + ": " + m.Value + "]";
            }
        }
        out += "\n";
    }
    for (const auto& [name, value] : o.flags) {
        out += name + "=" + std::to_string(value) + " ";
    }
    return out;
}

Outcome outcomeNow() {
    game::GameSave save;
    game::Game::Instance()->updateSaveFile(save);
    Outcome o;
    if (save.dialog) {
        for (const auto& entry : *save.dialog) {
            o.panels[entry.Key] = entry.Value;
        }
    }
    if (save.flags) {
        for (const auto& flag : *save.flags) {
            o.flags[flag.Key] = flag.Value;
        }
    }
    return o;
}

struct Story {
    const char* name;
    std::string folder;
    // Whether the story has come to the point the runs are compared at.
    std::function<bool()> ended;
    int trials;
};

class Resume : public ::testing::TestWithParam<Story> {
protected:
    void boot(const std::filesystem::path& user, bool enterStory) {
        run.reset();
        app::BootOptions options;
        options.paths = {GetParam().folder, resources, user, user, user};
        options.enterStoryAtStart = enterStory;
        std::string error;
        run = app::boot(options, &error);
        ASSERT_TRUE(run) << error;
        loop().loadSceneImmediate(app::gameScene);
    }
    engine::FrameLoop& loop() { return *run->loop; }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    bool until(const std::function<bool()>& done, double seconds) {
        return testing_support::runUntil(loop(), done, seconds);
    }
    std::string focusedName() {
        const engine::GameObject* f = engine::InputSystem::of(loop())->focused();
        return f != nullptr ? f->name() : "";
    }
    static bool menuUp() {
        const menus::MainMenu* m = menus::MainMenu::Instance();
        const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
        return m != nullptr && !m->IsHidden() && m->position().y == 0 &&
               (overlay == nullptr || !overlay->overlayShown());
    }

    // One frame of a player who answers whatever the phone waits for with the keys.
    void playerFrame() {
        const bool waitsForAPanel = std::any_of(
            chat().panelOrder().begin(), chat().panelOrder().end(), [&](const std::string& tag) {
                const chat::ChatPanel* p = chat().panelOf(tag);
                return p != nullptr && p->panelOpenTriggeredTypeAwait;
            });
        const ui::UIBlinkGroup_target* back = chat().topBarBlink("msg_goBackBtn");
        const bool elsewhere =
            (chat().awaitingType() && !chat().botBar()->typeBtnAwaitAnimation_isBlinking()) ||
            (chat().awaitingSend() && !chat().botBar()->sendBtnAwaitAnimation_isBlinking());
        chat::Chat_FakeKeyboard& keyboard = *chat().botBar()->fakeKeyboard();
        if (testing_support::logicStormOpen()) {
            testing_support::pickAnAnswer(loop(), false);
        } else if (!menus::MainMenu::Instance()->IsHidden()) {
            if (menuUp()) {
                press(loop(), Key::Escape);
            }
        } else if (waitsForAPanel || elsewhere) {
            press(loop(), Key::RightBracket);
        } else if (back != nullptr && back->isBlinking()) {
            press(loop(), Key::Escape);
        } else if (chat().awaitingType() ||
                   (chat().awaitingSend() &&
                    (chat().awaitingChoice() ? keyboard.optionCount() > 0 : !keyboard.isOpen))) {
            press(loop(), Key::Enter);
        }
        loop().runFrame();
    }
    // Plays on until the story's end; false when it is not reached.
    bool playToTheEnd() {
        for (int frame = 0; frame < 60 * 900; ++frame) {
            if (GetParam().ended()) {
                // What is still on its way (an installer running) settles first.
                testing_support::advance(loop(), 2);
                return true;
            }
            playerFrame();
        }
        return false;
    }

    // From Messages on the home screen, once the menu has put the keys there, to the saves.
    void toTheSavesButton() {
        for (int i = 0; i < 10 && focusedName() != "saveLoadBtn"; ++i) {
            testing_support::advance(loop(), 0.25);
            if (focusedName() == "chatAppBtn") {
                press(loop(), Key::Right);
            } else if (focusedName() != "saveLoadBtn") {
                press(loop(), Key::Tab);
            }
        }
    }
    // Home screen, the saves, the first slot of the first page: a save.
    void saveThroughTheMenu() {
        // The home screen may be up already (the story sent the player there), the
        // installer it launched may stand over it (that closes first), or the back button
        // may be locked a while (a death on screen): the player presses again.
        double lastPress = -1;
        ASSERT_TRUE(until(
            [&] {
                const minigames::MiniGame4* installer = minigames::MiniGame4::Instance();
                const double now = loop().clock().time();
                if (installer != nullptr && installer->isInstalling()) {
                    return false;  // the app installs itself over the home screen
                }
                const bool installerUp = installer != nullptr && installer->panel()->activeSelf();
                if (installerUp) {
                    if (!installer->isInstalling() && !installer->isAnimating()) {
                        press(loop(), Key::Escape);
                    }
                    return false;
                }
                if (menus::MainMenu::Instance()->IsHidden() && now - lastPress > 0.5) {
                    lastPress = now;
                    press(loop(), Key::F1);
                }
                return menuUp();
            },
            20))
            << "the home screen";
        toTheSavesButton();
        ASSERT_EQ(focusedName(), "saveLoadBtn");
        press(loop(), Key::Enter);
        ASSERT_EQ(focusedName(), "slot01");
        press(loop(), Key::Enter);
        ASSERT_TRUE(save::SaveWriter::instance().waitUntilIdle(5));
        loop().runFrame();
    }
    // From the home screen of a fresh boot: the save of the first slot, loaded.
    void loadThroughTheMenu() {
        ASSERT_TRUE(until(menuUp, 30)) << "the home screen";
        toTheSavesButton();
        ASSERT_EQ(focusedName(), "saveLoadBtn");
        press(loop(), Key::Enter);
        ASSERT_EQ(focusedName(), "LoadAndSaveBubbleIcon") << "the save in the first slot";
        press(loop(), Key::Enter);
        ASSERT_TRUE(menus::LoadAndSaveMenu::Instance()->dialog()->isShown());
        const std::uint64_t before = loop().sceneLoadCount();
        press(loop(), Key::Enter);
        ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > before && menuUp(); }, 30));
    }

    testing_support::TempFolder folder;
    std::unique_ptr<app::Booted> run;
};

TEST_P(Resume, ASaveTakenAtAnyFrameResumesAsIfNeverLeft) {
    const Story& story = GetParam();
    // The run never interrupted, and how many frames it takes.
    Outcome expected;
    int frames = 0;
    {
        const std::filesystem::path user = folder / "straight";
        testing_support::skipOpeningCinematic(user);
        boot(user, true);
        ASSERT_TRUE(until(testing_support::inTheMessages, 30));
        for (; !story.ended() && frames < 60 * 900; ++frames) {
            playerFrame();
        }
        ASSERT_TRUE(playToTheEnd());
        expected = outcomeNow();
    }
    std::mt19937 seed(33);
    std::uniform_int_distribution<int> draw(1, frames - 1);
    for (int trial = 0; trial < story.trials; ++trial) {
        const int at = draw(seed);
        SCOPED_TRACE("saved at frame " + std::to_string(at) + " of " + std::to_string(frames));
        const std::filesystem::path user = folder / ("trial" + std::to_string(trial));
        testing_support::skipOpeningCinematic(user);
        boot(user, true);
        ASSERT_TRUE(until(testing_support::inTheMessages, 30));
        for (int frame = 0; frame < at && !story.ended(); ++frame) {
            playerFrame();
        }
        saveThroughTheMenu();
        if (HasFatalFailure()) {
            return;
        }
        boot(user, false);
        loadThroughTheMenu();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(playToTheEnd()) << "stuck after the load";
        const Outcome resumed = outcomeNow();
        EXPECT_EQ(resumed, expected) << "resumed:\n"
                                     << describe(resumed) << "\nnever left:\n"
                                     << describe(expected);
    }
}

void PrintTo(const Story& story, std::ostream* out) {
    *out << story.name;
}

bool flagIs(const char* name, int value) {
    const game::Game* g = game::Game::Instance();
    return g != nullptr && g->getFlag(name) == std::optional<std::uint8_t>(value);
}

INSTANTIATE_TEST_SUITE_P(
    Stories, Resume,
    ::testing::Values(Story{"Repeats", std::string(KELVANE_TESTS_DIR) + "/fixtures/stories/repeats",
                            [] { return flagIs("theEnd", 1); }, 12}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
