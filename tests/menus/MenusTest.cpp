// The screens around the story on the real game, headless in virtual time: the splash cards,
// the main menu, the saves with their dialog, the settings and the soundtrack player, driven
// by keys and taps as a player drives them, with a few captures against golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "app/Boot.h"
#include "audio/OfficialSoundTrackPlayer.h"
#include "audio/SoundManager.h"
#include "chat/ChatApp.h"
#include "chat/ChatMessage.h"
#include "chat/ChatPanel.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "fx/IntroFlashingSubtitles.h"
#include "game/Game.h"
#include "host/null/NullHost.h"
#include "menus/AreYouSureDialog.h"
#include "menus/GameSettingsMenu.h"
#include "menus/LoadAndSaveMenu.h"
#include "menus/LoadingScreen.h"
#include "menus/MainMenu.h"
#include "menus/MainSplashScreen.h"
#include "menus/SaveNotice.h"
#include "save/SaveWriter.h"
#include "support/ArrowReach.h"
#include "support/BootedGame.h"
#include "support/DrawnText.h"
#include "support/FileSizeLimit.h"
#include "support/FrameSteps.h"
#include "support/GameStart.h"
#include "support/GoldenCapture.h"
#include "support/InputDriver.h"
#include "support/TempFolder.h"
#include "support/VideoWait.h"
#include "ui/FakeClock.h"
#include "ui/UIMotion.h"

namespace {

using engine::Key;
using testing_support::advance;
using testing_support::press;
using testing_support::tap;

const std::string resources = KELVANE_RESOURCES_DIR;
const std::string menuPath = "Phone/MainMenu/";
const std::string savesPath = menuPath + "Panels/LoadAndSaveMenu/";

class Menus : public testing_support::BootedGame {
protected:
    Menus() : BootedGame("menus") {}
    // The game as `./run` starts it, on `story` (the demo by default), from the splash
    // cards or straight on the game scene.
    void boot(bool splash = true, const std::string& story = {}) {
        BootedGame::boot(options(story), splash ? app::splashScene : app::gameScene);
    }
    menus::MainMenu& menu() { return *menus::MainMenu::Instance(); }
    menus::LoadAndSaveMenu& saves() { return *menus::LoadAndSaveMenu::Instance(); }
    menus::AreYouSureDialog& dialog() { return *saves().dialog(); }
    // The home screen is up, still and reachable.
    bool menuUp() {
        const menus::MainMenu* m = menus::MainMenu::Instance();
        const menus::LoadingScreen* overlay = menus::LoadingScreen::Instance();
        return m != nullptr && !m->IsHidden() && m->position().y == 0 &&
               (overlay == nullptr || !overlay->overlayShown());
    }
    // Three cards dismissed by Enter, each once the last has faded out; then the game loads.
    void passSplashByKeys() {
        for (int card = 0; card < 3; ++card) {
            auto* splash = loop().findObject("Splash")->getComponent<menus::MainSplashScreen>();
            ASSERT_TRUE(until([&] { return !splash->skipTrigger; }, 10));
            press(loop(), Key::Enter);
        }
        ASSERT_TRUE(until([&] { return menuUp(); }));
        loop().runFrame();
    }
    // The saves on disk, once the writer has written what it was given.
    std::size_t saveFiles() {
        EXPECT_TRUE(save::SaveWriter::instance().waitUntilIdle(5));
        loop().runFrame();  // what the writer reported back
        return engine::listFiles(folder / "user/Saves", "*.save").size();
    }
};

// A first start with the keyboard alone: the cards, the home screen (no saves or music yet),
// the opening cinematic and chapter one; the story's clock on the menu; a save into slot 5
// of page 2; the game closed and started again; that save loaded, the conversation back.
TEST_F(Menus, AFirstStartSavesAndLoadsWithTheKeysAlone) {
    boot();
    passSplashByKeys();
    EXPECT_TRUE(menu().demoTitle()->activeSelf()) << "the demo's DEMO file";
    EXPECT_FALSE(menu().button("saveLoadBtn")->isInteractable()) << "the first start";
    EXPECT_FALSE(menu().button("OSTBtn")->isInteractable());
    EXPECT_EQ(focusedName(), "chatAppBtn");
    press(loop(), Key::Enter);  // Messages: the cinematic, then a new game
    ASSERT_TRUE(until(
        [] {
            const fx::IntroFlashingSubtitles* intro = fx::IntroFlashingSubtitles::Instance();
            return intro != nullptr && intro->isRunning;
        },
        5));
    const std::uint64_t loads = loop().sceneLoadCount();
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads && menuUp(); }, 90));
    EXPECT_TRUE(menu().button("saveLoadBtn")->isInteractable());
    press(loop(), Key::Escape);  // back to the messages
    chat::ChatApp& chat = *chat::ChatApp::Instance();
    ASSERT_TRUE(until([&] { return chat.awaitingType(); }));
    const std::size_t bubbles = chat.panelOf("VELKO")->messages().size();
    EXPECT_EQ(bubbles, 2u);

    press(loop(), Key::F1);  // the home screen again, the story held
    ASSERT_TRUE(until([&] { return menuUp(); }, 2));
    EXPECT_EQ(menu().fakeClock()->shown().time, "09:03");
    EXPECT_EQ(menu().fakeClock()->shown().date, "Fri, 12 Feb 2021");
    EXPECT_TRUE(director().scriptController()->masterLock().inMainMenuPaused());
    press(loop(), Key::Right);
    EXPECT_EQ(focusedName(), "saveLoadBtn");
    press(loop(), Key::Enter);
    EXPECT_EQ(saves().pageCounter()->text, "01/10");
    press(loop(), Key::RightBracket);
    EXPECT_EQ(saves().pageCounter()->text, "02/10");
    EXPECT_EQ(focusedName(), "slot01");
    for (int i = 0; i < 4; ++i) {
        press(loop(), Key::Tab);
    }
    EXPECT_EQ(focusedName(), "slot05");
    press(loop(), Key::Enter);  // an empty slot saves at once
    EXPECT_EQ(saveFiles(), 1u);
    const menus::LoadAndSaveBubbleIcon& bubble = saves().pages()[1].saveIcons[4];
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.New_Text->activeSelf());
    EXPECT_EQ(bubble.mainText_Text->text.substr(0, 10), "ManualSave");
    EXPECT_EQ(focusedName(), "LoadAndSaveBubbleIcon");
    advance(loop(), 0.5);
    capture("save-page");
    press(loop(), Key::Escape);  // the saves close, the keys back on their button
    EXPECT_FALSE(saves().isOpen);
    advance(loop(), 0.5);
    EXPECT_EQ(focusedName(), "saveLoadBtn");

    // Closed and started again: the save is in its slot; pressed and confirmed, it loads.
    boot();
    passSplashByKeys();
    EXPECT_EQ(focusedName(), "chatAppBtn");
    EXPECT_TRUE(menu().button("saveLoadBtn")->isInteractable());
    press(loop(), Key::Right);
    EXPECT_EQ(focusedName(), "saveLoadBtn");
    press(loop(), Key::Enter);
    press(loop(), Key::RightBracket);
    EXPECT_EQ(focusedName(), "slot01");
    for (int i = 0; i < 4; ++i) {
        press(loop(), Key::Tab);
    }
    EXPECT_EQ(focusedName(), "LoadAndSaveBubbleIcon");
    press(loop(), Key::Enter);
    ASSERT_TRUE(dialog().isShown());
    EXPECT_TRUE(dialog().loadTitle()->enabled());
    EXPECT_FALSE(dialog().deleteTitle()->enabled());
    EXPECT_EQ(focusedName(), "YesBtn");
    const std::uint64_t before = loop().sceneLoadCount();
    press(loop(), Key::Enter);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > before && menuUp(); }));
    press(loop(), Key::Escape);
    ASSERT_TRUE(until([] { return testing_support::inTheMessages(); }, 2));
    chat::ChatApp& again = *chat::ChatApp::Instance();
    EXPECT_EQ(again.currentlyOpenChatPanelOwner()->getCmdNameTag(), "VELKO");
    EXPECT_EQ(again.panelOf("VELKO")->messages().size(), bubbles);
    EXPECT_TRUE(until([&] { return again.awaitingType(); }, 10)) << "the story waits where it did";
}

