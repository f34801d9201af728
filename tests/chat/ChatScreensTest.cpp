// The messenger's parts on the real game scene, in virtual time, with a story that says
// nothing: the tests themselves send the messages, start the awaits and press the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "audio/AudioChannel.h"
#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "chat/ChatAppMiniSettings.h"
#include "chat/Chat_ActorBackgroundsController.h"
#include "chat/ImageViewer.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "game/ChatActors.h"
#include "game/Game.h"
#include "support/BootedGame.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using engine::Key;
using script::I_CommandActor;
using testing_support::advance;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

class ChatScreens : public testing_support::BootedGame {
protected:
    ChatScreens() : BootedGame("chat") {}
    void SetUp() override { boot(nullptr); }

    void boot(std::shared_ptr<game::GameSave> save) {
        app::BootOptions o = options(testing_support::fixturePath("stories/quiet"));
        o.enterStoryAtStart = true;
        testing_support::skipOpeningCinematic(folder / "user");
        BootedGame::boot(o);
        started();
        if (save) {
            // A save is loaded as the menus load one: into a game that has started.
            const std::uint64_t loads = loop().sceneLoadCount();
            game::Game::Instance()->loadToGame(save);
            ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }));
            started();
            ASSERT_TRUE(testing_support::leaveMainMenu(loop()));
        }
    }
    void started() {
        ASSERT_TRUE(until([] {
            const chat::ChatApp* app = chat::ChatApp::Instance();
            return app != nullptr && app->isFullyLoaded() &&
                   app->currentlyOpenChatPanelOwner() != nullptr;
        }));
        advance(loop(), 0.1);
    }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    I_CommandActor* actor(const std::string& tag) { return director().getActor(tag); }
    chat::ChatPanel& panel(const std::string& tag) { return *chat().panelOf(tag); }
    chat::Chat_FakeKeyboard& keyboard() { return *chat().botBar()->fakeKeyboard(); }
    // A message as the story sends one, run to its end.
    void say(const std::string& chatTag, const std::string& fromTag, const std::string& text) {
        director().startRoutine(chat().addChatMessage(actor(chatTag), actor(fromTag), text),
                                "test message");
        advance(loop(), 1.5);
    }
    std::vector<std::string> texts(const std::string& tag) {
        std::vector<std::string> out;
        for (const auto& h : panel(tag).messages()) {
            out.push_back(h->message());
        }
        return out;
    }
    float scrolled(const std::string& tag) {
        return panel(tag).scrollView()->verticalNormalizedPosition();
    }
};

// The keys light as the phone types: a pause first, longer on the marks that end a phrase,
// the special-characters key for whatever has no key of its own.
TEST_F(ChatScreens, TheKeyboardLightsEachKeyForItsTime) {
    const struct {
        const char* text;
        const char* keys;
        std::vector<bool> longKeys;
    } cases[] = {
        {"Hi, you?", "HI, YOU?", {false, false, true, false, false, false, false, true}},
        {"1'!", "???", {false, false, true}},
    };
    chat().showChatPanel(actor("TAVIK"));
    for (const auto& c : cases) {
        const double started = loop().clock().time();
        chat().playerTypingAMessage(actor("TAVIK"), c.text);
        std::string keys;
        std::vector<double> lit;
        std::vector<double> held;
        std::size_t pressed = keyboard().keysPressed();
        ASSERT_TRUE(until(
            [&] {
                const double t = loop().clock().time();
                const bool next = keyboard().keysPressed() != pressed;
                if (!lit.empty() && held.size() < lit.size() && (next || !keyboard().litKey())) {
                    held.push_back(t - lit.back());
                }
                if (next) {
                    pressed = keyboard().keysPressed();
                    keys += *keyboard().litKey();
                    lit.push_back(t);
                }
                return keys.size() == std::strlen(c.keys) && !keyboard().litKey();
            },
            5))
            << c.text;
        EXPECT_EQ(keys, c.keys);
        EXPECT_GE(lit.front() - started, 0.8) << "a pause before the first key";
        ASSERT_EQ(held.size(), c.longKeys.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            const double expected = c.longKeys[i] ? 0.2 : 0.04;
            EXPECT_NEAR(held[i], expected, 1.5 / 60) << c.text << " key " << i;
        }
        ASSERT_TRUE(until([&] { return !keyboard().isOpen; }, 2)) << "down once typed";
        EXPECT_EQ(keyboard().visibleText(), c.text);
        game::GameSave save;
        chat().updateSaveFile(save);
        EXPECT_EQ(save.sendTextBarText, c.text) << "the typed text goes into a save";
        chat().resetFakeKeyboard();
        advance(loop(), 0.2);
        chat().updateSaveFile(save);
        EXPECT_FALSE(save.sendTextBarText) << "the placeholder is not saved";
    }
}

