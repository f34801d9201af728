// The messenger played as a player plays it: the real game scene with the demo story on the
// null host, in virtual time, driven only by keys, taps and the wheel; the checks read what
// the screens hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ImageViewer.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Layout.h"
#include "game/ChatActors.h"
#include "game/Game.h"
#include "minigames/MiniGame4.h"
#include "platform/PCSpecificCompController.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptReader.h"
#include "support/ArrowReach.h"
#include "support/BootedGame.h"
#include "support/DemoKeys.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/LogCapture.h"
#include "support/LogicStormPlay.h"
#include "support/TempFolder.h"
#include "ui/UIBlink.h"

namespace {

using engine::Key;
using script::I_CommandActor;
using testing_support::press;

const std::string resources = KELVANE_RESOURCES_DIR;

class Messenger : public testing_support::BootedGame {
protected:
    Messenger() : BootedGame("e2e") {}
    void SetUp() override { start(); }

    void start() {
        app::BootOptions o = options();
        o.enterStoryAtStart = true;
        testing_support::skipOpeningCinematic(folder / "user");
        boot(o);
        // The game has loaded and the story begun, out of the main menu.
        ASSERT_TRUE(until(testing_support::inTheMessages));
        frames(2);
    }

    chat::ChatApp& chat() {
        chat::ChatApp* app = chat::ChatApp::Instance();
        EXPECT_NE(app, nullptr);
        return *app;
    }
    void frames(int n) { testing_support::runFrames(loop(), n); }
    chat::ChatPanel& panel(const std::string& tag) {
        chat::ChatPanel* p = chat().panelOf(tag);
        EXPECT_NE(p, nullptr) << tag;
        return *p;
    }
    std::string open() {
        const auto* owner = chat().currentlyOpenChatPanelOwner();
        return owner != nullptr ? owner->getCmdNameTag() : "";
    }
    // The visible bubbles of a panel: "<" for the left side, ">" for the right, then the text.
    std::vector<std::string> bubbles(const std::string& tag) {
        std::vector<std::string> out;
        for (const auto& h : panel(tag).messages()) {
            if (const chat::ChatMessage* m = h.get(); m != nullptr && m->isVisible()) {
                out.push_back((m->alignedRight() ? "> " : "< ") + m->message());
            }
        }
        return out;
    }
    bool hasBubble(const std::string& tag, const std::string& text) {
        const std::vector<std::string> all = bubbles(tag);
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    chat::Chat_FakeKeyboard& keyboard() { return *chat().botBar()->fakeKeyboard(); }
    // The screen as the window shows it at 540 x 960, against its golden picture (made with
    // KELVANE_UPDATE_GOLDEN=1 and checked by eye). The pending-reply blinks rest for the
    // capture, so what the story's pace decides does not show.
    void capture(const std::string& name, double settle = 0) {
        // Slides and typewriters end first.
        testing_support::advance(loop(), settle);
        auto* blinks = loop().findObject("ChatBlinks")->getComponent<ui::UIBlinkGroup>();
        const bool blinking = blinks->isBlinking();
        blinks->killBlinkAnimation();
        // The cover of the first start is gone, whatever is left of its fade.
        if (engine::GameObject* desktop = loop().findObject("PCSpecificCompController")) {
            desktop->getComponent<platform::PCSpecificCompController>()->stopAllRoutines();
            engine::componentAt<engine::CanvasGroup>(*desktop, "Blackout")->alpha = 0;
        }
        BootedGame::capture(name);
        if (blinking) {
            blinks->triggerBlinkAnimation();
        }
    }
    game::Player& player() {
        return *dynamic_cast<game::Player*>(game::Game::Instance()->getActor("PLAYER"));
    }
    // What a player does whenever the phone waits: taps the box, sends the typed reply.
    void answerAwaits() {
        if ((chat().awaitingType() && !chat().awaitingChoice()) ||
            (chat().awaitingSend() && !keyboard().isOpen && !chat().awaitingChoice())) {
            press(loop(), Key::Enter);
        }
    }
    // Loads the record as the game does and waits for the reloaded messenger to stand.
    bool loadAndSettle(std::shared_ptr<game::GameSave> save) {
        const std::uint64_t loads = loop().sceneLoadCount();
        game::Game::Instance()->loadToGame(std::move(save));
        return until([&] { return loop().sceneLoadCount() > loads; }) && until([&] {
                   chat::ChatApp* app = chat::ChatApp::Instance();
                   return app != nullptr && app->isFullyLoaded() && !open().empty();
               });
    }
    void playIntro() {
        ASSERT_TRUE(until(
            [&] {
                answerAwaits();
                return panel("GROUPCHAT01").messages().size() >= 3;
            },
            120));
    }
};

TEST_F(Messenger, TheIntroPlaysWithTheKeyboardAlone) {
    // One panel per conversation, in the actors' order; the intro opens Velko's.
    EXPECT_EQ(chat().panelOrder(),
              (std::vector<std::string>{"TAVIK", "MIRRA", "SOLENNE", "ISOBRA", "VELKO",
                                        "GROUPCHAT01", "GROUPCHAT_ROOM1", "GROUPCHAT01_TEST"}));
    ASSERT_TRUE(until(
        [&] { return panel("VELKO").typingBarAlpha() == 1 && panel("VELKO").messages().empty(); }));
    capture("typing-bar");
    ASSERT_TRUE(until([&] { return chat().awaitingType(); }));
    EXPECT_EQ(open(), "VELKO");
    EXPECT_EQ(bubbles("VELKO"),
              (std::vector<std::string>{
                  "< Hello? Whoever has this phone: it isn't yours.",
                  "< I found it by the boathouse last night. The screen kept lighting up."}));
    EXPECT_EQ(panel("VELKO").typingBarText()->text, "Velko is typing a message...");

    // Submit taps the blinking box; the phone types the reply key by key.
    press(loop(), Key::Enter);
    EXPECT_FALSE(chat().awaitingType());
    std::vector<std::string> seen;
    std::string keys;
    ASSERT_TRUE(until([&] {
        const std::string shown = keyboard().visibleText();
        if (seen.empty() || seen.back() != shown) {
            seen.push_back(shown);
        }
        if (auto k = keyboard().litKey(); k && (keys.empty() || keys.back() != *k)) {
            keys += *k;
        }
        return chat().awaitingSend() && shown == "Who is this?" && !keyboard().isOpen;
    }));
    EXPECT_GE(seen.size(), 12u) << "one more character at a time";
    EXPECT_EQ(keys, "WHO IS THIS?");
    EXPECT_TRUE(keyboard().isOpen == false);
    capture("typed-reply", 0.5);

    // Submit again sends it: the box clears and the story answers.
    press(loop(), Key::Enter);
    EXPECT_FALSE(chat().awaitingSend());
    ASSERT_TRUE(until([&] { return hasBubble("VELKO", "> Who is this?"); }));
    ASSERT_TRUE(until(
        [&] { return keyboard().getPresentDisplayedText() == "Type your message here..."; }, 2));
    ASSERT_TRUE(until([&] { return hasBubble("VELKO", "< boathouse.png"); }));

    // A tapped picture opens the viewer over the chat; Esc closes it again.
    chat::ImageViewer* viewer = chat::ImageViewer::Instance();
    ASSERT_NE(viewer, nullptr);
    const chat::ChatMessage* picture = nullptr;
    for (const auto& h : panel("VELKO").messages()) {
        if (h && h->message() == "boathouse.png") {
            picture = h.get();
        }
    }
    ASSERT_NE(picture, nullptr);
    testing_support::advance(loop(), 0.8);  // its entry ends
    testing_support::tap(loop(), picture->pictureButton()
                                     ->gameObject()
                                     .getComponent<engine::RectTransform>()
                                     ->worldRect()
                                     .center());
    EXPECT_FALSE(viewer->isHidden());
    testing_support::advance(loop(), 0.5);
    ASSERT_NE(viewer->displayedImage()->texture, nullptr);
    capture("picture-viewer");
    EXPECT_EQ(viewer->displayedImage()->texture->width, 320);
    press(loop(), Key::Escape);
    EXPECT_TRUE(viewer->isHidden());
}

TEST_F(Messenger, RepliesArePickedWithTheKeysAndConversationsSwitch) {
    playIntro();
    // Messages for a conversation that is not open count as unread and mark its contact.
    EXPECT_EQ(open(), "VELKO");
    EXPECT_GE(panel("GROUPCHAT01").unreadMsgCount, 1);
    EXPECT_TRUE(chat().contactHasNewMessage("GROUPCHAT01"));
    ASSERT_TRUE(until([&] { return open() == "GROUPCHAT01"; }));  // the story switches
    EXPECT_EQ(panel("GROUPCHAT01").unreadMsgCount, 0);
    ASSERT_TRUE(until([&] { return chat().awaitingType() && chat().awaitingChoice(); }));
    const std::vector<std::string> group = bubbles("GROUPCHAT01");
    ASSERT_GE(group.size(), 4u);
    EXPECT_EQ(group[0], "> #OldMsgSeparator");  // the player's, drawn across the panel
    EXPECT_EQ(group[1], "> #NewMsgSeparator");
    EXPECT_EQ(group[2], "< Has anyone heard from Ren?");
    // In a group chat the sender's name tops the first message of each run.
    const chat::ChatMessage* mirra = panel("GROUPCHAT01").messages()[2].get();
    EXPECT_EQ(mirra->ownerNameLabel()->text, "Mirra");

    // Submit taps the box; the options take its place, the first one picked.
    press(loop(), Key::Enter);
    ASSERT_TRUE(until([&] { return keyboard().optionCount() == 2 && chat().awaitingSend(); }, 5));
    EXPECT_EQ(keyboard().selectedChoiceIndex, 0);
    auto optionText = [&](int i) {
        return keyboard().optionObject(i)->getComponentInChildren<engine::Text>()->text;
    };
    EXPECT_EQ(optionText(0), "1.  Tell them the truth");
    EXPECT_EQ(optionText(1), "2.  Pretend to be Ren");
    capture("choice", 1.5);
    press(loop(), Key::Down);
    press(loop(), Key::Down);  // the first arrow only shows where the focus is
    EXPECT_EQ(keyboard().selectedChoiceIndex, 1);
    press(loop(), Key::Digit1);
    EXPECT_EQ(keyboard().selectedChoiceIndex, 0);
    press(loop(), Key::Down);
    press(loop(), Key::Down);  // past the last option it stays there
    EXPECT_EQ(keyboard().selectedChoiceIndex, 1);
    press(loop(), Key::Enter);
    EXPECT_FALSE(chat().awaitingChoice());
    // The second option's branch plays.
    ASSERT_TRUE(until([&] {
        answerAwaits();
        return hasBubble("GROUPCHAT01", "> i'm fine. just tired.");
    })) << ::testing::PrintToString(bubbles("GROUPCHAT01"));
    ASSERT_TRUE(until([&] { return keyboard().optionCount() == 0; }, 2)) << "the options go";

    // The conversation keys go round the panels in the actors' order.
    press(loop(), Key::RightBracket);
    EXPECT_EQ(open(), "GROUPCHAT_ROOM1");
    press(loop(), Key::PageUp, engine::CtrlHeld);
    EXPECT_EQ(open(), "GROUPCHAT01");
    press(loop(), Key::LeftBracket);
    EXPECT_EQ(open(), "VELKO");
}

// A save taken mid-conversation brings the same panels back, and the story goes on from it.
TEST_F(Messenger, ASaveTakenMidConversationRestoresThePanels) {
    playIntro();
    ASSERT_TRUE(until([&] { return open() == "GROUPCHAT01" && chat().awaitingChoice(); }));
    press(loop(), Key::RightBracket);  // look at another conversation, then come back
    press(loop(), Key::LeftBracket);
    auto save = std::make_shared<game::GameSave>();
    game::Game::Instance()->updateSaveFile(*save);
    ASSERT_TRUE(save->dialog);
    EXPECT_EQ(save->currentlyOpenChatPanelTag, "GROUPCHAT01");
    std::map<std::string, game::ChatPanelSavedInfo> saved;
    for (const auto& entry : *save->dialog) {
        saved[entry.Key] = entry.Value;
    }
    EXPECT_EQ(saved["VELKO"].ownerAndMessage->size(), 9u);
    EXPECT_EQ((*saved["VELKO"].ownerAndMessage)[4].Value, "IMAGE@boathouse.png");
    EXPECT_EQ((*saved["GROUPCHAT01"].ownerAndMessage)[0].Value, "IMAGE@#OldMsgSeparator");

    ASSERT_TRUE(loadAndSettle(save));
    EXPECT_EQ(open(), "GROUPCHAT01");
    for (const auto& [tag, info] : saved) {
        EXPECT_EQ(panel(tag).getInfoInSaveFormat(), info) << tag;
    }
    // The story resumes at the choice, on the restored chat.
    ASSERT_TRUE(until([&] { return chat().awaitingChoice() && chat().awaitingType(); }));
}

// A save with faults in it loads all that is valid and says what is not: a chat without a
// message list leaves the chats after it restored, a message from nobody the story knows is
// left out, and a message far longer than any story line is cut rather than laid out for
// ever. Each says so in the log.
TEST_F(Messenger, ASaveWithFaultsLoadsWhatIsValidAndSaysWhatIsNot) {
    ASSERT_TRUE(until([&] { return chat().isFullyLoaded(); }));
    auto save = std::make_shared<game::GameSave>();
    game::Game::Instance()->updateSaveFile(*save);
    const std::string huge(2 * 1024 * 1024, 'a');
    game::ChatPanelSavedInfo noList;
    noList.ownerAndMessage.reset();
    noList.unreadMsgCount = 1;
    game::ChatPanelSavedInfo tavik;
    tavik.ownerAndMessage = {{{"NOBODY", "who?"}, {"TAVIK", "kept"}, {"TAVIK", huge}}};
    game::ChatPanelSavedInfo group;
    group.ownerAndMessage = {{{"MIRRA", "still here"}}};
    save->dialog = {{{"VELKO", noList}, {"TAVIK", tavik}, {"GROUPCHAT01", group}}};
    save->currentlyOpenChatPanelTag = "GROUPCHAT01";
    testing_support::LogCapture log;
    ASSERT_TRUE(loadAndSettle(save));
    EXPECT_TRUE(log.contains(engine::LogKind::Error,
                             "The save's chat \"VELKO\" has no message list; it starts "
                             "without messages"));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning,
                             "holds a message from \"NOBODY\", whom this story does not have"));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning,
                             "holds a message of 2097152 bytes; its first 65536 bytes are shown"));
    EXPECT_EQ(bubbles("GROUPCHAT01"), (std::vector<std::string>{"< still here"}))
        << "the chats after the faulty one come back";
    const game::ChatPanelSavedInfo restored = panel("TAVIK").getInfoInSaveFormat();
    ASSERT_EQ(restored.ownerAndMessage->size(), 2u);
    EXPECT_EQ((*restored.ownerAndMessage)[0].Value, "kept");
    EXPECT_EQ((*restored.ownerAndMessage)[1].Value.size(), chat::ChatPanel::maxSavedMessageBytes);
    EXPECT_EQ(panel("VELKO").unreadMsgCount, 1) << "the rest of the faulty chat still loads";
}

