// A save taken at any moment resumes exactly: the real game scene on the null host, in
// virtual time, a player who uses the keys alone, saves made through the save menu at frames
// drawn with a fixed seed, each loaded through the menu in a fresh boot and played on, and
// what the story holds then (every panel's saved content and the flags) compared with a run
// that was never interrupted.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "chat/ChatApp.h"
#include "chat/ChatPanel.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/ui/InputSystem.h"
#include "fx/IntroFlashingSubtitles.h"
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
    int saves;   // a run's saves, each on a page of its own (ten at most)
    int rounds;  // the runs that save, each with its own draw of frames
    // A long story is compared at the first place after the load where it waits for the
    // player, against the run never interrupted at that same place; a short one at its end.
    bool atTheNextWait;
};

// Where the story waits for the player (an await or a choice offered, the runner held
// after it): its file and line; none elsewhere.
std::optional<std::string> waitingAt() {
    game::Game* g = game::Game::Instance();
    if (g == nullptr || !g->scriptController()) {
        return std::nullopt;
    }
    script::CommandScriptController& ctrl = *g->scriptController();
    if (!ctrl.masterLock().inAwaitPaused() || ctrl.reader().lineInProgress() != 0) {
        return std::nullopt;
    }
    const script::cmdScriptPosition& at = ctrl.reader().currentPosition();
    return at.cmdScriptPath + ":" + std::to_string(at.presentLine);
}

// A player who saves and loads through the home screen with the keys alone, on the story of
// the case `P` (its folder, and `ended`: whether it has come to its end).
template <class P>
class PlaysThroughTheMenu : public ::testing::TestWithParam<P> {
protected:
    // `play`: started as `kelvane --play` is, straight into the first chapter.
    void boot(const std::filesystem::path& user, bool enterStory, bool play = false) {
        run.reset();
        app::BootOptions options;
        options.paths = {this->GetParam().folder, resources, user, user, user};
        options.enterStoryAtStart = enterStory;
        options.firstChapterWithoutCinematic = play;
        auto booted = app::boot(options);
        ASSERT_TRUE(booted) << booted.error();
        run = std::move(booted).value_or(nullptr);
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
            if (this->GetParam().ended()) {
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
    // In the saves: turns to page `page` (from 0) with the page key.
    void toPage(int page) {
        const std::string counter = fmt::format("{:02d}/10", page + 1);
        for (int i = 0;
             i < 12 && menus::LoadAndSaveMenu::Instance()->pageCounter()->text != counter; ++i) {
            press(loop(), Key::RightBracket);
        }
        ASSERT_EQ(menus::LoadAndSaveMenu::Instance()->pageCounter()->text, counter);
    }
    // Home screen, the saves, the first slot of page `slot` (from 0): a save, then back.
    void saveThroughTheMenu(int slot) {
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
                if (menus::MainMenu::Instance()->IsHidden()) {
                    if (!chat().goBackBtnInteractable() || testing_support::logicStormOpen()) {
                        // A choice or a puzzle keeps the home screen away: the player
                        // answers it first.
                        playerFrame();
                    } else if (now - lastPress > 0.5) {
                        lastPress = now;
                        press(loop(), Key::F1);
                    }
                }
                return menuUp() || this->GetParam().ended();
            },
            180))
            << "the home screen; back " << chat().goBackBtnInteractable() << " storm "
            << testing_support::logicStormOpen() << " hidden "
            << menus::MainMenu::Instance()->IsHidden() << " at "
            << game::Game::Instance()->scriptController()->reader().currentPosition().presentLine
            << " " << game::Game::Instance()->scriptController()->reader().lineInProgress();
        if (!menuUp()) {
            return;  // the story came to its end first: no save to take
        }
        toTheSavesButton();
        ASSERT_EQ(focusedName(), "saveLoadBtn");
        press(loop(), Key::Enter);
        // Each save has a page of its own: its first slot, empty yet.
        toPage(slot);
        ASSERT_EQ(focusedName(), "slot01");
        press(loop(), Key::Enter);  // an empty slot saves at once
        ASSERT_TRUE(save::SaveWriter::instance().waitUntilIdle(5));
        loop().runFrame();
        // The saves close; the player goes on.
        double escaped = -1;
        ASSERT_TRUE(until(
            [&] {
                if (loop().clock().time() - escaped > 0.5) {
                    escaped = loop().clock().time();
                    press(loop(), Key::Escape);
                }
                return !menus::LoadAndSaveMenu::Instance()->isOpen;
            },
            5))
            << focusedName();
    }
    // From the home screen of a fresh boot: the one save, in slot `slot`, loaded.
    void loadThroughTheMenu(int slot) {
        ASSERT_TRUE(until(menuUp, 30)) << "the home screen";
        toTheSavesButton();
        ASSERT_EQ(focusedName(), "saveLoadBtn");
        press(loop(), Key::Enter);
        toPage(slot);
        ASSERT_EQ(focusedName(), "LoadAndSaveBubbleIcon") << "the one save, on page " << slot;
        press(loop(), Key::Enter);
        ASSERT_TRUE(menus::LoadAndSaveMenu::Instance()->dialog()->isShown());
        const std::uint64_t before = loop().sceneLoadCount();
        press(loop(), Key::Enter);
        ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > before && menuUp(); }, 30));
    }

    testing_support::TempFolder folder;
    std::unique_ptr<app::Booted> run;
};