// A reply choice: numbered options, the first one picked; the index reaches the player and
// the await flag is clear.
TEST_F(ChatScreens, AChoiceSentWithoutATapPicksTheFirstOption) {
    chat().showChatPanel(actor("TAVIK"));
    EXPECT_EQ(chat().botBar()->getSelectedPlayerChoiceFromFakeKeyboard(), 255) << "no options";
    director().scriptController()->pauseScript_AWAITCMD();
    // Ignoring the type await, the options come 0.4 s later without a tap.
    chat().playerTypingChoice(actor("TAVIK"), {"Yes", "No", "Maybe"}, true);
    advance(loop(), 0.3);
    EXPECT_EQ(keyboard().optionCount(), 0);
    advance(loop(), 0.2);
    ASSERT_EQ(keyboard().optionCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const std::string expected =
            std::to_string(i + 1) + ".  " + std::vector<std::string>{"Yes", "No", "Maybe"}[i];
        EXPECT_EQ(keyboard().optionObject(i)->getComponentInChildren<engine::Text>()->text,
                  expected);
    }
    EXPECT_TRUE(chat().awaitingSend());
    testing_support::tap(loop(),
                         "Phone/ChatApp/BotBar_TypeMenuAndKeyboard/backgroundAlpha/msg_sendBtn");
    EXPECT_FALSE(chat().awaitingChoice());
    auto* player = dynamic_cast<game::Player*>(actor("PLAYER"));
    EXPECT_EQ(player->lastChoiceResult.load(), 0);
    EXPECT_FALSE(director().scriptController()->masterLock().inAwaitPaused());
}

// An await for a conversation that is not open waits for that panel: the box does not
// blink elsewhere, and tapping it there releases nothing.
TEST_F(ChatScreens, ATypeAwaitForAHiddenPanelWaitsUntilItIsOpened) {
    chat().showChatPanel(actor("MIRRA"));
    chat().triggerTypeAwaitUIReaction(actor("TAVIK"));
    EXPECT_FALSE(chat().botBar()->typeBtnAwaitAnimation_isBlinking());
    EXPECT_TRUE(chat().contactHasNewMessage("TAVIK"));
    press(loop(), Key::Enter);
    testing_support::tap(
        loop(), "Phone/ChatApp/BotBar_TypeMenuAndKeyboard/backgroundAlpha/msgSizeFitter/bgMain");
    EXPECT_TRUE(chat().awaitingType());
    chat().showChatPanel(actor("TAVIK"));
    EXPECT_TRUE(chat().botBar()->typeBtnAwaitAnimation_isBlinking());
    testing_support::tap(
        loop(), "Phone/ChatApp/BotBar_TypeMenuAndKeyboard/backgroundAlpha/msgSizeFitter/bgMain");
    EXPECT_FALSE(chat().awaitingType());

    // A panel-open await ends when the player opens that panel.
    director().scriptController()->pauseScript_AWAITCMD();
    chat().triggerPanelOpenAwaitUIReaction(actor("SOLENNE"));
    EXPECT_TRUE(panel("SOLENNE").panelOpenTriggeredTypeAwait);
    EXPECT_TRUE(director().scriptController()->masterLock().inAwaitPaused());
    chat().showChatPanel(actor("SOLENNE"));
    EXPECT_FALSE(panel("SOLENNE").panelOpenTriggeredTypeAwait);
    EXPECT_FALSE(director().scriptController()->masterLock().inAwaitPaused());
}