// The same slots with a finger: a save made by a tap, its delete button, the dialog's No and
// then Yes; the file goes and the slot takes a new save again.
TEST_F(Menus, SavesAreMadeAndDeletedByTouch) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    tap(loop(), menuPath + "Home/Buttons/saveLoadBtn");
    advance(loop(), 0.5);
    ASSERT_TRUE(saves().isOpen);
    const std::string slot = savesPath + "Pages/SaveLoadPage_0/slot03";
    tap(loop(), slot);
    ASSERT_EQ(saveFiles(), 1u);
    menus::LoadAndSaveBubbleIcon& bubble = saves().pages()[0].saveIcons[2];
    ASSERT_TRUE(bubble.isVisible());
    tap(loop(), slot + "/LoadAndSaveBubbleIcon/DeleteBtn");
    advance(loop(), 0.3);
    ASSERT_TRUE(dialog().isShown());
    EXPECT_TRUE(dialog().deleteTitle()->enabled());
    EXPECT_NEAR(dialog().panelScale(), 1.0f, 1e-4);
    tap(loop(), savesPath + "AreYouSureDialog/Panel/NoBtn");
    advance(loop(), 0.3);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(saveFiles(), 1u) << "no: nothing is deleted";
    tap(loop(), slot + "/LoadAndSaveBubbleIcon/DeleteBtn");
    advance(loop(), 0.3);
    tap(loop(), savesPath + "AreYouSureDialog/Panel/YesBtn");
    advance(loop(), 0.3);
    EXPECT_EQ(saveFiles(), 0u);
    EXPECT_FALSE(bubble.isVisible());
    tap(loop(), slot);  // the slot is free again
    EXPECT_EQ(saveFiles(), 1u);
    EXPECT_TRUE(bubble.isVisible());
}

