// Reading comfort, played as a player plays: the high-contrast look turned on in the
// settings with the mouse or the keys, kept in the preferences, and every text of the
// messenger and the home screen's pages measured against what it stands on in both looks:
// at least 7:1 in high contrast; the normal look's figures are listed beside them. The
// screens a story brings over the messenger (Logic Storm's board, the installer and its
// puzzle, the credits, the epilogue, the picture viewer, the debug console) are walked the
// same way, each reached in a small story of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatMessage.h"
#include "chat/ChatPanel.h"
#include "chat/Chat_BotBar.h"
#include "chat/ImageViewer.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Preferences.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputSystem.h"
#include "fx/CreditsPanelScript.h"
#include "fx/PostCredits.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "menus/AreYouSureDialog.h"
#include "menus/ControlsPage.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/MainMenu.h"
#include "minigames/MiniGame4.h"
#include "platform/DebugConsole.h"
#include "platform/PCSpecificCompController.h"
#include "support/BootedGame.h"
#include "support/DrawnText.h"
#include "support/GameStart.h"
#include "support/InputDriver.h"
#include "support/LogicStormPlay.h"
#include "support/TextContrast.h"
#include "support/TouchTargets.h"
#include "ui/HighContrast.h"
#include "ui/TextSize.h"
#include "ui/UIBlink.h"

namespace {

using engine::Key;
using testing_support::advance;
using testing_support::press;
using testing_support::tap;

constexpr double strongText = 7.0;
const std::string menuPath = "Phone/MainMenu/";

class ReadingComfort : public testing_support::BootedGame {
protected:
    ReadingComfort() : BootedGame("e2e") {}

    // The player's look and text size in the preferences the next start reads.
    void setLook(bool highContrast, int textSize = ui::standardTextSize) {
        engine::PreferencesStore prefs(
            (std::filesystem::path(folder / "user") / "prefs.xml").string());
        prefs.setInt("highContrast", highContrast ? 1 : 0);
        prefs.setInt("fontPreferedSize", textSize);
        ASSERT_TRUE(prefs.flush());
    }

    void start(bool highContrast, int textSize = ui::standardTextSize) {
        testing_support::skipOpeningCinematic(folder / "user");
        setLook(highContrast, textSize);
        app::BootOptions o = options();
        o.enterStoryAtStart = true;
        boot(o);
        ASSERT_TRUE(until(testing_support::inTheMessages));
        // The cover of the first start is gone.
        ASSERT_TRUE(until([] {
            const auto* app = chat::ChatApp::Instance();
            return app != nullptr && app->awaitingType();
        }));
        advance(loop(), 3);
    }
    chat::ChatApp& chat() { return *chat::ChatApp::Instance(); }
    menus::GameSettingsMenu& settingsMenu() { return *menus::GameSettingsMenu::Instance(); }
    engine::Toggle& highContrastToggle() { return *settingsMenu().toggle("Toggle_highContrast"); }

    // The screen at 540 x 960 against tests/e2e/golden/<name>.png, the blinks at rest and the
    // first start's cover gone.
    void captureStill(const std::string& name) {
        auto* blinks = loop().findObject("ChatBlinks")->getComponent<ui::UIBlinkGroup>();
        blinks->killBlinkAnimation();
        if (engine::GameObject* desktop = loop().findObject("PCSpecificCompController")) {
            desktop->getComponent<platform::PCSpecificCompController>()->stopAllRoutines();
            engine::componentAt<engine::CanvasGroup>(*desktop, "Blackout")->alpha = 0;
        }
        capture(name);
        blinks->triggerBlinkAnimation();
    }

    // Each text shown now at the player's text size: larger than its screen's own size unless
    // its box holds no larger, and inside its box. Bubbles and the message box size
    // themselves around their texts (BubbleFit checks them) and are counted apart.
    void sizes(const std::string& screen) {
        testing_support::forEachDrawnText(
            loop(), [&](const engine::Text& t, const std::string& path) {
                const std::string key = screen + ": " + path + " \"" + t.text.substr(0, 30) +
                                        "\" at " + std::to_string(t.fontSize) + " (its screen's " +
                                        std::to_string(t.sceneFontSize) + ")";
                if (t.sceneFontSize == 0) {
                    ++sizedByOwner_;
                    return;
                }
                ++sized_;
                if (t.fontSize <= t.sceneFontSize && ui::textFits(t, t.fontSize + 1)) {
                    notGrown_.insert(key);
                }
                if (!ui::textFits(t, t.fontSize)) {
                    overflowing_.insert(key);
                }
            });
    }