// Bubbles: sides, names in group chats, colours for owners whose colours are black, the
// entry fade and the typewriter, a whole text at once while skipping.
TEST_F(ChatScreens, BubblesDressForTheirSenders) {
    chat().showChatPanel(actor("GROUPCHAT01"));
    auto& tavik = *dynamic_cast<game::NPC*>(actor("TAVIK"));
    say("GROUPCHAT01", "MIRRA", "one");
    say("GROUPCHAT01", "MIRRA", "two");
    say("GROUPCHAT01", "PLAYER", "three");
    tavik.primaryUIColor = {0, 0, 0, 255};
    tavik.secondaryUIColor = {10, 200, 30, 255};
    say("GROUPCHAT01", "TAVIK", "four");
    tavik.secondaryUIColor = {0, 0, 0, 255};
    say("GROUPCHAT01", "MIRRA", "five");
    say("GROUPCHAT01", "TAVIK", "six");
    std::vector<std::string> names;
    std::vector<bool> right;
    for (const auto& h : panel("GROUPCHAT01").messages()) {
        names.push_back(h->ownerNameLabel()->text);
        right.push_back(h->alignedRight());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mirra", "", "", "Tavik", "Mirra", "Tavik"}));
    EXPECT_EQ(right, (std::vector<bool>{false, false, true, false, false, false}));
    const auto& m = panel("GROUPCHAT01").messages();
    EXPECT_EQ(m[3]->ownerNameLabel()->color, (engine::Color32{10, 200, 30, 255}));
    EXPECT_EQ(m[5]->ownerNameLabel()->color, (engine::Color32{255, 255, 255, 255}));
    // Others' bubbles stand on the raised surface with the body text's colour, the name in the
    // character's hue; the player's wear the player's colours.
    const auto bodyColor = [](const chat::ChatMessage& b) {
        return b.body()->gameObject().getComponent<engine::Image>()->color;
    };
    EXPECT_EQ(bodyColor(*m[0]), (engine::Color32{0x1F, 0x26, 0x30, 0xFF}));
    EXPECT_EQ(m[0]->label()->color, (engine::Color32{0xE8, 0xED, 0xF2, 0xFF}));
    EXPECT_EQ(m[0]->ownerNameLabel()->color, actor("MIRRA")->getPrimaryColor());
    EXPECT_EQ(bodyColor(*m[2]), actor("PLAYER")->getPrimaryColor());
    EXPECT_EQ(m[2]->label()->color, actor("PLAYER")->getSecondaryColor());
    // In a group the first bubble of each run shows its sender's disc beside it.
    const auto disc = [](const chat::ChatMessage& b) {
        const engine::GameObject* a = b.gameObject().find("msgSizeFitter/Avatar");
        return a != nullptr && a->activeSelf();
    };
    EXPECT_EQ((std::vector<bool>{disc(*m[0]), disc(*m[1]), disc(*m[2]), disc(*m[4])}),
              (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(m[0]->body()->worldRect().x, m[1]->body()->worldRect().x) << "one column";

    // A character's bubble fades in over about 0.67 s, then types at 0.02 s a character.
    const std::string text = "twenty characters ok";
    director().startRoutine(chat().addChatMessage(actor("GROUPCHAT01"), actor("MIRRA"), text),
                            "test message");
    const chat::ChatMessage* bubble = panel("GROUPCHAT01").messages().back().get();
    const auto* fade = bubble->gameObject().getComponent<engine::CanvasGroup>();
    advance(loop(), 0.3);
    EXPECT_NEAR(fade->alpha, 0.45f, 0.05f);
    EXPECT_FALSE(bubble->isVisible());
    advance(loop(), 0.42);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_LT(bubble->label()->maxVisibleCharacters, 10);
    EXPECT_GE(bubble->label()->maxVisibleCharacters, 0);
    advance(loop(), 0.45);
    EXPECT_EQ(bubble->label()->maxVisibleCharacters, -1);
    // The player's own text: one character a frame.
    director().startRoutine(chat().addChatMessage(actor("GROUPCHAT01"), actor("PLAYER"), text),
                            "test message");
    const chat::ChatMessage* mine = panel("GROUPCHAT01").messages().back().get();
    advance(loop(), 0.68);
    const long shown = mine->label()->maxVisibleCharacters;
    loop().runFrame();
    EXPECT_EQ(mine->label()->maxVisibleCharacters, shown + 1);
    // Skipping shows the next one whole, at once.
    director().settings()->isSkipping.store(true);
    director().startRoutine(chat().addChatMessage(actor("GROUPCHAT01"), actor("MIRRA"), text),
                            "test message");
    loop().runFrame();
    EXPECT_TRUE(panel("GROUPCHAT01").messages().back()->isVisible());
    EXPECT_EQ(panel("GROUPCHAT01").messages().back()->label()->maxVisibleCharacters, -1);
    director().settings()->isSkipping.store(false);
}

// Where the view goes when a message arrives, and what the player's scrolling does.
TEST_F(ChatScreens, TheViewFollowsNewMessagesOnlyFromTheBottom) {
    chat().showChatPanel(actor("TAVIK"));
    for (int i = 0; i < 25; ++i) {
        say("TAVIK", "TAVIK", "A line long enough to take some room, number " + std::to_string(i));
    }
    EXPECT_LT(scrolled("TAVIK"), 0.01f) << "at the bottom it follows";
    chat().chatPanelCanvasGroup()->alpha = 0.4f;
    // The wheel scrolls back up; the dimmed panels come back.
    const engine::Vec2 middle = testing_support::centreOf(loop(), "ChatPanel_TAVIK");
    for (int i = 0; i < 40; ++i) {
        engine::InputEvent wheel =
            engine::InputEvent::pointer(engine::InputEvent::Type::Wheel, middle);
        wheel.value = 3;
        loop().input().push(wheel);
        loop().runFrame();
    }
    EXPECT_GT(scrolled("TAVIK"), 0.9f);
    EXPECT_EQ(chat().chatPanelCanvasGroup()->alpha, 1.0f);
    // A character's message leaves the view where it is and lights the newest-message button.
    say("TAVIK", "TAVIK", "Are you still there?");
    EXPECT_GT(scrolled("TAVIK"), 0.9f);
    engine::GameObject* newest = loop().findObject("Phone/ChatApp/ChatPanels/BackToNewestMsg");
    ASSERT_TRUE(newest->activeSelf());
    testing_support::tap(loop(), "Phone/ChatApp/ChatPanels/BackToNewestMsg");
    EXPECT_LT(scrolled("TAVIK"), 0.01f);
    EXPECT_FALSE(newest->activeSelf());
    // The player's own message always brings the view down.
    panel("TAVIK").scrollView()->setVerticalNormalizedPosition(1);
    say("TAVIK", "PLAYER", "Yes.");
    EXPECT_LT(scrolled("TAVIK"), 0.01f);
}

// A save whose picture is gone, whose chat names no panel, whose newest message the story
// sends again: the rest comes back, the missing picture keeps its name, the repeat shows once.
TEST_F(ChatScreens, ASaveRestoresWhatItCanAndLosesNothing) {
    auto save = std::make_shared<game::GameSave>();
    game::ChatPanelSavedInfo tavik;
    using Entries = std::vector<game::KeyValuePair<std::string, std::string>>;
    tavik.ownerAndMessage = Entries{{"TAVIK", "hello"},
                                    {"PLAYER", "IMAGE@lake.png"},
                                    {"TAVIK", "IMAGE@gone.png"},
                                    {"PLAYER", "IMAGE@#NewMsgSeparator"},
                                    {"TAVIK", "see you"}};
    tavik.unreadMsgCount = 3;
    game::ChatPanelSavedInfo nobody;
    nobody.ownerAndMessage = Entries{{"NOBODY", "lost"}};
    save->dialog = std::vector<game::KeyValuePair<std::string, game::ChatPanelSavedInfo>>{
        {"NOBODY", nobody}, {"TAVIK", tavik}};
    save->currentlyOpenChatPanelTag = "MIRRA";
    testing_support::LogCapture log;
    boot(save);
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "NOBODY"));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "gone.png"));
    EXPECT_EQ(chat().currentlyOpenChatPanelOwner(), actor("MIRRA"));
    EXPECT_EQ(texts("TAVIK"), (std::vector<std::string>{"hello", "lake.png", "gone.png",
                                                        "#NewMsgSeparator", "see you"}));
    EXPECT_EQ(panel("TAVIK").messages()[1]->picture()->width, 320);
    EXPECT_EQ(panel("TAVIK").messages()[2]->picture(), chat::missingPicture());
    EXPECT_EQ(panel("TAVIK").unreadMsgCount, 3) << "restored messages are not new ones";
    EXPECT_TRUE(chat().contactHasNewMessage("TAVIK"));
    EXPECT_EQ(panel("TAVIK").getInfoInSaveFormat(), tavik) << "written back as it was read";

    say("TAVIK", "TAVIK", "see you");
    EXPECT_EQ(panel("TAVIK").messages().size(), 5u) << "the story's repeat of the newest";
    say("TAVIK", "TAVIK", "see you");
    EXPECT_EQ(panel("TAVIK").messages().size(), 6u) << "a second one is a new message";
}