class Resume : public PlaysThroughTheMenu<Story> {};

TEST_P(Resume, ASaveTakenAtAnyFrameResumesAsIfNeverLeft) {
    const Story& story = GetParam();
    // The run never interrupted: what the story holds where it first waits at each place,
    // and at its end.
    std::map<std::string, Outcome> atWaits;
    Outcome expected;
    int frames = 0;
    {
        const std::filesystem::path user = folder / "straight";
        testing_support::skipOpeningCinematic(user);
        boot(user, true);
        ASSERT_TRUE(until(testing_support::inTheMessages, 30));
        std::optional<std::string> was;
        for (; !story.ended() && frames < 60 * 900; ++frames) {
            const std::optional<std::string> now = waitingAt();
            if (now && now != was && !atWaits.contains(*now)) {
                atWaits[*now] = outcomeNow();
            }
            was = now;
            playerFrame();
        }
        ASSERT_TRUE(playToTheEnd());
        expected = outcomeNow();
    }

    for (int round = 0; round < story.rounds; ++round) {
        // One run that saves through the menu at frames drawn with a fixed seed, each save on its
        // own page, and plays on after each: the visits change nothing of the story. Each visit
        // lets the story on a little, so the frames are drawn from its first two thirds.
        std::mt19937 seed(33 + round);
        std::uniform_int_distribution<int> draw(1, frames * 2 / 3);
        std::vector<int> saveFrames;
        for (int i = 0; i < story.saves; ++i) {
            saveFrames.push_back(draw(seed));
        }
        std::sort(saveFrames.begin(), saveFrames.end());
        const std::filesystem::path saver = folder / ("saver" + std::to_string(round));
        {
            testing_support::skipOpeningCinematic(saver);
            boot(saver, true);
            ASSERT_TRUE(until(testing_support::inTheMessages, 30));
            int frame = 0;
            for (std::size_t i = 0; i < saveFrames.size(); ++i) {
                for (; frame < saveFrames[i] && !story.ended(); ++frame) {
                    playerFrame();
                }
                if (story.ended()) {
                    saveFrames.resize(i);  // past the place the runs are compared at
                    break;
                }
                SCOPED_TRACE("saving at frame " + std::to_string(frame));
                saveThroughTheMenu(static_cast<int>(i));
                if (HasFatalFailure()) {
                    return;
                }
                if (story.ended()) {
                    saveFrames.resize(i + (menuUp() ? 1 : 0));
                    break;
                }
            }
            ASSERT_TRUE(playToTheEnd());
            EXPECT_EQ(outcomeNow(), expected) << "saving changed the story:\n"
                                              << describe(outcomeNow()) << "\nnever left:\n"
                                              << describe(expected);
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(saver / "Saves")) {
            // The story's own autosaves stand beside the player's saves.
            const engine::Result<std::string> text = engine::readWholeFile(entry.path().string());
            if (text && text->find("<autosave>false</autosave>") != std::string::npos) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        ASSERT_EQ(files.size(), saveFrames.size());

        // Each save loaded through the menu in a fresh boot, alone in its slot.
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("the save made at frame " + std::to_string(saveFrames[i]) + " of " +
                         std::to_string(frames));
            const std::filesystem::path user =
                folder / ("load" + std::to_string(round) + "-" + std::to_string(i));
            testing_support::skipOpeningCinematic(user);
            std::filesystem::create_directories(user / "Saves");
            std::filesystem::copy_file(files[i], user / "Saves" / files[i].filename());
            boot(user, false);
            loadThroughTheMenu(static_cast<int>(i));
            if (HasFatalFailure()) {
                return;
            }
            std::optional<std::string> where;
            Outcome resumed;
            bool compared = false;
            for (int frame = 0; frame < 60 * 900 && !compared; ++frame) {
                if (story.ended()) {
                    testing_support::advance(loop(), 2);
                    break;
                }
                if (story.atTheNextWait) {
                    if ((where = waitingAt()) && atWaits.contains(*where)) {
                        resumed = outcomeNow();
                        compared = true;
                        break;
                    }
                }
                playerFrame();
            }
            if (compared) {
                EXPECT_EQ(resumed, atWaits[*where]) << "waiting at " << *where << ", resumed:\n"
                                                    << describe(resumed) << "\nnever left:\n"
                                                    << describe(atWaits[*where]);
                continue;
            }
            ASSERT_TRUE(story.ended()) << "stuck after the load";
            resumed = outcomeNow();
            EXPECT_EQ(resumed, expected) << "resumed:\n"
                                         << describe(resumed) << "\nnever left:\n"
                                         << describe(expected);
        }
    }
}

void PrintTo(const Story& story, std::ostream* out) {
    *out << story.name;
}

bool lastMessageIs(const std::string& tag, const std::string& text) {
    const chat::ChatApp* app = chat::ChatApp::Instance();
    const chat::ChatPanel* panel = app != nullptr ? app->panelOf(tag) : nullptr;
    return panel != nullptr && panel->getLastMsgTxt() == text;
}