// A save that stands at a command which had already sent its message (one another writer
// made) shows that message once after the load; a save of this game never stands there, so
// the same message sent again after its load is a real repeat and shows twice.
TEST_F(Messenger, OnlyASaveThatReplaysDropsTheRepeatedMessage) {
    const std::string hello = "Hello? Whoever has this phone: it isn't yours.";
    for (const bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "written by this game" : "written by another writer");
        ASSERT_TRUE(until([&] { return chat().isFullyLoaded(); }));
        auto save = std::make_shared<game::GameSave>();
        game::Game::Instance()->updateSaveFile(*save);
        // Line 7 of the main script sends the greeting; the save resumes there.
        save->cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 5, 4}}};
        game::ChatPanelSavedInfo velko;
        velko.ownerAndMessage = {{{"VELKO", hello}}};
        save->dialog = {{{"VELKO", velko}}};
        save->currentlyOpenChatPanelTag = "VELKO";
        save->resumesPastDelivered = ours;
        ASSERT_TRUE(loadAndSettle(save));
        // The load ends on the home screen; the player goes back to the messages.
        double pressed = -1;
        ASSERT_TRUE(until(
            [&] {
                if (!testing_support::inTheMessages() && loop().clock().time() - pressed > 0.5) {
                    pressed = loop().clock().time();
                    press(loop(), Key::Escape);
                }
                return testing_support::inTheMessages();
            },
            5));
        ASSERT_TRUE(
            until([&] { return panel("VELKO").getLastMsgTxt().starts_with("I found it"); }));
        const game::ChatPanelSavedInfo info = panel("VELKO").getInfoInSaveFormat();
        const auto greetings =
            std::count_if(info.ownerAndMessage->begin(), info.ownerAndMessage->end(),
                          [&](const game::KeyValuePair<std::string, std::string>& m) {
                              return m.Value == hello;
                          });
        EXPECT_EQ(greetings, ours ? 2 : 1);
    }
}