// An ending's Next begins the game again from the start, with its cinematic: the player's
// saves and the music stay within reach on the home screen, then and after a restart.
TEST_F(Menus, AGameBegunAgainKeepsSavesAndMusicInReach) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    tap(loop(), menuPath + "Home/Buttons/saveLoadBtn");
    advance(loop(), 0.5);
    tap(loop(), savesPath + "Pages/SaveLoadPage_0/slot01");
    ASSERT_EQ(saveFiles(), 1u);
    press(loop(), Key::Escape);
    advance(loop(), 0.5);
    const std::uint64_t loads = loop().sceneLoadCount();
    director().newGameFromTheStart(true);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads && menuUp(); }));
    ASSERT_TRUE(director().shouldRunIntroOnStartUp());
    EXPECT_TRUE(menu().button("saveLoadBtn")->isInteractable());
    EXPECT_TRUE(menu().button("OSTBtn")->isInteractable());
    boot();
    passSplashByKeys();
    EXPECT_TRUE(menu().button("saveLoadBtn")->isInteractable()) << "after a restart too";
    EXPECT_TRUE(menu().button("OSTBtn")->isInteractable());
}

// A save whose file cannot be read says so in its slot (and keeps the slot: pressing it asks
// again, nothing is saved over it); Delete on the keyboard removes it after the question.
TEST_F(Menus, ADamagedSaveSaysSoAndIsDeletedByKey) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    press(loop(), Key::Right);  // the first key shows where the focus is
    EXPECT_EQ(focusedName(), "chatAppBtn");
    press(loop(), Key::Right);
    press(loop(), Key::Enter);
    ASSERT_TRUE(saves().isOpen);
    EXPECT_EQ(focusedName(), "slot01");
    press(loop(), Key::Enter);
    menus::LoadAndSaveBubbleIcon& bubble = saves().pages()[0].saveIcons[0];
    ASSERT_TRUE(bubble.isVisible());
    // Damaged once it is on disk: the writer's thread would otherwise put the whole save over
    // the damage, the load would succeed and reload the scene under this test's feet.
    ASSERT_EQ(saveFiles(), 1u);
    std::ofstream(*bubble.saveInfo->path, std::ios::trunc) << "not a save";
    const std::uint64_t loads = loop().sceneLoadCount();
    press(loop(), Key::Enter);  // load it: the question, then yes
    ASSERT_TRUE(dialog().isShown());
    press(loop(), Key::Enter);
    advance(loop(), 0.5);
    ASSERT_EQ(loop().sceneLoadCount(), loads) << "the damaged save was loaded";
    EXPECT_NE(bubble.mainText_Text->text.find("cannot be read"), std::string::npos)
        << bubble.mainText_Text->text;
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_FALSE(saves().pages()[0].emptySlotButtons[0]->isInteractable());
    EXPECT_EQ(saveFiles(), 1u);

    press(loop(), Key::Delete);
    advance(loop(), 0.3);  // the dialog has opened
    ASSERT_TRUE(dialog().isShown());
    EXPECT_TRUE(dialog().deleteTitle()->enabled());
    EXPECT_EQ(focusedName(), "CancelBtn");
    press(loop(), Key::Left);
    press(loop(), Key::Left);
    EXPECT_EQ(focusedName(), "YesBtn");
    press(loop(), Key::Enter);
    advance(loop(), 0.5);
    EXPECT_EQ(saveFiles(), 0u);
    EXPECT_FALSE(bubble.isVisible());
    // PageDown turns the page as ] does.
    press(loop(), Key::PageDown);
    EXPECT_EQ(saves().pageCounter()->text, "02/10");
}

// A save loaded by the keys at once, while its file is still being written behind a long
// write, is read once it is on disk: the game loads it, and the slot does not call it
// damaged.
TEST_F(Menus, ASaveLoadedWhileBeingWrittenLoads) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    press(loop(), Key::Right);
    press(loop(), Key::Right);
    press(loop(), Key::Enter);
    ASSERT_TRUE(saves().isOpen);
    // The writer is kept busy, so the save waits behind this file.
    save::SaveWriter::instance().write(folder / "user/long.bin", std::string(64 << 20, 'x'),
                                       nullptr, {});
    press(loop(), Key::Enter);
    ASSERT_TRUE(saves().pages()[0].saveIcons[0].isVisible());
    const std::uint64_t loads = loop().sceneLoadCount();
    press(loop(), Key::Enter);
    ASSERT_TRUE(dialog().isShown());
    press(loop(), Key::Enter);
    ASSERT_TRUE(until([&] { return loop().sceneLoadCount() > loads; }, 20))
        << "loaded, not called damaged";
    EXPECT_EQ(saveFiles(), 1u);
}