// A save with a conversation left unread comes back with the contacts button lit, as it
// was when saved, beside the marked icon; opening the bar puts the light out.
TEST_F(ChatScreens, ASaveWithUnreadConversationsLightsTheContactsMark) {
    auto save = std::make_shared<game::GameSave>();
    game::ChatPanelSavedInfo tavik;
    tavik.ownerAndMessage =
        std::vector<game::KeyValuePair<std::string, std::string>>{{"TAVIK", "are you there?"}};
    tavik.unreadMsgCount = 1;
    save->dialog =
        std::vector<game::KeyValuePair<std::string, game::ChatPanelSavedInfo>>{{"TAVIK", tavik}};
    save->currentlyOpenChatPanelTag = "MIRRA";
    boot(save);
    advance(loop(), 0.5);
    EXPECT_TRUE(chat().contactHasNewMessage("TAVIK"));
    const ui::UIBlinkGroup_target* mark = chat().topBarBlink("msg_openRightbar");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isBlinking());
    press(loop(), Key::C);
    EXPECT_FALSE(mark->isBlinking());
}

// A message for another conversation buzzes even while skipping; one for the open
// conversation blips, but not while skipping.
TEST_F(ChatScreens, MessagesSoundByWhereTheyLand) {
    const auto played = [](const char* channel) {
        const audio::AudioChannel* c =
            audio::SoundManager::Instance()->channel(audio::ChannelType::UI, channel);
        return c != nullptr && c->info.presentAudioClipTag ? *c->info.presentAudioClipTag
                                                           : std::string();
    };
    chat().showChatPanel(actor("TAVIK"));
    director().settings()->isSkipping.store(true);
    say("TAVIK", "TAVIK", "skipped");
    EXPECT_EQ(played("ChatApp_newText"), "");
    say("MIRRA", "MIRRA", "elsewhere");
    EXPECT_EQ(played("ChatApp_newPanel"), "ChatApp_newPanel");
    director().settings()->isSkipping.store(false);
    say("TAVIK", "TAVIK", "here");
    EXPECT_EQ(played("ChatApp_newText"), "ChatApp_newText");
}