    // Whether the text is the caption of a control locked for now (dimmed on purpose, as
    // the home screen's buttons with nothing to open yet are).
    bool underALockedControl(const std::string& path) {
        for (engine::GameObject* o = loop().findObject(path); o != nullptr; o = o->parent()) {
            if (const auto* b = o->getComponent<engine::Button>();
                b != nullptr && !b->interactable) {
                return true;
            }
        }
        return false;
    }

    // The weakest contrast of each text shown now, kept with the weakest seen before.
    void measure(const std::string& screen) {
        loop().runFrame();
        const auto& host = dynamic_cast<host::NullHost&>(this->host());
        for (const testing_support::TextContrast& c :
             testing_support::textContrasts(loop(), host.lastFrame(), host.pixelsPerUnit())) {
            const std::string key = screen + ": " + c.path;
            if (auto it = seen_.find(key); it == seen_.end() || c.ratio < it->second.ratio) {
                seen_[key] = c;
            }
            if (underALockedControl(c.path)) {
                locked_.insert(key);
            }
        }
        sizes(screen);
        controls_[screen] = engine::InputSystem::of(loop())->focusCandidates().size();
        for (const testing_support::TouchTarget& t : testing_support::smallTouchTargets(loop())) {
            small_[t.path] = screen + ": " + t.path + " " + std::to_string(t.area.width) + " x " +
                             std::to_string(t.area.height);
        }
        ++screens_;
    }

    // A screen that moves on by itself (a roll, a typed text, a board in play), measured four
    // times, `every` seconds apart.
    void measureAlong(const std::string& screen, double every) {
        for (int i = 0; i < 4; ++i) {
            advance(loop(), every);
            measure(screen);
        }
    }

    // The screens of the messenger and the home screen's pages, in the look that is on.
    void walk() {
        measure("messenger, a reply awaited");
        press(loop(), Key::Enter);  // the box: the phone types the reply
        ASSERT_TRUE(until([&] { return chat().awaitingSend(); }));
        advance(loop(), 0.5);
        measure("messenger, a reply typed");
        press(loop(), Key::Enter);  // sent
        ASSERT_TRUE(until([&] { return !chat().awaitingSend(); }));
        advance(loop(), 1.5);
        measure("messenger, the reply sent");
        press(loop(), Key::C);
        advance(loop(), 1);
        measure("messenger, contacts");
        press(loop(), Key::C);
        advance(loop(), 1);
        tap(loop(), "Phone/ChatApp/TopBar_menu/quickSettingsBtn");
        advance(loop(), 1);
        measure("messenger, quick settings");
        tap(loop(), "Phone/ChatApp/TopBar_menu/quickSettingsBtn");
        advance(loop(), 1);

        press(loop(), Key::F1);
        advance(loop(), 1);
        ASSERT_FALSE(menus::MainMenu::Instance()->IsHidden());
        measure("home screen");
        settingsMenu().show();
        advance(loop(), 1);
        measure("settings");
        menus::ControlsPage::Instance()->show();
        advance(loop(), 1);
        measure("controls");
        menus::ControlsPage::Instance()->hide();
        settingsMenu().hide();
        advance(loop(), 1);
        menus::LoadAndSaveMenu::Instance()->show();
        advance(loop(), 1);
        measure("saves");
        menus::LoadAndSaveMenu::Instance()->dialog()->show_deleteSave();
        advance(loop(), 1);
        measure("saves, a question");
        menus::AreYouSureDialog& question = *menus::LoadAndSaveMenu::Instance()->dialog();
        question.hide();
        advance(loop(), 1);
        ASSERT_FALSE(question.isShown());
        press(loop(), Key::Escape);
        advance(loop(), 1);
        tap(loop(), menuPath + "Home/Buttons/OSTBtn");
        advance(loop(), 1);
        ASSERT_TRUE(loop().findObject(menuPath + "Panels/OfficialSoundTrackPlayer")->activeSelf());
        measure("soundtrack");
    }