// Page turning runs in a ring through "Auto"; the autosave page's slots do nothing; the
// thirteenth autosave takes slot 0 again (twelve files stay), its bubble marked newest and
// without a delete button, while the manual marker stays where it was.
TEST_F(Menus, PagesRingAndAutosavesRotate) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    saves().show();
    saves().prevPage();
    EXPECT_EQ(saves().pageCounter()->text, "Auto");
    saves().nextPage();
    EXPECT_EQ(saves().pageCounter()->text, "01/10");
    saves().displayPage(11);
    EXPECT_EQ(saves().presentPageIndex, 0) << "no page 11";
    menus::LoadAndSavePage& autos = saves().pages()[10];
    EXPECT_FALSE(autos.emptySlotButtons[0]->isInteractable());

    saves().createSave(saves().pages()[3], 5, false);
    for (int i = 0; i < 13; ++i) {
        saves().Autosave();
    }
    EXPECT_EQ(saveFiles(), 13u) << "twelve autosaves and the manual one";
    EXPECT_TRUE(autos.saveIcons[0].saveInfo->autosave);
    EXPECT_TRUE(autos.saveIcons[0].New_Text->activeSelf());
    EXPECT_FALSE(autos.saveIcons[1].New_Text->activeSelf());
    EXPECT_FALSE(autos.saveIcons[0].delete_Button->gameObject().activeSelf());
    EXPECT_EQ(director().settings()->getLastSerializedSaveIndex_manual(), std::make_pair(3, 5));
    saves().displayPage(3);
    EXPECT_TRUE(saves().pages()[3].saveIcons[5].New_Text->activeSelf());
}

// A full disk during the autosaves: each new autosave is written before the slot's old one
// goes, so every old autosave stays; the player is told once; the next start, its latest
// save gone, resumes the newest save that reads rather than a new game.
TEST_F(Menus, AFullDiskKeepsEveryAutosaveAndTheNextStartResumes) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    for (int i = 0; i < 12; ++i) {
        saves().Autosave();
    }
    ASSERT_EQ(saveFiles(), 12u);
    menus::LoadAndSavePage& autos = saves().pages()[10];
    const auto before = *autos.saveIcons[0].saveInfo->path;
    auto* notice = menus::SaveNotice::Instance();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isShown());
    {
        testing_support::FileSizeLimit full(64);
        for (int i = 0; i < 6; ++i) {
            saves().Autosave();
            EXPECT_TRUE(save::SaveWriter::instance().waitUntilIdle(5));
            loop().runFrame();
            if (i == 0) {
                EXPECT_TRUE(notice->isShown());
                EXPECT_EQ(notice->text(), "Could not save: the disk is full");
                advance(loop(), menus::SaveNotice::shownSeconds + 1);
                EXPECT_FALSE(notice->isShown()) << "it goes again";
            }
        }
        EXPECT_FALSE(notice->isShown()) << "once for the run of failures";
    }
    EXPECT_EQ(saveFiles(), 12u) << "no autosave lost";
    EXPECT_EQ(*autos.saveIcons[0].saveInfo->path, before) << "the slot shows its old save";
    EXPECT_EQ(director().settings()->getLastSerializedSaveIndex_autosave(), 11);
    EXPECT_TRUE(autos.saveIcons[11].New_Text->activeSelf());

    // The latest save is gone when the game starts next: the newest that reads is resumed.
    const std::string latest = *director().settings()->latestSavePath;
    std::filesystem::remove(latest);
    const auto left = engine::listFiles(folder / "user/Saves", "*.save");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    ASSERT_NE(director().currentSave(), nullptr) << "not a new game";
    EXPECT_NE(*director().currentSave()->info.path, latest);
    EXPECT_EQ(*director().settings()->latestSavePath, *director().currentSave()->info.path);
    EXPECT_TRUE(menu().button("saveLoadBtn")->isInteractable());
}

// With confirmations off, loads and deletes go at once and the dialog never shows; closing
// the menu while a question is open answers cancel and nothing happens.
TEST_F(Menus, TheDialogCanBeTurnedOffAndIsCancelledByClosing) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    saves().show();
    saves().createSave(saves().pages()[0], 0, false);
    saves().createSave(saves().pages()[0], 1, false);
    ASSERT_EQ(saveFiles(), 2u);
    saves().pages()[0].saveIcons[0].delete_Button->click();
    loop().runFrame();
    ASSERT_TRUE(dialog().isShown());
    saves().hide();
    advance(loop(), 0.5);
    EXPECT_EQ(dialog().answer, menus::AreYouSureDialog::ANSWER_CANCEL);
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(saveFiles(), 2u);

    // Unticked in the settings, the next delete asks nothing.
    auto& settings = *menus::GameSettingsMenu::Instance();
    settings.show();
    settings.toggle("Toggle_showConfirmationDialog")->setIsOn(false);
    settings.hide();
    saves().show();
    saves().pages()[0].saveIcons[0].delete_Button->click();
    loop().runFrame();
    EXPECT_FALSE(dialog().isShown());
    EXPECT_EQ(saveFiles(), 1u);
    // The dialog's own switch stores its choice at once.
    dialog().dontShowAgain()->setIsOn(false);
    engine::PreferencesStore stored(folder / "user/prefs.xml");
    EXPECT_EQ(stored.getInt("disableConfirmationDialog", -1), 0);
}

