// Going back to the last choice, played as a player: the real game scene on the null host, in
// virtual time, driven by keys, taps and a controller. A run that answers one way and goes
// back to answer the other must hold what a fresh run answering that way holds, save record
// for save record.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/Chat_BotBar.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/Button.h"
#include "game/Game.h"
#include "game/GameSave.h"
#include "menus/AreYouSureDialog.h"
#include "menus/BackToChoice.h"
#include "menus/MainMenu.h"
#include "save/GameSaveXml.h"
#include "script/CommandScriptController.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/LogicStormPlay.h"
#include "support/SavedMessages.h"
#include "support/TempFolder.h"

namespace {

using engine::Key;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;
const std::string story = std::string(KELVANE_TESTS_DIR) + "/fixtures/stories/choices";
const std::string dialogPath = "Phone/BackToChoice/AreYouSureDialog/Panel/";
const std::string homeButton = "Phone/MainMenu/Home/Buttons/backToChoiceBtn";

using testing_support::messagesOf;
using testing_support::recordNow;

std::string fileText(const game::GameSave& save) {
    engine::Result<std::string> text = save::serializeGameSaveXml(save);
    return text ? std::move(*text) : text.error().message;
}

class BackToChoice : public ::testing::Test {
protected:
    void boot(const std::string& name) {
        run.reset();
        const std::filesystem::path user = folder / name;
        testing_support::skipOpeningCinematic(user);
        app::BootOptions options;
        options.paths = {story, resources, user, user, user};
        options.enterStoryAtStart = true;
        engine::Result<std::unique_ptr<app::Booted>> booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error().message;
        run = std::move(*booted);
        loop().loadSceneImmediate(app::gameScene);
        ASSERT_TRUE(until(testing_support::inTheMessages, 30));
    }
    engine::FrameLoop& loop() { return *run->loop; }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    chat::Chat_FakeKeyboard& keyboard() { return *chat().botBar()->fakeKeyboard(); }
    bool until(const std::function<bool()>& done, double seconds = 60) {
        return testing_support::runUntil(loop(), done, seconds);
    }
    static bool flagIs(const char* name, int value) {
        return game::Game::Instance()->getFlag(name) ==
               std::optional<std::uint8_t>(static_cast<std::uint8_t>(value));
    }
    menus::AreYouSureDialog& dialog() { return *menus::BackToChoice::Instance()->dialog(); }

    // Answers the choice on screen with option `n` (from 1) by its number key, then sends it.
    void answer(int n) {
        ASSERT_TRUE(until([&] { return chat().awaitingChoice() && chat().awaitingType(); }))
            << "a choice offered";
        press(loop(), Key::Enter);  // the message box: the options come up
        ASSERT_TRUE(until([&] { return keyboard().optionCount() > 0; }, 10));
        press(loop(), static_cast<Key>(static_cast<int>(Key::Digit0) + n));
        ASSERT_TRUE(until(
            [&] {
                if (chat().awaitingSend() && chat().botBar()->sendBtnAwaitAnimation_isBlinking()) {
                    press(loop(), Key::Enter);
                }
                return !chat().awaitingChoice();
            },
            10))
            << "the option sent";
    }
    // The Logic Storm run after the choices, played by keys, then the end.
    void playToTheEnd() {
        ASSERT_TRUE(until(testing_support::logicStormOpen, 30)) << "the board comes in";
        ASSERT_TRUE(until(
            [&] {
                testing_support::pickAnAnswer(loop(), false);
                return !testing_support::logicStormOpen();
            },
            240))
            << "the run played to its end";
        ASSERT_TRUE(until([] { return flagIs("theEnd", 1); }, 60));
        testing_support::advance(loop(), 2);
    }
    // The question answered yes: the game reloads at the choice, in the messages.
    void yesAndBack(const std::function<void()>& sayYes) {
        const std::uint64_t before = loop().sceneLoadCount();
        sayYes();
        ASSERT_TRUE(until(
            [&] { return loop().sceneLoadCount() > before && testing_support::inTheMessages(); },
            30))
            << "back in the messages";
    }