bool flagIs(const char* name, int value) {
    const game::Game* g = game::Game::Instance();
    return g != nullptr && g->getFlag(name) == std::optional<std::uint8_t>(value);
}

INSTANTIATE_TEST_SUITE_P(
    Stories, Resume,
    ::testing::Values(Story{"Repeats", std::string(KELVANE_TESTS_DIR) + "/fixtures/stories/repeats",
                            [] { return flagIs("theEnd", 1); }, 10, 1, false},
                      Story{"Demo", resources + "/../data",
                            [] { return lastMessageIs("GROUPCHAT01", "I'm going out there."); }, 8,
                            1, true}),
    [](const auto& param) { return std::string(param.param.name); });

// How the game was begun before the save at its opening.
struct Start {
    const char* name;
    std::string folder;
    std::function<bool()> ended;
    bool cinematicSeen;  // the player's preferences say the opening cinematic was seen
    bool play;           // begun as `kelvane --play`: the first chapter, no cinematic
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

class ResumeAtTheOpening : public PlaysThroughTheMenu<Start> {
protected:
    static bool introRunning() {
        const fx::IntroFlashingSubtitles* intro = fx::IntroFlashingSubtitles::Instance();
        return intro != nullptr && intro->isRunning;
    }
    static std::map<std::string, game::ChatPanelSavedInfo> panelsNow() {
        return outcomeNow().panels;
    }
    // From the home screen, the Messages button pressed as a player does.
    void openMessages() {
        ASSERT_TRUE(until(menuUp, 30)) << "the home screen";
        for (int i = 0; i < 10 && focusedName() != "chatAppBtn"; ++i) {
            press(loop(), Key::Tab);
        }
        ASSERT_EQ(focusedName(), "chatAppBtn");
        press(loop(), Key::Enter);
    }
    // In the messages a while: true when the opening cinematic played in that time.
    bool cinematicPlaysWithin(double seconds) { return until(introRunning, seconds); }
};

// A save taken as soon as the messages show, however the game was begun, loads (in the same
// run and in a fresh boot) to what the player saw: opening Messages then plays no cinematic,
// and the conversations are the ones saved.
TEST_P(ResumeAtTheOpening, LoadsToTheMessagesSavedWithoutTheCinematic) {
    const Start& start = GetParam();
    const std::filesystem::path user = folder / "player";
    if (start.cinematicSeen) {
        testing_support::skipOpeningCinematic(user);
    }
    boot(user, start.cinematicSeen || start.play, start.play);
    if (!start.cinematicSeen && !start.play) {
        // The very first start: the player opens Messages and the cinematic plays once; at
        // its end the game begins again on the home screen, and the player opens Messages.
        const std::uint64_t loads = loop().sceneLoadCount();
        openMessages();
        ASSERT_TRUE(cinematicPlaysWithin(10)) << "the first start's cinematic";
        ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads && menuUp(); }, 300))
            << "the cinematic's end";
        openMessages();
        ASSERT_FALSE(cinematicPlaysWithin(5)) << "the cinematic played twice";
    }
    ASSERT_TRUE(until(testing_support::inTheMessages, 60));
    saveThroughTheMenu(0);
    ASSERT_FALSE(HasFatalFailure());
    const std::map<std::string, game::ChatPanelSavedInfo> saw = panelsNow();

    // In the same run, in a fresh boot, and as a save written before the record said
    // whether the opening was past (its story position tells then).
    for (const std::string pass : {"the same run", "a fresh boot", "an older save"}) {
        SCOPED_TRACE("loaded in " + pass);
        if (pass == "an older save") {
            std::vector<std::filesystem::path> saves;
            for (const auto& entry : std::filesystem::directory_iterator(user / "Saves")) {
                saves.push_back(entry.path());
            }
            ASSERT_EQ(saves.size(), 1u);
            const engine::Result<std::string> text = engine::readWholeFile(saves[0].string());
            ASSERT_TRUE(text);
            const std::string mark = "<openingCinematicPast>true</openingCinematicPast>";
            std::string older = *text;
            const std::size_t at = older.find(mark);
            ASSERT_NE(at, std::string::npos) << "the save says the opening is past";
            older.erase(at, mark.size());
            std::ofstream(saves[0], std::ios::binary | std::ios::trunc) << older;
        }
        if (pass != "the same run") {
            boot(user, false);
        }
        loadThroughTheMenu(0);
        ASSERT_FALSE(HasFatalFailure());
        openMessages();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(until(testing_support::inTheMessages, 10));
        EXPECT_EQ(panelsNow(), saw) << "the messages after the load";
        EXPECT_FALSE(cinematicPlaysWithin(5)) << "the opening cinematic played again";
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, ResumeAtTheOpening,
                         ::testing::Values(Start{"Play", resources + "/../data",
                                                 [] { return false; }, false, true},
                                           Start{"FirstStart", resources + "/../data",
                                                 [] { return false; }, false, false},
                                           Start{"ReturningPlayer", resources + "/../data",
                                                 [] { return false; }, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