// The 61st message of a panel takes the oldest bubble; the save keeps the 60 newest.
TEST_F(Messenger, APanelRecyclesItsBubblesPastThePool) {
    ASSERT_TRUE(until([&] { return chat().isFullyLoaded(); }));
    game::Game& director = *game::Game::Instance();
    game::I_ChatApp& app = chat();
    I_CommandActor* tavik = director.getActor("TAVIK");
    for (int i = 0; i < 65; ++i) {
        director.startRoutine(app.addChatMessage(tavik, tavik, "message " + std::to_string(i)),
                              "test message");
    }
    testing_support::advance(loop(), 1.5);
    const chat::ChatPanel& p = panel("TAVIK");
    EXPECT_EQ(p.poolSize(), chat::ChatPanel::chatMessages_POOL_MAXSIZE);
    ASSERT_EQ(p.messages().size(), 60u);
    EXPECT_EQ(p.messages().front()->message(), "message 5");
    EXPECT_EQ(p.messages().back()->message(), "message 64");
    const auto* list = loop().findObject("ChatPanel_TAVIK")->findChild("ChatMessages");
    EXPECT_EQ(list->childCount(), 61u) << "60 bubbles and the template";
    const game::ChatPanelSavedInfo info = p.getInfoInSaveFormat();
    ASSERT_EQ(info.ownerAndMessage->size(), 60u);
    EXPECT_EQ(info.ownerAndMessage->front().Value, "message 5");
    EXPECT_EQ(info.unreadMsgCount, 65) << "all arrived while the panel was hidden";
}