    // The screens a story brings up over the messenger, each reached in a small story of its
    // own by the commands that bring it, then by the player's keys.
    struct StoryScreen {
        const char* name;
        std::string intro;
        std::function<void(ReadingComfort&)> reach;  // up to the screen, measured on the way
        bool console = false;                        // the debug console unlocked, as --watch
        std::string picture = {};                    // a picture of the story's, from fixtures
    };
    static const std::vector<StoryScreen>& storyScreens() {
        static const std::vector<StoryScreen> screens = {
            {"Logic Storm board",
             "GAME:RUN_LOGIC_STORM(1);\nGAME:AWAIT_END_OF_LOGIC_STORM();\nGAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 ASSERT_TRUE(t.until([] {
                     const minigames::LogicStorm* s = minigames::LogicStorm::Instance();
                     return testing_support::logicStormOpen() && s->slidingDTime >= 1 &&
                            !s->livePieces().empty() && !s->isAddingPieces;
                 }));
                 t.measureAlong("Logic Storm board", 1.5);
             }},
            {"installer",
             "GAME:INSTALL_NPCOMPLETE_MINIGAME();\nGAME:AWAIT_BACKTOMAINMENUCLICK();\n"
             "GAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 ASSERT_TRUE(t.until([] {
                     const chat::ChatApp* app = chat::ChatApp::Instance();
                     const ui::UIBlinkGroup_target* back =
                         app != nullptr ? app->topBarBlink("msg_goBackBtn") : nullptr;
                     return back != nullptr && back->isBlinking();
                 }));
                 press(t.loop(), Key::Escape);
                 const minigames::MiniGame4& game = *minigames::MiniGame4::Instance();
                 ASSERT_TRUE(game.isInstalling());
                 advance(t.loop(), 2);
                 t.measure("installer, installing");
                 ASSERT_TRUE(
                     t.until([&] { return !game.isInstalling() && !game.isAnimating(); }, 20));
                 advance(t.loop(), 0.5);
                 t.measure("installer, the puzzle");
             }},
            {"credits", "GAME:CREDITS(1);\nGAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 ASSERT_TRUE(t.until([] {
                     const fx::CreditsPanelScript* c = fx::CreditsPanelScript::Instance();
                     return c != nullptr && c->isRolling();
                 }));
                 t.measureAlong("credits", 4);
             }},
            {"epilogue", "GAME:RUN_POSTCREDITS(\"DEMO_END\");\nGAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 ASSERT_TRUE(t.until([] {
                     const fx::PostCredits* p = fx::PostCredits::Instance();
                     return p != nullptr && p->isPlaying();
                 }));
                 t.measureAlong("epilogue", 3);
             }},
            {"picture viewer", "VELKO:IMAGE(\"the lake\", \"lake.png\");\nGAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 engine::Button* shown = nullptr;
                 ASSERT_TRUE(t.until([&] {
                     const chat::ChatApp* app = chat::ChatApp::Instance();
                     const chat::ChatPanel* panel =
                         app != nullptr && app->isFullyLoaded() ? app->panelOf("VELKO") : nullptr;
                     if (panel == nullptr) {
                         return false;
                     }
                     for (const auto& h : panel->messages()) {
                         if (const chat::ChatMessage* m = h.get();
                             m != nullptr && m->picture() != nullptr && m->isVisible()) {
                             shown = m->pictureButton();
                         }
                     }
                     return shown != nullptr;
                 }));
                 advance(t.loop(), 2);
                 tap(t.loop(), shown->gameObject().path());
                 advance(t.loop(), 1);
                 ASSERT_FALSE(chat::ImageViewer::Instance()->isHidden()) << "a tap opens it";
                 t.measure("picture viewer");
             },
             false, "lake.png"},
            {"debug console", "VELKO:SAYS(\"Hello.\", 0);\nGAME:SLEEP(100000);\n",
             [](ReadingComfort& t) {
                 ASSERT_TRUE(t.until([] {
                     const chat::ChatApp* app = chat::ChatApp::Instance();
                     return app != nullptr && app->isFullyLoaded();
                 }));
                 advance(t.loop(), 2);
                 press(t.loop(), Key::F12);
                 advance(t.loop(), 1);
                 ASSERT_TRUE(platform::DebugConsole::Instance()->isOpen());
                 t.measure("debug console");
             },
             true},
        };
        return screens;
    }

    // Each of those screens in the look given.
    void walkStoryScreens(bool highContrast) {
        for (const StoryScreen& screen : storyScreens()) {
            SCOPED_TRACE(screen.name);
            setLook(highContrast);
            app::BootOptions o = storyOptions(screen.intro);
            o.debugConsoleUnlocked = screen.console;
            if (!screen.picture.empty()) {
                const std::filesystem::path pictures =
                    std::filesystem::path(o.paths.assetFolder) / "CommandScriptsImages";
                std::filesystem::create_directories(pictures);
                std::filesystem::copy_file(std::string(KELVANE_TESTS_DIR) +
                                               "/fixtures/stories/repeats/CommandScriptsImages/" +
                                               screen.picture,
                                           pictures / screen.picture);
            }
            boot(o);
            screen.reach(*this);
            EXPECT_EQ(ui::highContrastApplied(), highContrast) << "the preference is read";
            run.reset();
        }
    }

    // Every text measured, weakest first, as a table for the log.
    std::vector<testing_support::TextContrast> report(const char* look) {
        std::vector<testing_support::TextContrast> all;
        for (const auto& [key, c] : seen_) {
            testing_support::TextContrast k = c;
            k.path = key;
            all.push_back(k);
        }
        std::sort(all.begin(), all.end(),
                  [](const auto& a, const auto& b) { return a.ratio < b.ratio; });
        std::cout << "Contrast of every text, " << look << " (" << screens_ << " screens, "
                  << all.size() << " texts), weakest first:\n";
        for (const auto& c : all) {
            char line[64];
            std::snprintf(line, sizeof line, "%6.2f:1  #%02X%02X%02X on #%02X%02X%02X  ", c.ratio,
                          c.color.r, c.color.g, c.color.b, c.under.r, c.under.g, c.under.b);
            std::cout << line << c.path << " \"" << c.text << "\"\n";
        }
        std::map<std::string, double> weakest;  // by screen
        for (const auto& c : all) {
            weakest.try_emplace(c.path.substr(0, c.path.find(": ")), c.ratio);
        }
        std::cout << "Weakest contrast by screen, " << look << ":\n";
        for (const auto& [screen, ratio] : weakest) {
            char line[32];
            std::snprintf(line, sizeof line, "%6.2f:1  ", ratio);
            std::cout << line << screen << "\n";
        }
        return all;
    }

    std::map<std::string, testing_support::TextContrast> seen_;
    std::map<std::string, std::string> small_;     // controls under the touch target, by path
    std::map<std::string, std::size_t> controls_;  // the controls a finger may press, by screen
    std::set<std::string> locked_;                 // texts of locked controls
    std::set<std::string> notGrown_;               // texts that did not grow, though they could
    std::set<std::string> overflowing_;            // texts running out of their boxes
    int sized_ = 0;
    int sizedByOwner_ = 0;
    int screens_ = 0;
};