// The contacts button's mark: lit by a message elsewhere while the bar is closed, off while
// it is open, lit again on closing it while a contact still has unread messages.
TEST_F(ChatScreens, TheContactsMarkFollowsUnreadConversations) {
    chat().showChatPanel(actor("TAVIK"));
    const ui::UIBlinkGroup_target* mark = chat().topBarBlink("msg_openRightbar");
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isBlinking());
    say("MIRRA", "MIRRA", "psst");
    EXPECT_TRUE(mark->isBlinking());
    press(loop(), Key::C);
    EXPECT_TRUE(chat().rightBarIsOpen());
    EXPECT_FALSE(mark->isBlinking());
    press(loop(), Key::C);
    EXPECT_TRUE(mark->isBlinking());
    chat().showChatPanel(actor("MIRRA"));  // read
    press(loop(), Key::C);
    press(loop(), Key::C);
    EXPECT_FALSE(mark->isBlinking()) << "nothing unread is left";
}

// The contact bar: icons for the conversations not on screen, tapped to open them; the
// marks of new messages; the slide; hearts and points; a dead look from the story's flags.
TEST_F(ChatScreens, ContactIconsOpenConversationsAndShowTheirPeople) {
    chat().showChatPanel(actor("TAVIK"));
    chat::Chat_RightBar& bar = *chat().getRightBar();
    auto* rect = bar.gameObject().getComponent<engine::RectTransform>();
    const float resting = rect->anchoredPosition.x;
    chat().openRightBar();
    advance(loop(), 0.5);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, resting - rect->rect().width + 5);
    EXPECT_FALSE(chat().contactVisible("TAVIK")) << "the open conversation has no icon";
    EXPECT_TRUE(chat().contactVisible("MIRRA"));

    say("SOLENNE", "SOLENNE", "look");
    chat::ChatUserSelectionIcon* solenne = bar.icon(actor("SOLENNE"));
    EXPECT_TRUE(solenne->hasUnreadMessages());
    EXPECT_EQ(solenne->gameObject().siblingIndex(), 0) << "to the top of the list";
    EXPECT_EQ(bar.countUsersWithUnreadMessagesStatus(), 1);
    testing_support::tap(loop(), solenne->button()
                                     ->gameObject()
                                     .getComponent<engine::RectTransform>()
                                     ->worldRect()
                                     .center());
    EXPECT_EQ(chat().currentlyOpenChatPanelOwner(), actor("SOLENNE"));
    EXPECT_FALSE(solenne->hasUnreadMessages());
    advance(loop(), 0.5);
    EXPECT_FALSE(chat().contactVisible("SOLENNE")) << "slid off";
    EXPECT_TRUE(chat().contactVisible("TAVIK"));
    chat().closeRightBar();
    advance(loop(), 0.5);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, resting);

    // Hearts and points reach characters; a group chat has neither.
    chat().setNPCHeartRate(actor("MIRRA"), 90);
    chat().setNPCAPCurrentValue(actor("MIRRA"), 72);
    EXPECT_FLOAT_EQ(bar.icon(actor("MIRRA"))->heartRate(), 90);
    EXPECT_EQ(bar.icon(actor("MIRRA"))->shownPoints(), "72");
    chat().setNPCHeartRate(actor("GROUPCHAT01"), 90);
    EXPECT_FALSE(bar.icon(actor("GROUPCHAT01"))->isCharacterIcon());

    // A death: the heart races 150, 165, 180, 195 a second apart, the points fall to "00"
    // within a second, and the icon turns dead 0.2 s later.
    chat::ChatUserSelectionIcon& mirra = *bar.icon(actor("MIRRA"));
    EXPECT_FALSE(mirra.looksDead());
    director().startRoutine(mirra.animatePlayerDeath(), "test death");
    advance(loop(), 0.5);
    std::vector<float> rates{mirra.heartRate()};
    for (int second = 0; second < 3; ++second) {
        advance(loop(), 1.0);
        rates.push_back(mirra.heartRate());
    }
    EXPECT_EQ(rates, (std::vector<float>{150, 165, 180, 195}));
    const int halfway = std::stoi(mirra.shownPoints());
    EXPECT_GT(halfway, 20);
    EXPECT_LT(halfway, 52);
    advance(loop(), 0.55);
    EXPECT_EQ(mirra.shownPoints(), "00");
    EXPECT_FALSE(mirra.looksDead());
    advance(loop(), 0.25);
    EXPECT_TRUE(mirra.looksDead());
}