// Manual hands the desktop the whole path of the README, wherever the game was started from
// (the resources named relative to the working folder, as ./run does); where nothing opens
// it, the settings say why under the buttons until they are shown again.
TEST_F(Menus, ManualOpensTheReadmeOrSaysWhyOnScreen) {
    testing_support::skipOpeningCinematic(folder / "user");
    run.reset();
    // Started from the checkout, as ./run starts it, for the whole run.
    struct WorkingFolder {
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } working;
    std::filesystem::current_path(resources + "/..");
    app::BootOptions fromCheckout;
    fromCheckout.paths = {"data", "resources", folder / "user", folder / "user", folder / "user"};
    BootedGame::boot(fromCheckout);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    auto& settings = *menus::GameSettingsMenu::Instance();
    settings.show();
    advance(loop(), 0.5);
    tap(loop(), "Phone/MainMenu/Panels/GameSettingsMenu/Content/Buttons/webPage_btn");
    const auto& asked = dynamic_cast<host::NullHost&>(*run->host).externalRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              (std::filesystem::path(resources).parent_path() / "README.md").lexically_normal());
    EXPECT_TRUE(std::filesystem::path(asked[0]).is_absolute());
    const engine::Text* line =
        loop()
            .findObject("Phone/MainMenu/Panels/GameSettingsMenu/Content/applicationVersionLabel")
            ->getComponent<engine::Text>();
    EXPECT_EQ(line->text.rfind("The manual could not be opened: there is no desktop", 0), 0u)
        << line->text;
    settings.hide();
    advance(loop(), 0.5);
    settings.show();
    EXPECT_EQ(line->text.rfind("Ver. ", 0), 0u);
    run.reset();  // before the working folder goes back
}

// The settings: volumes heard at once and shown in two digits, saved when the panel closes
// and only when something changed; the text size (previewed, then taken by the messages
// already shown), the typing opacity's floor and the version.
TEST_F(Menus, SettingsApplyAtOnceAndAreSavedOnClose) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    const std::filesystem::path prefs = folder / "user/prefs.xml";
    const auto stamp = [&] {
        return std::filesystem::last_write_time(prefs);
    };
    // A message already in a conversation, to take the new text size.
    chat::ChatApp& chat = *chat::ChatApp::Instance();
    script::I_CommandActor* tavik = director().getActor("TAVIK");
    director().startRoutine(chat.addChatMessage(tavik, tavik, "The boathouse light is on again."),
                            "test message");
    advance(loop(), 1);
    chat::ChatMessage& bubble = *chat.panelOf("TAVIK")->messages().back();
    const float heightBefore = bubble.getSize().height;
    auto& settings = *menus::GameSettingsMenu::Instance();
    tap(loop(), menuPath + "Home/Buttons/settingsBtn");
    advance(loop(), 0.5);
    ASSERT_TRUE(settings.isOpen);
    const auto untouched = stamp();
    settings.hide();
    EXPECT_EQ(stamp(), untouched) << "nothing changed, nothing saved";
    settings.show();
    advance(loop(), 0.5);
    capture("settings");
    settings.slider("Slider_volume_MASTER")->setValue(0.5f);
    EXPECT_EQ(settings.label("Text_volume_MASTERPreview")->text, "50");
    EXPECT_NEAR(*engine::AudioEngine::current()->mixer().getFloat("VOLUME_MASTER"), -6.02f, 0.01f);
    struct Figure {
        float value;
        const char* shown;
    };
    for (const Figure f : {Figure{1, "99"}, Figure{0, "00"}, Figure{0.123f, "12"}}) {
        settings.slider("Slider_volume_SFX")->setValue(f.value);
        EXPECT_EQ(settings.label("Text_volume_SFXPreview")->text, f.shown) << f.value;
    }
    settings.slider("Slider_textAlphaWhileTyping")->setValue(0);
    EXPECT_FLOAT_EQ(director().settings()->whileTypingTextAlpha, 0.1f);
    EXPECT_EQ(settings.label("Text_textAlphaWhileTyping")->text, "01");
    settings.slider("Slider_fontSize")->setValue(150.7f);
    EXPECT_EQ(director().settings()->fontPreferedSize, 150);
    EXPECT_EQ(settings.label("Text_fontSizePreview")->fontSize,
              chat::fontSizeFromSettings(game::Game::Instance(), 0));
    settings.toggle("Toggle_reduceFlashing")->setIsOn(true);
    EXPECT_EQ(settings.label("applicationVersionLabel")->text.substr(0, 5), "Ver. ");
    press(loop(), Key::Escape);  // Cancel closes the panel, and saves
    EXPECT_FALSE(settings.isOpen);
    EXPECT_EQ(bubble.label()->fontSize, chat::fontSizeFromSettings(game::Game::Instance(), 0))
        << "the new size at once";
    EXPECT_GT(bubble.getSize().height, heightBefore);
    engine::PreferencesStore stored(prefs.string());
    EXPECT_FLOAT_EQ(stored.getFloat("volume_MASTER"), 0.5f);
    EXPECT_EQ(stored.getInt("fontPreferedSize"), 150);
    EXPECT_EQ(stored.getInt("reduceFlashing"), 1);
}

