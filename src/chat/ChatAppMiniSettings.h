// The messenger's quick settings: a small panel that drops down over the chat with the
// reading-speed slider and the Skip button, which fast-forwards the story while it is held
// (the Skip key, Ctrl, holds it too). And the guards that keep buttons from being pressed
// again too soon: GroupSpamKiller for a set of buttons, SpamKillerFromButtons for one.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace chat {

class ChatAppMiniSettings final : public engine::Cloneable<ChatAppMiniSettings>,
                                  public game::UsesScreenSeams {
public:
    // How the scene names the parts, below this object.
    std::string panelPath = "Panel";
    std::string skipBtnPath = "Panel/SkipBtn";
    std::string skipTextPath = "Panel/SkipBtn/Label";
    std::string sliderPath = "Panel/ReadSpeed/Slider";
    // The icon that turns as the panel slides: a root path, as it stands in the top bar.
    std::string openCloseIconName;
    engine::AnimationCurve slideCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    void open();
    void close();
    void toggleOpenClose();
    bool isOpen() const { return isOpen_; }
    void readTimeSlider_onValueChange(float value);
    void skipBtn_OnPointerDown();
    void skipBtn_OnPointerUp();
    bool skipLocked() const { return lockSkipBtn_; }
    std::string skipLabel() const;
    engine::Slider* slider() const { return slider_.get(); }

    static ChatAppMiniSettings* Instance();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    static engine::Routine IE_slideMainPanel(engine::Handle<ChatAppMiniSettings> self, bool open);
    static engine::Routine IE_skipBtn_OnPointerUp_unlockSkipBtn(
        engine::Handle<ChatAppMiniSettings> self);

    engine::Handle<engine::RectTransform> panel_;
    engine::Handle<engine::Text> skipText_;
    engine::Handle<engine::GameObject> skipBtn_;
    engine::Handle<engine::Image> skipBtn_img_;
    engine::Handle<engine::RectTransform> openCloseIcon_;
    engine::Handle<engine::Slider> slider_;
    bool isOpen_ = false;
    bool lockSkipBtn_ = false;
    bool skipHeld_ = false;
    engine::RoutineId slideRoutine_ = 0;
};

// Relays the presses of a button that acts while held down.
class HoldRelay final : public engine::Cloneable<HoldRelay>,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler {
public:
    std::function<void()> down;
    std::function<void()> up;
    void onPointerDown(engine::PointerEvent& event) override;
    void onPointerUp(engine::PointerEvent& event) override;
};

class GroupSpamKiller final : public engine::Cloneable<GroupSpamKiller>,
                              public game::UsesScreenSeams {
public:
    float delayInSeconds = 0.5f;
    std::string targetPaths;  // root paths of the buttons, ";" between them
    void killSpam(float delay);

protected:
    void start() override;

private:
    static engine::Routine run(engine::Handle<GroupSpamKiller> self, float delay);
    std::vector<engine::Handle<engine::Button>> targets_;
};

class SpamKillerFromButtons final : public engine::Cloneable<SpamKillerFromButtons>,
                                    public game::UsesScreenSeams {
public:
    float delayInSeconds = 0.5f;
    void killSpam(float delay);

protected:
    void start() override;

private:
    static engine::Routine run(engine::Handle<SpamKillerFromButtons> self, float delay);
    engine::Handle<engine::Button> me_;
};

}  // namespace chat
