// MainMenu: the phone's home screen. It slides up over the messenger and back down; while
// it is up the story waits. Its buttons lead to the messages, the saves, the soundtrack
// player, the settings and the installer; it shows the player's points, a beating heart,
// the story's clock, two looping background videos and, in the demo edition, its title.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoSurface.h"
#include "game/ScreenParts.h"

namespace ui {
class FakeClock;
class PulseObject;
}  // namespace ui

namespace audio {
class OfficialSoundTrackPlayer;
}

namespace menus {

class ControlsPage;
class GameSettingsMenu;
class LoadAndSaveMenu;

class MainMenu final : public engine::Cloneable<MainMenu>,
                       public game::I_MainMenu,
                       public engine::IActionHandler,
                       public game::UsesScreenSeams {
public:
    std::string mainBackgroundPath = "Background";
    std::string video1Path = "Videos/Video01";
    std::string video2Path = "Home/Widget/Video02";
    std::string settingsMenuPath = "Panels/GameSettingsMenu";
    std::string controlsPagePath = "Panels/ControlsPage";
    std::string loadSaveMenuPath = "Panels/LoadAndSaveMenu";
    std::string musicPlayerPath = "Panels/OfficialSoundTrackPlayer";
    std::string buttonsPath = "Home/Buttons";
    std::string playerAPLablePath = "Home/Stats/AP";
    std::string heartRateDisplayPath = "Home/Stats/Heart";
    std::string fakeClockPath = "Home/Clock";
    std::string demoTitlePath = "Home/DemoTitle";

    static MainMenu* Instance();

    void show() { show(false); }
    void show(bool noSlideAnimation) override;
    void hide() override { hide(false); }
    void hide(bool noSlideAnimation);
    void enterStory() override;
    bool IsHidden() const override { return isHidden; }
    void slideLeft(bool open);
    void slideRight(bool open);
    void setTimeOnFakeClock(const game::NarrativeDateTime& currTime) override;
    void setAPCurrentValue(int points) override;
    void setHeartRate(float bpm) override;
    void setHeartRateAndAPVisibility(bool isVisible) override;

    bool isDEMO_VERSION = false;
    bool isHidden = true;
    float yHiddenPos = -5000;
    float xLeftPos = 720;
    float xRightPos = -720;

    engine::Button* button(const std::string& name) const;
    engine::Text* playerAPLable() const { return ap_.get(); }
    ui::PulseObject* heartRateDisplay() const { return heart_.get(); }
    ui::FakeClock* fakeClock() const { return clock_.get(); }
    engine::GameObject* demoTitle() const { return demoTitle_.get(); }
    engine::Image* mainBackground() const { return background_.get(); }
    engine::VideoSurface* video(int index) const { return (index == 0 ? video1_ : video2_).get(); }
    LoadAndSaveMenu* loadSaveMenu() const { return loadSave_.get(); }
    GameSettingsMenu* settingsMenu() const { return settings_.get(); }
    ControlsPage* controlsPage() const { return controls_.get(); }
    audio::OfficialSoundTrackPlayer* musicPlayer() const { return music_.get(); }
    engine::Vec2 position() const;

    // Menu (F1, Start) and Cancel go back to the messages; Menu in the messages comes here.
    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<MainMenu>;
    // As the player hides it (the glitch, then the cinematic if it is due), or quietly.
    void hideMenu(bool noSlideAnimation, bool asPlayer);
    void stopSlides();
    void slideUpDown(bool open, bool noSlideAnimation);
    void slideSideways(float x);
    void refreshButtons();
    void setInteractive(bool interactive);
    static engine::Routine slide(Self self, float speed, engine::Vec2 destination);
    static engine::Routine backgroundFade(Self self, engine::Color32 target, float speed);
    static engine::Routine openSequence(Self self, bool open, bool noSlideAnimation);
    static engine::Routine initialLoad(Self self);

    engine::Handle<engine::RectTransform> rt_;
    engine::Handle<engine::GameObject> buttons_;
    engine::Handle<engine::Image> background_;
    engine::Handle<engine::VideoSurface> video1_;
    engine::Handle<engine::VideoSurface> video2_;
    engine::Handle<engine::Text> ap_;
    engine::Handle<ui::PulseObject> heart_;
    engine::Handle<ui::FakeClock> clock_;
    engine::Handle<engine::GameObject> demoTitle_;
    engine::Handle<LoadAndSaveMenu> loadSave_;
    engine::Handle<GameSettingsMenu> settings_;
    engine::Handle<ControlsPage> controls_;
    engine::Handle<audio::OfficialSoundTrackPlayer> music_;
    engine::RoutineId slideRoutine_ = 0;
    engine::RoutineId fadeRoutine_ = 0;
    bool positionsTaken_ = false;
    engine::Handle<engine::GameObject> lastButton_;  // where the keys were on the home screen
};

}  // namespace menus
