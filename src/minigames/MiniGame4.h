// MiniGame4: the app that installs itself on the phone. Armed by the story, it runs a fake
// installer over the home screen, adds its icon, and opens as a path puzzle on a 4 by 4
// grid: from the corner square, take each square next to the last one taken until all
// sixteen are taken and the last is the opposite corner. Solved, every square shows its
// hidden character, and the story reads the outcome from its flags.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace ui {
class UIBlinkGroup_target;
}

namespace minigames {

class MiniGame4;

class MiniGame4_square final : public engine::Cloneable<MiniGame4_square> {
public:
    engine::Color32 lockedColor{90, 100, 115, 255};
    engine::Color32 unlockedColor{31, 38, 48, 255};
    engine::Handle<MiniGame4> master;
    std::int16_t sqrID = 0;
    bool isLocked = false;
    bool isClicable = false;

    // Ready before the panel is first shown (the won state is restored with it hidden).
    void init();
    void LockSqr();
    void resetSqr();
    // The square shows its letter of the code, with the glitch the win plays; a save
    // restored shows the letter alone (the glitch was seen when the puzzle was solved).
    void revealCode();
    void showCode();
    bool trigger_blinkAvailable();
    void kill_blinkAvailable();
    engine::Button* button() const { return button_.get(); }
    engine::Text* reveal() const { return reveal_.get(); }
    engine::Text* unlocked() const { return unlocked_.get(); }
    ui::UIBlinkGroup_target* blink() const { return blink_.get(); }

protected:
    void awake() override { init(); }

private:
    void press();

    engine::Handle<engine::Image> bg_;
    engine::Handle<engine::Text> reveal_;
    engine::Handle<engine::Text> unlocked_;
    engine::Handle<ui::UIBlinkGroup_target> blink_;
    engine::Handle<engine::Button> button_;
    bool ready_ = false;
};

// The open puzzle's panel: Cancel (Esc, B) closes it, as its back button does.
class MiniGame4_panel final : public engine::Cloneable<MiniGame4_panel>,
                              public engine::IActionHandler {
public:
    engine::Handle<MiniGame4> master;
    void onAction(engine::ActionEvent& event) override;
};

class MiniGame4 final : public engine::Cloneable<MiniGame4>,
                        public game::I_MiniGame4,
                        public game::UsesScreenSeams {
public:
    // Where the parts stand, below this object; the icon is the home screen's button of
    // that name.
    std::string game4ContainerPath = "Game4Container";
    std::string squaresPath = "Game4Container/Grid";
    std::string counterPath = "Game4Container/Counter";
    std::string closeBtnPath = "Game4Container/Header/CloseBtn";
    std::string thingsToChangeColorOnWinPaths = "Game4Container/Accent;Game4Container/Grid";
    std::string fakeInstallerPath = "FakeInstaller";
    std::string consolePath = "FakeInstaller/Console";
    std::string percentagePath = "FakeInstaller/Percentage";
    std::string sliderPath = "FakeInstaller/Progress";
    std::string gameIconName = "miniGame4Btn";

    // What the story reads of the app.
    static constexpr const char* kInstalledFlag = "Game4_MiniGameInstalled";
    static constexpr const char* kCompletedFlag = "Game4_MiniGameCompleted";

    // The installer's console, line by line.
    static const std::array<const char*, 9>& consoleLines();

    static MiniGame4* Instance();

    // I_MiniGame4.
    void setIsWaitingToLaunchMiniGame(bool waiting) override {
        isWaitingToLaunchMiniGame_ = waiting;
    }
    bool isWaitingToLaunchMiniGame() const override { return isWaitingToLaunchMiniGame_; }
    void firstRun() override;
    bool isInstalled() const;

    void open();
    void close();
    void resetGame();
    void blinkAvalableSqrs(int sqrID);
    void changeLockCounter(int i);
    void wonGame();

    MiniGame4_square* square(int sqrID) const;
    engine::GameObject* panel() const { return game4Container_.get(); }
    engine::GameObject* installerScreen() const { return fakeInstallerGO_.get(); }
    engine::Text* counter() const { return counter_.get(); }
    engine::Text* console() const { return console_.get(); }
    engine::Text* percentage() const { return percentage_.get(); }
    engine::GameObject* gameIcon() const { return gameIcon_.get(); }
    bool isInstalling() const { return installing_; }
    bool isAnimating() const { return animating_; }

    std::int16_t lockedSqrCounter = -1;
    bool gameWon = false;
    bool runFakeInstall = true;

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<MiniGame4>;
    void resolve();
    void showIcon(bool shown);
    void applyWinColour();
    void registerSound();
    void playAnimation(bool opening);
    static engine::Routine animation(Self self, bool opening);
    static engine::Routine runFakeInstaller(Self self);

    bool isWaitingToLaunchMiniGame_ = false;
    bool resolved_ = false;
    bool installing_ = false;
    bool animating_ = false;
    engine::RoutineId animation_ = 0;
    std::vector<engine::Handle<MiniGame4_square>> gameSqrs;
    std::vector<engine::Handle<engine::Image>> thingsToChangeColorOnWin;
    engine::Handle<engine::RectTransform> panelRectTransform;
    engine::Handle<engine::GameObject> game4Container_;
    engine::Handle<engine::Text> counter_;
    engine::Handle<engine::GameObject> gameIcon_;
    engine::Handle<engine::GameObject> fakeInstallerGO_;
    engine::Handle<engine::Text> console_;
    engine::Handle<engine::Text> percentage_;
    engine::Handle<engine::Slider> slider_;
};

}  // namespace minigames