    testing_support::TempFolder folder;
    std::unique_ptr<app::Booted> run;
};

TEST_F(BackToChoice, AnsweringAgainEqualsAFreshRunWithThatAnswer) {
    boot("fresh");
    answer(2);  // tea
    answer(1);  // with milk
    playToTheEnd();
    const game::GameSave expected = recordNow();
    ASSERT_TRUE(flagIs("drink", 2));

    boot("again");
    answer(1);  // coffee
    answer(2);  // black
    playToTheEnd();
    ASSERT_EQ(game::Game::Instance()->choiceSaves().size(), 2u);

    // The mouse: the home screen's button, then Yes, back to the newest choice.
    press(loop(), Key::F1);
    ASSERT_TRUE(until([] { return !menus::MainMenu::Instance()->IsHidden(); }, 5));
    testing_support::advance(loop(), 1);
    ASSERT_TRUE(menus::MainMenu::Instance()->button("backToChoiceBtn")->isInteractable());
    testing_support::tap(loop(), homeButton);
    ASSERT_TRUE(dialog().isShown());
    ASSERT_TRUE(dialog().choiceTitle()->enabled());
    testing_support::advance(loop(), 0.3);
    yesAndBack([&] { testing_support::tap(loop(), dialogPath + "YesBtn"); });
    EXPECT_TRUE(chat().awaitingChoice()) << "the milk question, offered again";
    EXPECT_EQ(messagesOf(recordNow()).find("Black."), std::string::npos);

    // The keyboard, with the choice on screen: Backspace asks, Enter (on Yes) goes back to
    // the choice before, the one on screen being unanswered.
    press(loop(), Key::Backspace);
    ASSERT_TRUE(dialog().isShown());
    testing_support::advance(loop(), 0.3);
    yesAndBack([&] { press(loop(), Key::Enter); });
    EXPECT_FALSE(menus::BackToChoice::Instance()->available())
        << "no choice answered before the first";
    EXPECT_EQ(messagesOf(recordNow()).find("Coffee it is."), std::string::npos);

    answer(2);  // tea, this time
    answer(1);  // with milk
    playToTheEnd();
    game::GameSave now = recordNow();
    EXPECT_EQ(messagesOf(now), messagesOf(expected));
    EXPECT_EQ(now.flags, expected.flags);
    EXPECT_EQ(now.cmdScriptPositions, expected.cmdScriptPositions);
    now.info = expected.info;
    // The whole record, header aside, as its save file would hold it.
    EXPECT_EQ(fileText(now), fileText(expected));
    EXPECT_TRUE(now == expected);
}

TEST_F(BackToChoice, TheControllerAsksAndCancelKeepsTheGame) {
    boot("pad");
    EXPECT_FALSE(menus::BackToChoice::Instance()->available());
    press(loop(), engine::PadButton::LeftTrigger);
    EXPECT_FALSE(dialog().isShown()) << "nothing answered yet: nothing to go back to";
    answer(1);
    answer(1);

    ASSERT_TRUE(until(testing_support::logicStormOpen, 30));
    // Never while the board's run is on: the key does nothing, and so does the home screen.
    press(loop(), engine::PadButton::LeftTrigger);
    press(loop(), Key::Backspace);
    EXPECT_FALSE(dialog().isShown()) << "during a Logic Storm run";
    ASSERT_TRUE(until(
        [&] {
            testing_support::pickAnAnswer(loop(), false);
            return !testing_support::logicStormOpen();
        },
        240));

    const std::uint64_t loads = loop().sceneLoadCount();
    const std::string before = messagesOf(recordNow());
    press(loop(), engine::PadButton::LeftTrigger);
    ASSERT_TRUE(dialog().isShown());
    testing_support::advance(loop(), 0.3);
    press(loop(), engine::PadButton::B);  // Cancel
    testing_support::advance(loop(), 1);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(loop().sceneLoadCount(), loads) << "cancelled: the game stays as it is";
    EXPECT_EQ(game::Game::Instance()->choiceSaves().size(), 2u);
    EXPECT_EQ(messagesOf(recordNow()).substr(0, before.size()), before);
}

TEST(ChoiceSaves, KeepsTheTwentyNewestAnsweredChoices) {
    game::ChoiceSaves saves;
    for (int i = 0; i < 25; ++i) {
        game::GameSave record;
        record.currentResultPlayerChoice = static_cast<std::int16_t>(i);
        saves.offered(record);
        saves.answered();
    }
    saves.offered(game::GameSave{});  // on screen, not answered: not kept
    ASSERT_EQ(saves.size(), game::ChoiceSaves::capacity);
    for (int i = 24; i >= 5; --i) {
        const auto newest = saves.takeNewest();
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->currentResultPlayerChoice, i);
    }
    EXPECT_EQ(saves.takeNewest(), nullptr);
    saves.answered();  // the one offered was dropped when going back: nothing joins
    EXPECT_TRUE(saves.empty());
}

}  // namespace