// Holding Ctrl skips: the intro's waits for the player and its typing and reading delays go
// by, up to the first reply to choose (which waits even then); letting go stops skipping.
TEST_F(Messenger, HoldingSkipRunsTheStoryOnUntilLetGo) {
    loop().input().push(engine::InputEvent::keyDown(Key::Ctrl));
    const double started = loop().clock().time();
    ASSERT_TRUE(until([&] { return open() == "GROUPCHAT01" && chat().awaitingChoice(); }, 60));
    EXPECT_LT(loop().clock().time() - started, 12.0);
    EXPECT_TRUE(hasBubble("VELKO", "> Who is this?"));
    EXPECT_TRUE(
        hasBubble("VELKO", "< That's Ren's jetty. Ask the others. They'll be awake by now."));
    EXPECT_TRUE(game::Game::Instance()->settings()->isSkipping.load());
    loop().input().push(engine::InputEvent::keyUp(Key::Ctrl));
    press(loop(), Key::Enter);  // the choice goes on, and with it the story's next line
    ASSERT_TRUE(until(
        [&] {
            if (keyboard().optionCount() > 0 && chat().awaitingSend()) {
                press(loop(), Key::Enter);
            }
            return !game::Game::Instance()->settings()->isSkipping.load();
        },
        10));
}