// The soundtrack: the three tracks of the demo listed in the folder's order, a track without
// notes titled by its name, play, pause and resume, the length label, the story's sounds
// faded out while the player is open and back when it closes, and the bars winding down
// before it goes.
TEST_F(Menus, TheSoundtrackPlayerListsPlaysAndFades) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    tap(loop(), menuPath + "Home/Buttons/OSTBtn");
    auto& player = *audio::OfficialSoundTrackPlayer::Instance();
    ASSERT_EQ(player.tracks().size(), 3u);
    EXPECT_EQ(player.tracks()[0], "01 Lakeside at Night.ogg");
    EXPECT_EQ(player.autoPlaySong(), "01 Lakeside at Night.ogg");
    player.updateSongInfoText("missing.ogg");
    EXPECT_EQ(player.text(player.currentSongInfoPath)->text, "Song Title: missing.ogg");
    player.updateSongInfoText("02 Static Between Floors.ogg");
    EXPECT_EQ(player.text(player.currentSongInfoPath)->text.substr(0, 33),
              "Song Title: Static Between Floors");
    audio::SoundManager& sound = *audio::SoundManager::Instance();
    // Both pieces decoded before they play, so that the picture below shows the same moment
    // of the music however long decoding takes.
    for (const std::string name : {"01 Lakeside at Night.ogg", "02 Static Between Floors.ogg"}) {
        sound.loadAudioClip("OfficialSoundTracks/" + name, "OSTPlayer@" + name, true);
    }
    ASSERT_TRUE(until(
        [&] {
            return sound.isClipLoaded("OSTPlayer@01 Lakeside at Night.ogg") &&
                   sound.isClipLoaded("OSTPlayer@02 Static Between Floors.ogg");
        },
        10));
    advance(loop(), 2.1);
    EXPECT_NEAR(sound.getChannelVolume("VOLUME_SFX"), 0.0f, 1e-3) << "faded out in 2 s";
    EXPECT_NEAR(sound.getChannelVolume("VOLUME_OSTMain"), 0.0f, 1e-3);

    tap(loop(), menuPath + "Panels/OfficialSoundTrackPlayer/Controls/PausePlayBtn");
    EXPECT_TRUE(player.isPlaying);
    EXPECT_TRUE(player.pauseIconShown());
    EXPECT_EQ(player.currentSong(), "01 Lakeside at Night.ogg");
    ASSERT_TRUE(
        until([&] { return player.text(player.currentSongLengthPath)->text == "00:24"; }, 5));
    advance(loop(), 1.5);
    EXPECT_EQ(player.text(player.currentSongCurrentTimePath)->text, "00:01");
    EXPECT_GT(player.seeker()->value(), 1.0f);
    // The noisy second piece lights the bars for the picture; then back to the first.
    tap(loop(),
        menuPath + "Panels/OfficialSoundTrackPlayer/Songs/List/Song_02 Static Between Floors.ogg");
    advance(loop(), 1.0);
    EXPECT_GT(player.barHeight(0), 0.0f);
    capture("soundtrack");
    player.play("01 Lakeside at Night.ogg");
    advance(loop(), 1.5);
    player.playPauseToggle();
    EXPECT_FALSE(player.pauseIconShown());
    player.play("01 Lakeside at Night.ogg");  // the same track resumes where it was
    advance(loop(), 0.2);
    EXPECT_GE(player.seeker()->value(), 1.4f);

    player.hide();
    advance(loop(), 0.5);
    EXPECT_TRUE(player.gameObject().activeSelf()) << "the bars wind down first";
    ASSERT_TRUE(until([&] { return !player.gameObject().activeSelf(); }, 3));
    EXPECT_EQ(player.barHeight(0), 0.0f);
    advance(loop(), 2.1);
    EXPECT_NEAR(sound.getChannelVolume("VOLUME_SFX"), director().settings()->volume_SFX, 1e-3);
}