TEST_F(ChatScreens, AFlagSetBeforeStartUpGivesADeadIcon) {
    auto save = std::make_shared<game::GameSave>();
    save->flags = std::vector<game::KeyValuePair<std::string, std::uint8_t>>{{"isAlive_TAVIK", 0},
                                                                             {"isAlive_MIRRA", 1}};
    boot(save);
    chat::Chat_RightBar& bar = *chat().getRightBar();
    EXPECT_TRUE(bar.icon(actor("TAVIK"))->looksDead());
    EXPECT_FALSE(bar.icon(actor("MIRRA"))->looksDead());
    EXPECT_FALSE(bar.icon(actor("SOLENNE"))->looksDead()) << "no flag: alive";
    EXPECT_FLOAT_EQ(bar.icon(actor("MIRRA"))->heartRate(), 70) << "the character's own, restored";
}

// A group chat covers a member who is offline at once, and uncovers one who comes online
// over 5 s; the covers are saved with the group's panel and come back with it.
TEST_F(ChatScreens, AGroupChatCoversItsOfflineMembers) {
    chat::Chat_ActorBackgroundsController& bg =
        *loop()
             .findObject("ActorBackgrounds")
             ->getComponent<chat::Chat_ActorBackgroundsController>();
    chat::characterBackgroundCoverBarsController* bars = bg.coverBars(actor("GROUPCHAT01"));
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barCount(), 5u);
    const std::size_t velko = 4;  // the members in the actors' order
    EXPECT_FALSE(bars->activeBars()[velko]);
    chat().setOffline(actor("VELKO"));
    EXPECT_TRUE(bars->activeBars()[velko]);
    EXPECT_EQ(bars->barGroup(velko)->alpha, 1);
    EXPECT_TRUE(bars->barGroup(velko)->gameObject().activeSelf());
    game::GameSave save;
    chat().updateSaveFile(save);
    const auto& group = std::find_if(save.dialog->begin(), save.dialog->end(), [](const auto& e) {
                            return e.Key == "GROUPCHAT01";
                        })->Value;
    EXPECT_EQ(group.charCoverBars_activeBars,
              (std::vector<bool>{false, false, false, false, true}));
    chat().setOnline(actor("VELKO"));
    EXPECT_FALSE(bars->activeBars()[velko]);
    advance(loop(), 2.5);
    EXPECT_NEAR(bars->barGroup(velko)->alpha, 0.5f, 0.05f) << "fading over 5 s";
    advance(loop(), 2.7);
    EXPECT_FALSE(bars->barGroup(velko)->gameObject().activeSelf());
}

// A record without the group's cover bars (the story tool's stage keeps none) is a valid
// one: the bars come from the members' online states, at once and without a warning.
TEST_F(ChatScreens, AGroupChatWithoutSavedBarsCoversItsOfflineMembers) {
    director().setOffline(actor("VELKO"), false);
    advance(loop(), 0.5);
    auto save = std::make_shared<game::GameSave>();
    game::Game::Instance()->updateSaveFile(*save);
    for (auto& panel : *save->dialog) {
        panel.Value.charCoverBars_activeBars.reset();
    }
    testing_support::LogCapture log;
    const std::uint64_t loads = loop().sceneLoadCount();
    game::Game::Instance()->loadToGame(save);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }));
    started();
    ASSERT_TRUE(until([&] { return chat().isFullyLoaded(); }));
    chat::Chat_ActorBackgroundsController& bg =
        *loop()
             .findObject("ActorBackgrounds")
             ->getComponent<chat::Chat_ActorBackgroundsController>();
    chat::characterBackgroundCoverBarsController* bars = bg.coverBars(actor("GROUPCHAT01"));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->activeBars(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(bars->barGroup(4)->gameObject().activeSelf());
    EXPECT_FALSE(bars->barGroup(0)->gameObject().activeSelf());
    EXPECT_FALSE(log.contains(engine::LogKind::Warning, "cover bar"));
}