TEST_F(ReadingComfort, EveryTextStandsAtLeastSevenToOneInHighContrast) {
    start(true);
    ASSERT_TRUE(ui::highContrastApplied()) << "the preference is read at start";
    captureStill("high-contrast-messenger");
    walk();
    const auto all = report("high contrast");
    ASSERT_GT(all.size(), 40u) << "the walk saw the screens' texts";
    for (const auto& c : all) {
        EXPECT_GE(c.ratio, strongText) << c.path << " \"" << c.text << "\"";
    }
}

// Listed, not held to 7:1: the normal look keeps the palette's own figures.
TEST_F(ReadingComfort, TheNormalLookIsListedBesideIt) {
    start(false);
    ASSERT_FALSE(ui::highContrastApplied());
    walk();
    const auto all = report("normal");
    ASSERT_GT(all.size(), 40u);
    // The palette's own figures hold: every text readable at 4.5:1 at least (the player's
    // bubbles 5.7:1, secondary text 6.1:1 and up), but for a locked control's caption.
    for (const auto& c : all) {
        if (locked_.count(c.path) == 0) {
            EXPECT_GE(c.ratio, 4.5) << c.path << " \"" << c.text << "\"";
        }
    }
    EXPECT_FALSE(locked_.empty()) << "the walk met a locked control (Back to the last choice)";
}

// Every control a finger can press on those screens takes a tap in an area at least the
// phone's touch target (120 units) high and wide, whatever it draws.
TEST_F(ReadingComfort, EveryControlIsAFullTouchTarget) {
    start(false);
    walk();
    ASSERT_GE(screens_, 11);
    for (const auto& [path, what] : small_) {
        ADD_FAILURE() << "under " << testing_support::touchTargetUnits << " units: " << what;
    }
}

// The screens a story brings over the messenger: Logic Storm's board, the installer and its
// puzzle, the credits, the epilogue and the debug console, in both looks, and their controls.
TEST_F(ReadingComfort, TheStoryScreensStandAtLeastSevenToOneInHighContrast) {
    walkStoryScreens(true);
    const auto all = report("high contrast");
    ASSERT_GE(screens_, 13) << "every screen of the table was reached";
    for (const auto& c : all) {
        EXPECT_GE(c.ratio, strongText) << c.path << " \"" << c.text << "\"";
    }
}

TEST_F(ReadingComfort, TheStoryScreensInTheNormalLookHoldTheirFigures) {
    walkStoryScreens(false);
    const auto all = report("normal");
    ASSERT_GE(screens_, 13);
    for (const auto& c : all) {
        if (locked_.count(c.path) == 0) {
            EXPECT_GE(c.ratio, 4.5) << c.path << " \"" << c.text << "\"";
        }
    }
}