// The whole demo with the keys alone: every await answered as a player would (the box, send,
// the first reply, the conversation the story waits for found with the conversation keys,
// the back button when it blinks and Esc again to leave the main menu it leads to), to the
// ending of the first reply.
TEST_F(Messenger, TheDemoPlaysToAnEndingWithTheKeysAlone) {
    // A normal run of the demo has no problem to report: the terminal stays quiet.
    const testing_support::LogCapture log;
    std::atomic<bool> credits{false};
    std::mutex linesMutex;
    std::vector<std::string> lines;
    game::Game::Instance()->scriptController()->reader().setLineObserver(
        [&](const script::CommandScriptReader::LineEvent& e) {
            std::lock_guard lock(linesMutex);
            lines.push_back(e.text);
            if (e.text.find("GAME:CREDITS") != std::string::npos) {
                credits.store(true);
            }
        });
    int conversationKeys = 0;
    ASSERT_TRUE(until(
        [&] {
            if (testing_support::playDemoStepWithKeys(loop()) ==
                testing_support::DemoKey::Conversation) {
                ++conversationKeys;
            }
            return credits.load();
        },
        900))
        << "stuck; open panel " << open() << " after "
        << (lines.empty() ? std::string("no line") : lines.back());
    EXPECT_GT(conversationKeys, 0);
    EXPECT_TRUE(until([&] { return hasBubble("GROUPCHAT01", "> I'm going out there."); }, 5));
    for (const engine::LogEntry& e : log.entries()) {
        EXPECT_TRUE(e.kind == engine::LogKind::Log)
            << engine::logKindName(e.kind) << ": " << e.text;
    }
}