// A member typing in the group chat: their background flashes over the group's while the
// messages dim, and both come back when the message arrives; a panel switch ends it at once.
TEST_F(ChatScreens, ATypingMemberFlashesOverTheGroupChat) {
    chat::Chat_ActorBackgroundsController& bg =
        *loop()
             .findObject("ActorBackgrounds")
             ->getComponent<chat::Chat_ActorBackgroundsController>();
    chat().showChatPanel(actor("GROUPCHAT01"));
    advance(loop(), 0.1);
    EXPECT_EQ(bg.backgroundAlpha(actor("GROUPCHAT01")), 1);
    const float dimmed = director().settings()->whileTypingTextAlpha;
    chat().showIsTypingAMessage(actor("GROUPCHAT01"), actor("MIRRA"));
    advance(loop(), 0.25);
    EXPECT_GT(bg.backgroundAlpha(actor("MIRRA")), 0.2f);
    EXPECT_LT(bg.backgroundAlpha(actor("MIRRA")), 0.8f);
    advance(loop(), 0.4);
    EXPECT_EQ(bg.backgroundAlpha(actor("MIRRA")), 1);
    EXPECT_FLOAT_EQ(chat().chatPanelCanvasGroup()->alpha, dimmed);
    director().startRoutine(chat().addChatMessage(actor("GROUPCHAT01"), actor("MIRRA"), "here"),
                            "test message");
    advance(loop(), 0.8);
    EXPECT_EQ(bg.backgroundAlpha(actor("MIRRA")), 0);
    EXPECT_EQ(chat().chatPanelCanvasGroup()->alpha, 1);
    EXPECT_FALSE(bg.isRunningflashAnimation());

    chat().showIsTypingAMessage(actor("GROUPCHAT01"), actor("TAVIK"));
    advance(loop(), 0.3);
    EXPECT_TRUE(bg.isRunningflashAnimation());
    chat().showChatPanel(actor("SOLENNE"));
    loop().runFrame();
    loop().runFrame();
    EXPECT_FALSE(bg.isRunningflashAnimation());
    EXPECT_EQ(bg.backgroundAlpha(actor("TAVIK")), 0);
    EXPECT_EQ(chat().chatPanelCanvasGroup()->alpha, 1);
    EXPECT_EQ(bg.backgroundAlpha(actor("SOLENNE")), 1);
    EXPECT_EQ(bg.backgroundAlpha(actor("GROUPCHAT01")), 0);
}

// Skip while held: the label, the switches, the grey lock until the story has stopped
// skipping and half a second more; a press while grey does nothing. The reading speed's
// slider keeps its value for the next start.
TEST_F(ChatScreens, SkipIsHeldAndTheReadingSpeedKept) {
    chat::ChatAppMiniSettings& quick = *chat::ChatAppMiniSettings::Instance();
    auto& settings = *director().settings();
    EXPECT_FLOAT_EQ(quick.slider()->value(), 1.25f) << "a first start shows the default speed";
    loop().input().push(engine::InputEvent::keyDown(Key::Ctrl));
    loop().runFrame();
    EXPECT_EQ(quick.skipLabel(), ">>>");
    EXPECT_TRUE(settings.isSkipping.load());
    loop().input().push(engine::InputEvent::keyUp(Key::Ctrl));
    loop().runFrame();
    EXPECT_EQ(quick.skipLabel(), "Skip");
    EXPECT_TRUE(quick.skipLocked());
    // The quiet story has ended: no line clears the switches, the button does.
    advance(loop(), 0.3);
    EXPECT_FALSE(settings.isSkipping.load());
    EXPECT_TRUE(quick.skipLocked()) << "half a second after skipping stopped";
    press(loop(), Key::Ctrl);
    EXPECT_FALSE(settings.isSkipping.load()) << "a press while grey does nothing";
    advance(loop(), 0.4);
    EXPECT_FALSE(quick.skipLocked());

    // The chevron drops the panel down and the slider sets the speed the story reads at.
    press(loop(), Key::Q);
    advance(loop(), 0.5);
    EXPECT_TRUE(quick.isOpen());
    const std::string longText(1200, 'a');
    EXPECT_FLOAT_EQ(director().avgReadTimeCalculator(longText), 96) << "at 1.25";
    quick.slider()->setValue(2);
    EXPECT_FLOAT_EQ(settings.readTimeSpeed.load(), 2);
    EXPECT_FLOAT_EQ(director().readSpeed(), 2);
    EXPECT_FLOAT_EQ(director().avgReadTimeCalculator(longText), 60) << "the story reads faster";
    EXPECT_TRUE(settings.store().flush());
    boot(nullptr);
    EXPECT_FLOAT_EQ(chat::ChatAppMiniSettings::Instance()->slider()->value(), 2);
}

// A press on a guarded button holds its group off for the guard's delay.
TEST_F(ChatScreens, GuardedButtonsRestForTheirDelay) {
    auto* contacts =
        loop().findObject("Phone/ChatApp/TopBar_menu/contactsBtn")->getComponent<engine::Button>();
    auto* quick = loop()
                      .findObject("Phone/ChatApp/TopBar_menu/quickSettingsBtn")
                      ->getComponent<engine::Button>();
    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/contactsBtn");
    EXPECT_TRUE(chat().rightBarIsOpen());
    EXPECT_FALSE(contacts->interactable);
    EXPECT_FALSE(quick->interactable);
    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/contactsBtn");
    EXPECT_TRUE(chat().rightBarIsOpen()) << "the second tap came too soon";
    advance(loop(), 0.4);
    EXPECT_TRUE(contacts->interactable);
    EXPECT_TRUE(quick->interactable);
    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/contactsBtn");
    EXPECT_FALSE(chat().rightBarIsOpen());
}