TEST_F(ReadingComfort, EveryControlOfTheStoryScreensIsAFullTouchTarget) {
    walkStoryScreens(false);
    ASSERT_GE(screens_, 13);
    for (const auto& [screen, count] : controls_) {
        std::cout << count << " controls: " << screen << "\n";
    }
    // The walk met the controls: the board's pieces and its Deal again, the puzzle's sixteen
    // squares, the epilogue's Next, the console's buttons, the viewer's.
    EXPECT_GE(controls_["Logic Storm board"], 5u);
    EXPECT_GE(controls_["installer, the puzzle"], 16u);
    EXPECT_GE(controls_["epilogue"], 1u);
    EXPECT_GE(controls_["debug console"], 3u);
    EXPECT_GE(controls_["picture viewer"], 1u);
    for (const auto& [path, what] : small_) {
        ADD_FAILURE() << "under " << testing_support::touchTargetUnits << " units: " << what;
    }
}

// The largest text size: every text of the messenger and the home screen's pages grows
// (as far as its box holds it) and none runs out of its box. The standard size changes
// nothing.
TEST_F(ReadingComfort, EveryTextGrowsWithTheTextSizeAndStaysInItsBox) {
    for (const int size : {170, 140, ui::standardTextSize}) {
        seen_.clear();
        notGrown_.clear();
        overflowing_.clear();
        sized_ = sizedByOwner_ = 0;
        start(false, size);
        walk();
        EXPECT_GT(sized_, 200) << size;
        EXPECT_GT(sizedByOwner_, 3) << size;
        if (size > ui::standardTextSize) {
            for (const std::string& t : notGrown_) {
                ADD_FAILURE() << "at " << size << " did not grow: " << t;
            }
        }
        for (const std::string& t : overflowing_) {
            ADD_FAILURE() << "at " << size << " runs out of its box: " << t;
        }
        run.reset();
    }
}

// The mouse: a tap on the switch changes the look at once; closing the panel keeps it in
// the preferences, so the next start draws it from its first frame.
TEST_F(ReadingComfort, TheMouseTurnsItOnAndTheNextStartKeepsIt) {
    start(false);
    press(loop(), Key::F1);
    advance(loop(), 1);
    tap(loop(), menuPath + "Home/Buttons/settingsBtn");
    advance(loop(), 1);
    ASSERT_TRUE(settingsMenu().isOpen);
    EXPECT_FALSE(highContrastToggle().isOn());
    tap(loop(), highContrastToggle().gameObject().path());
    EXPECT_TRUE(highContrastToggle().isOn());
    EXPECT_TRUE(ui::highContrastApplied()) << "at once, before the panel closes";
    press(loop(), Key::Escape);
    advance(loop(), 1);
    EXPECT_FALSE(settingsMenu().isOpen);
    run.reset();
    ui::applyHighContrast(false);
    engine::PreferencesStore prefs((std::filesystem::path(folder / "user") / "prefs.xml").string());
    EXPECT_EQ(prefs.getInt("highContrast", 0), 1);
    app::BootOptions o = options();
    o.enterStoryAtStart = true;
    boot(o);
    ASSERT_TRUE(until(testing_support::inTheMessages));
    EXPECT_TRUE(ui::highContrastApplied());
}

// The keys (and a controller's d-pad and A, which are the same actions): Down through the
// settings to the switch, Submit on it, and again to turn it off.
TEST_F(ReadingComfort, TheKeysReachTheSwitch) {
    start(false);
    press(loop(), Key::F1);
    advance(loop(), 1);
    settingsMenu().show();
    advance(loop(), 1);
    engine::InputSystem& input = *engine::InputSystem::of(loop());
    engine::GameObject* target = &highContrastToggle().gameObject();
    // It shares its row with the fullscreen switch: Down reaches the row, Left the switch.
    for (int i = 0; i < 40 && input.focused() != target &&
                    !input.focused()->name().starts_with("Toggle_fullscreen");
         ++i) {
        press(loop(), Key::Down);
    }
    if (input.focused() != target) {
        press(loop(), Key::Left);
    }
    ASSERT_EQ(input.focused(), target) << "Down and Left reach the switch";
    press(loop(), Key::Enter);
    EXPECT_TRUE(highContrastToggle().isOn());
    EXPECT_TRUE(ui::highContrastApplied());
    press(loop(), Key::Enter);
    EXPECT_FALSE(ui::highContrastApplied());
}

}  // namespace