// The scrolling title comes back where it stood whenever its scroll is stopped: tracks
// switched mid-scroll seven times, and the player closed with Esc and opened again, leave
// the title in its frame, reading.
TEST_F(Menus, TheSoundtrackTitleStaysInItsFrame) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    tap(loop(), menuPath + "Home/Buttons/OSTBtn");
    auto& player = *audio::OfficialSoundTrackPlayer::Instance();
    advance(loop(), 0.5);
    auto* title = player.text(player.currentSongTitlePath)
                      ->gameObject()
                      .getComponent<engine::RectTransform>();
    const float home = title->anchoredPosition.x;
    const std::string list = menuPath + "Panels/OfficialSoundTrackPlayer/Songs/List/Song_";
    const char* songs[] = {"01 Lakeside at Night.ogg", "02 Static Between Floors.ogg"};
    for (int play = 0; play < 7; ++play) {
        tap(loop(), list + songs[play % 2]);
        advance(loop(), 0.3 + 0.2 * play);
    }
    const float reach = title->rect().width / 3;
    EXPECT_GE(title->anchoredPosition.x, home - reach - 1);
    EXPECT_LE(title->anchoredPosition.x, home + reach + 1);
    press(loop(), Key::Escape);
    ASSERT_TRUE(until([&] { return !player.gameObject().activeSelf(); }, 5));
    EXPECT_FLOAT_EQ(title->anchoredPosition.x, home);
    tap(loop(), menuPath + "Home/Buttons/OSTBtn");
    advance(loop(), 0.5);
    tap(loop(), list + songs[0]);
    advance(loop(), 1);
    EXPECT_GE(title->anchoredPosition.x, home - reach - 1);
    EXPECT_LE(title->anchoredPosition.x, home + reach + 1);
}

TEST(SoundtrackFigures, TimesAndBands) {
    EXPECT_EQ(audio::trackTime(150), "02:30");
    EXPECT_EQ(audio::trackTime(59.6), "00:59");
    EXPECT_EQ(audio::trackTime(225), "03:45");
    float bins[64] = {};
    auto silent = audio::spectrumBands(bins);
    for (float level : silent) {
        EXPECT_FLOAT_EQ(level, 0.0f);
    }
    bins[0] = 1;   // band 0: 1 × 0.05 → 1 − 2.718^−2.5
    bins[25] = 1;  // band 2: clamp(4, 0, 1) → 1 − 2.718^−50
    bins[61] = 5;  // past the six bands
    auto levels = audio::spectrumBands(bins);
    EXPECT_NEAR(levels[0], 1 - std::pow(2.718f, -2.5f), 1e-5);
    EXPECT_FLOAT_EQ(levels[1], 0.0f);
    EXPECT_NEAR(levels[2], 1.0f, 1e-6);
}

// The home screen's own behaviour: showing twice changes nothing; shown without its slide it
// stands at once and the tint still fades for 4 s; a hide and a show within the slide end
// up; points, the heart's beat, a DEMO folder that is no marker.
TEST_F(Menus, TheMainMenuSlidesFadesAndShowsThePlayer) {
    const std::filesystem::path story = folder / "story";
    std::filesystem::create_directories(story / "CommandScripts" / "DEMO");  // a folder
    std::filesystem::create_directories(story / "CommandScripts" / "MAIN");
    std::ofstream(story / "CommandScripts" / "MAIN" / "MainScript01.cMsg") << "GAME:SLEEP(1000);\n";
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false, story.string());
    ASSERT_TRUE(until([&] { return !menu().IsHidden(); }));
    ASSERT_TRUE(testing_support::waitForVideos(loop()));
    EXPECT_FALSE(menu().demoTitle()->activeSelf());
    EXPECT_EQ(menu().position().y, 0) << "shown at start without a slide";
    advance(loop(), 2);
    const std::uint8_t halfway = menu().mainBackground()->color.a;
    EXPECT_GT(halfway, 60);
    EXPECT_LT(halfway, 200);
    advance(loop(), 2.1);
    EXPECT_EQ(menu().mainBackground()->color.a, 0);
    capture("main-menu");
    menu().show(false);  // already shown: nothing restarts
    EXPECT_EQ(menu().mainBackground()->color.a, 0);

    menu().hide();
    advance(loop(), 0.1);
    EXPECT_LT(menu().position().y, 0);
    menu().show(false);
    advance(loop(), 0.5);
    EXPECT_EQ(menu().position().y, 0);
    EXPECT_FALSE(menu().IsHidden());

    menu().setAPCurrentValue(0);
    EXPECT_EQ(menu().playerAPLable()->text, "0 AP");
    menu().setHeartRate(90);
    EXPECT_FLOAT_EQ(menu().heartRateDisplay()->speed, 1.5f);
    menu().setHeartRateAndAPVisibility(false);
    EXPECT_FALSE(menu().playerAPLable()->gameObject().activeSelf());
}