// The demo played with the keys, its layout checked every few frames against a pass that lays
// everything out again: the incremental pass leaves no rectangle where a whole pass would
// move it.
struct Placement {
    std::string path;
    engine::Vec2 size;
    engine::Vec2 at;
    friend bool operator==(const Placement&, const Placement&) = default;
};
void placements(const engine::GameObject& o, std::vector<Placement>& out) {
    if (!o.activeInHierarchy()) {
        return;
    }
    if (const auto* r = o.getComponent<engine::RectTransform>()) {
        out.push_back({o.path(), r->sizeDelta, r->anchoredPosition});
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        placements(o.child(i), out);
    }
}
std::vector<Placement> placements(engine::FrameLoop& loop) {
    std::vector<Placement> out;
    for (engine::Scene* scene : {&loop.persistentScene(), &loop.activeScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            placements(scene->root(i), out);
        }
    }
    return out;
}

TEST_F(Messenger, TheDemoLaidOutIncrementallyMatchesAWholeLayout) {
    std::atomic<bool> credits{false};
    game::Game::Instance()->scriptController()->reader().setLineObserver(
        [&](const script::CommandScriptReader::LineEvent& e) {
            if (e.text.find("GAME:CREDITS") != std::string::npos) {
                credits.store(true);
            }
        });
    int step = 0;
    int checks = 0;
    int mismatches = 0;
    std::string first;
    ASSERT_TRUE(until(
        [&] {
            testing_support::playDemoStepWithKeys(loop());
            if (++step % 15 == 0) {
                ++checks;
                const std::vector<Placement> before = placements(loop());
                engine::runLayout(loop(), {host().font(), host().pixelsPerUnit()},
                                  engine::LayoutScope::Everything);
                const std::vector<Placement> after = placements(loop());
                for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
                    if (!(before[i] == after[i])) {
                        ++mismatches;
                        if (first.empty()) {
                            first = before[i].path;
                        }
                    }
                }
            }
            return credits.load();
        },
        900));
    EXPECT_GT(checks, 100);
    EXPECT_EQ(mismatches, 0) << "first at " << first;
}