// Golden captures at 540 x 960: the contact bar open with unread conversations blinking and a
// dead contact; a group chat covering a member who is offline. The story says nothing, so
// every frame here is the test's own and the blinks stand where they stood before.
TEST_F(ChatScreens, GoldenContactBarAndCoveredMember) {
    auto save = std::make_shared<game::GameSave>();
    save->flags = std::vector<game::KeyValuePair<std::string, std::uint8_t>>{{"isAlive_ISOBRA", 0}};
    boot(save);
    chat().showChatPanel(actor("TAVIK"));
    say("TAVIK", "TAVIK", "Did you see who came online?");

    say("MIRRA", "MIRRA", "We need to talk.");
    say("SOLENNE", "SOLENNE", "Are you there?");
    chat().setNPCAPCurrentValue(actor("MIRRA"), 72);
    chat().openRightBar();
    advance(loop(), 1.2);
    const std::string golden = std::string(KELVANE_TESTS_DIR) + "/chat/golden/";
    testing_support::expectMatchesGolden(*run->host, folder / "contact-bar.png",
                                         golden + "contact-bar.png");

    chat().closeRightBar();
    chat().setOffline(actor("VELKO"));
    chat().showChatPanel(actor("GROUPCHAT01"));
    say("GROUPCHAT01", "MIRRA", "Velko went quiet.");
    advance(loop(), 1.2);
    testing_support::expectMatchesGolden(*run->host, folder / "covered-member.png",
                                         golden + "covered-member.png");
}

// A room of the demo with its bubbles of two and three lines, the largest text size: every
// line stands inside its bubble, none under the members or the next bubble.
TEST_F(ChatScreens, GoldenThreeLineBubbles) {
    director().settings()->fontPreferedSize = 150;
    chat().showChatPanel(actor("GROUPCHAT_ROOM1"));
    say("GROUPCHAT_ROOM1", "ISOBRA",
        "Crushed, mixed, divided. Four doses, all the same. Nobody gets more than the others.");
    say("GROUPCHAT_ROOM1", "MIRRA",
        "And if Sivanne is hiding in there, she's behind door thirteen. She always takes "
        "thirteen.");
    say("GROUPCHAT_ROOM1", "PLAYER", "LAKESIDE FIVE 2102");
    say("GROUPCHAT_ROOM1", "TAVIK", "Whatever it is, it's still running.");
    advance(loop(), 1.2);
    testing_support::expectMatchesGolden(
        *run->host, folder / "three-line-bubbles.png",
        std::string(KELVANE_TESTS_DIR) + "/chat/golden/three-line-bubbles.png");
}

// The picture viewer fits a picture to its view, turned or not, and the game can forbid it.
TEST_F(ChatScreens, TheViewerFitsTurnsAndCanBeForbidden) {
    chat::ImageViewer& viewer = *chat::ImageViewer::Instance();
    viewer.togglePortraitMode();
    EXPECT_TRUE(viewer.isInPortraitMode()) << "nothing to turn without a picture";
    auto* view = viewer.zoomView()->gameObject().getComponent<engine::RectTransform>();
    view->anchorMin = view->anchorMax = {0.5f, 0.5f};
    view->sizeDelta = {800, 1600};
    auto picture = std::make_shared<engine::Picture>();
    picture->width = 1000;
    picture->height = 500;
    picture->rgba.assign(1000u * 500u * 4u, 200);
    viewer.show();
    viewer.changeImage(picture);
    const auto* shown = viewer.displayedImage()->gameObject().getComponent<engine::RectTransform>();
    EXPECT_EQ(shown->sizeDelta, (engine::Vec2{800, 400}));
    EXPECT_EQ(shown->rotationDegrees, 0);
    viewer.togglePortraitMode();
    EXPECT_EQ(shown->sizeDelta, (engine::Vec2{1600, 800}));
    EXPECT_EQ(shown->rotationDegrees, 90);
    // The back button closes it first of all; the game's lock pushes it out and keeps it out.
    press(loop(), Key::Escape);
    EXPECT_TRUE(viewer.isHidden());
    viewer.show();
    EXPECT_FALSE(viewer.isHidden());
    viewer.setDoNotDisplay(true);
    EXPECT_TRUE(viewer.isHidden());
    viewer.show();
    EXPECT_TRUE(viewer.isHidden());
}

}  // namespace
