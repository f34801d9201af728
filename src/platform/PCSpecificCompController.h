// PCSpecificCompController: the desktop's own part of the game scene (and of the splash
// cards before it), on an overlay canvas over the whole window. On a window from square on the
// phone stands in a desktop frame (the renderer draws it, the phone's screen at 90 % of the height)
// and a quit-to-desktop control shows in the corner; on an upright window the phone fills it and
// the control hides. A black cover over the window fades away over 50 frames when the game scene
// first starts, not after a load or a new game; quitting fades it in again over 50 frames while the
// director ends the game (3 s). Ctrl+Q quits the same way from the keyboard.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/CanvasGroup.h"
#include "game/ScreenParts.h"

namespace platform {

class PCSpecificCompController final : public engine::Cloneable<PCSpecificCompController>,
                                       public engine::IActionHandler,
                                       public game::UsesScreenSeams {
public:
    std::string quitButtonPath = "QuitToDesktopBtn";
    std::string blackoutPath = "Blackout";
    // The fades count frames, as the phone's own fades do.
    static constexpr int fadeFrames = 50;

    // Whether the desktop frame is on: the window is at least as wide as it is high.
    bool isActive = false;

    void quitToDesktop();
    float blackoutAlpha() const;
    // How many quit requests the director has been given.
    int quitRequests() const { return quitRequests_; }

    void onAction(engine::ActionEvent& event) override;

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    using Self = engine::Handle<PCSpecificCompController>;
    // The cover in (to black) or away, over fadeFrames frames.
    static engine::Routine fade(Self self, bool in);
    static engine::Routine quitLater();
    void chooseMode();
    void setAlpha(float alpha);

    engine::Handle<engine::CanvasGroup> blackoutCanvasGroup;
    engine::Handle<engine::GameObject> quitButton_;
    engine::RoutineId startFade_{};
    bool fading_ = false;
    int quitRequests_ = 0;
};

}  // namespace platform