// The same with the mouse alone: the box, send, the first reply and the send button tapped,
// the conversation the story waits for found in the contact bar by its blinking icon, the
// back button tapped when it blinks and the menu's Messages button to come back.
TEST_F(Messenger, TheDemoPlaysToAnEndingWithTheMouseAlone) {
    std::atomic<bool> credits{false};
    game::Game::Instance()->scriptController()->reader().setLineObserver(
        [&credits](const script::CommandScriptReader::LineEvent& e) {
            if (e.text.find("GAME:CREDITS") != std::string::npos) {
                credits.store(true);
            }
        });
    const auto tapAt = [&](engine::GameObject* o) {
        testing_support::tap(loop(),
                             o->getComponent<engine::RectTransform>()->worldRect().center());
    };
    const std::string bar = "Phone/ChatApp/BotBar_TypeMenuAndKeyboard/backgroundAlpha/";
    int iconTaps = 0;
    ASSERT_TRUE(until(
        [&] {
            if (testing_support::logicStormOpen()) {
                // The story's puzzles, solved with the mouse.
                testing_support::pickAnAnswer(loop(), true);
                return credits.load();
            }
            chat::Chat_RightBar& contacts = *chat().getRightBar();
            const bool waitsForAPanel = std::any_of(
                chat().panelOrder().begin(), chat().panelOrder().end(),
                [&](const std::string& tag) { return panel(tag).panelOpenTriggeredTypeAwait; });
            const bool elsewhere =
                (chat().awaitingType() && !chat().botBar()->typeBtnAwaitAnimation_isBlinking()) ||
                (chat().awaitingSend() && !chat().botBar()->sendBtnAwaitAnimation_isBlinking());
            const ui::UIBlinkGroup_target* back = chat().topBarBlink("msg_goBackBtn");
            const minigames::MiniGame4* installer = minigames::MiniGame4::Instance();
            if (installer != nullptr && (installer->isInstalling() || installer->isAnimating())) {
                testing_support::advance(loop(), 0.5);  // the app installs itself
            } else if (installer != nullptr && installer->panel()->activeSelf()) {
                // The app's puzzle: closed with its back button, left for later.
                testing_support::tap(
                    loop(), "Phone/MainMenu/Panels/MiniGame4/Game4Container/Header/CloseBtn");
            } else if (!menus::MainMenu::Instance()->IsHidden()) {
                testing_support::tap(loop(), "Phone/MainMenu/Home/Buttons/chatAppBtn");
                testing_support::advance(loop(), 0.5);
            } else if (waitsForAPanel || elsewhere) {
                if (!contacts.isOpen) {
                    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/contactsBtn");
                    testing_support::advance(loop(), 0.5);
                }
                for (const std::string& tag : chat().panelOrder()) {
                    chat::ChatUserSelectionIcon* icon =
                        contacts.icon(game::Game::Instance()->getActor(tag));
                    if (icon != nullptr && icon->gameObject().activeSelf() &&
                        icon->hasUnreadMessages()) {
                        tapAt(&icon->button()->gameObject());
                        ++iconTaps;
                        testing_support::advance(loop(), 0.5);
                        break;
                    }
                }
            } else if (back != nullptr && back->isBlinking()) {
                testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/goBackBtn");
            } else if (chat().awaitingType()) {
                testing_support::tap(loop(), bar + "msgSizeFitter/bgMain");
            } else if (chat().awaitingSend() &&
                       (chat().awaitingChoice() ? keyboard().optionCount() > 0
                                                : !keyboard().isOpen)) {
                testing_support::tap(loop(), bar + "msg_sendBtn");
            }
            return credits.load();
        },
        900))
        << "stuck; open panel " << open();
    EXPECT_GT(iconTaps, 0);
}

}  // namespace

namespace {

// The messenger walked with the arrows, as the story leaves it at each turn: every enabled
// control there is comes within their reach (the top bar's buttons, the contacts, the box,
// send, a reply's options), with the contact bar and the quick settings open too.
TEST_F(Messenger, TheArrowsReachEveryControlOfTheMessenger) {
    ASSERT_TRUE(until([&] { return chat().awaitingType(); }));
    frames(30);
    const auto expectAllReached = [&](const char* screen) {
        ASSERT_FALSE(engine::InputSystem::of(loop())->focusCandidates().empty()) << screen;
        std::fprintf(
            stderr, "%s:\n%s", screen,
            testing_support::names(engine::InputSystem::of(loop())->focusCandidates()).c_str());
        const std::vector<engine::GameObject*> missed = testing_support::outOfArrowReach(loop());
        EXPECT_TRUE(missed.empty()) << screen << ": out of the arrows' reach:\n"
                                    << testing_support::names(missed);
    };
    expectAllReached("the box waiting to be tapped");
    press(loop(), Key::C);
    testing_support::advance(loop(), 0.6);
    ASSERT_TRUE(chat().rightBarIsOpen());
    expectAllReached("the contact bar open");
    press(loop(), Key::C);
    testing_support::advance(loop(), 0.6);
    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/quickSettingsBtn");
    testing_support::advance(loop(), 0.6);
    expectAllReached("the quick settings open");
    testing_support::tap(loop(), "Phone/ChatApp/TopBar_menu/quickSettingsBtn");
    testing_support::advance(loop(), 0.6);
    // The first choice of the group: its options on the keyboard.
    ASSERT_TRUE(until(
        [&] {
            if (open() == "GROUPCHAT01" && chat().awaitingChoice() &&
                keyboard().optionCount() > 0) {
                return true;
            }
            testing_support::playDemoStepWithKeys(loop());
            return false;
        },
        120));
    frames(30);
    expectAllReached("a reply to choose");
}

}  // namespace