// The splash counts frames and takes one tap at a time: three quick taps move on once; a tap
// after the card has faded out moves on again; the third leads into the game.
TEST_F(Menus, TheSplashTakesOneTapPerCard) {
    boot();
    auto* splash = loop().findObject("Splash")->getComponent<menus::MainSplashScreen>();
    testing_support::runFrames(loop(), 50);
    EXPECT_NEAR(splash->cardAlpha(0), 0.49f, 0.02f) << "fifty frames of a hundred";
    for (int i = 0; i < 3; ++i) {
        tap(loop(), "Splash");
    }
    EXPECT_EQ(splash->nrOfSkips, 1);
    testing_support::runFrames(loop(), 200);
    EXPECT_FALSE(splash->skipTrigger);
    EXPECT_NEAR(splash->cardAlpha(0), 0.02f, 1e-4) << "card 1 ends at 0.02";
    tap(loop(), "Splash");
    EXPECT_EQ(splash->nrOfSkips, 2);
    testing_support::runFrames(loop(), 200);
    tap(loop(), "Splash");
    ASSERT_TRUE(until([&] { return menuUp(); }));
}

}  // namespace

namespace {

using testing_support::names;

// The song's notes come down under the header: back and (i) stay in sight and in reach, and
// a tap on the notes closes them.
TEST_F(Menus, TheSongNotesLeaveTheHeaderFreeAndCloseWithATap) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    tap(loop(), menuPath + "Home/Buttons/OSTBtn");
    advance(loop(), 0.5);
    auto& player = *audio::OfficialSoundTrackPlayer::Instance();
    const std::string at = menuPath + "Panels/OfficialSoundTrackPlayer/";
    tap(loop(), at + "Header/InfoBtn");
    advance(loop(), 1);
    ASSERT_TRUE(player.isSongInfoPanelOpen);
    const engine::Rect notes =
        loop().findObject(at + "InfoPanel")->getComponent<engine::RectTransform>()->worldRect();
    for (const char* button : {"Header/InfoBtn", "Header/CloseBtn"}) {
        const engine::Rect r =
            loop().findObject(at + button)->getComponent<engine::RectTransform>()->worldRect();
        EXPECT_GE(r.y, notes.y + notes.height - 0.01f) << button << " stands above the notes";
    }
    tap(loop(), at + "InfoPanel");
    advance(loop(), 1);
    EXPECT_FALSE(player.isSongInfoPanelOpen) << "a tap on the notes closes them";
    tap(loop(), at + "Header/InfoBtn");
    advance(loop(), 1);
    EXPECT_TRUE(player.isSongInfoPanelOpen) << "(i) opens them again";
    tap(loop(), at + "Header/CloseBtn");
    advance(loop(), 1);
    EXPECT_FALSE(player.isOpen()) << "back, with the notes open, closes the player";
}

// On each screen of the phone's home the arrows reach every control there is, and every
// label there is legible; Down from the
// top of the settings goes through every row in reading order, and Up back (in a row of
// two, Left and Right go along it).
TEST_F(Menus, TheArrowsReachEveryControlOfEveryScreen) {
    testing_support::skipOpeningCinematic(folder / "user");
    boot(false);
    ASSERT_TRUE(until([&] { return menuUp(); }));
    advance(loop(), 1);
    engine::InputSystem& input = *engine::InputSystem::of(loop());
    const auto expectAllReached = [&](const char* screen) {
        ASSERT_FALSE(input.focusCandidates().empty()) << screen;
        const std::vector<engine::GameObject*> missed = testing_support::outOfArrowReach(loop());
        EXPECT_TRUE(missed.empty()) << screen << ": out of the arrows' reach:\n" << names(missed);
        testing_support::expectLegibleText(loop(), screen);
    };
    expectAllReached("home screen");

    auto& settings = *menus::GameSettingsMenu::Instance();
    settings.show();
    advance(loop(), 0.5);
    expectAllReached("settings");
    // Row by row: Down from the first control meets each row once, Up comes back the same way.
    input.setFocus(input.focusCandidates().front());
    std::vector<engine::GameObject*> down{input.focused()};
    for (int i = 0; i < 40; ++i) {
        press(loop(), Key::Down);
        if (input.focused() == down.back()) {
            break;
        }
        down.push_back(input.focused());
    }
    for (const char* control : {"Toggle_powerSaverMode", "Toggle_showConfirmationDialog",
                                "Toggle_reduceFlashing", "Toggle_fullscreen", "webPage_btn"}) {
        EXPECT_TRUE(std::any_of(
            down.begin(), down.end(),
            [&](const engine::GameObject* o) { return o->name().starts_with(control); }))
            << control << " is passed over by Down:\n"
            << names(down);
    }
    std::vector<engine::GameObject*> up{input.focused()};
    for (int i = 0; i < 40; ++i) {
        press(loop(), Key::Up);
        if (input.focused() == up.back()) {
            break;
        }
        up.push_back(input.focused());
    }
    EXPECT_EQ(std::vector<engine::GameObject*>(up.rbegin(), up.rend()), down);
    settings.hide();
    advance(loop(), 0.5);

    saves().show();
    advance(loop(), 0.5);
    expectAllReached("saves");
    press(loop(), Key::Escape);
    advance(loop(), 0.5);

    tap(loop(), menuPath + "Home/Buttons/OSTBtn");
    advance(loop(), 0.5);
    expectAllReached("soundtrack");
}

}  // namespace
