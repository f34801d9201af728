// ImageViewer: the messenger's full-screen picture viewer. A tapped picture slides in from
// the side, fitted to the screen; two fingers or the wheel zoom it, a drag pans it, the
// portrait button turns it, and the top bar's back button (or Esc) slides it out. The game
// can forbid it while the back button is locked.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Picture.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "game/ScreenParts.h"

namespace chat {

class ImageViewer final : public engine::Cloneable<ImageViewer>,
                          public game::I_ImageViewer,
                          public game::UsesScreenSeams {
public:
    // How the scene names the parts, below the viewer's object.
    std::string mainPanelPath = "MainPanel";
    std::string zoomViewPath = "MainPanel/ZoomView";
    std::string displayedImagePath = "MainPanel/ZoomView/displayedImage";
    std::string portraitModeBtnPath = "MainPanel/portraitModeBtn";

    void show();
    void hide();
    void backBtn_HideIfOpen() override;
    void changeImage(std::shared_ptr<const engine::Picture> picture);
    void togglePortraitMode();
    bool getIsHidden() const { return isHidden_; }
    bool isHidden() const override { return isHidden_; }
    void setDoNotDisplay(bool doNotDisplay) override;
    bool DoNotDisplay() const { return doNotDisplay_; }
    bool isInPortraitMode() const { return isInPortraitMode_; }
    bool isAnimationRunning() const { return isAnimationRunning_slide_; }
    engine::ZoomView* zoomView() const { return customScrollRect_.get(); }
    engine::RawImage* displayedImage() const { return displayedImage_.get(); }

    static ImageViewer* Instance();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void slidePanel(bool showing);
    static engine::Routine slide(engine::Handle<ImageViewer> self, bool showing);
    void fit();

    engine::Handle<engine::GameObject> MainPanel_;
    engine::Handle<engine::RawImage> displayedImage_;
    engine::Handle<engine::ZoomView> customScrollRect_;
    engine::Handle<engine::Button> portraitModeBtn_;
    std::shared_ptr<const engine::Picture> picture_;
    float x_HiddenPos_ = 0;
    bool isAnimationRunning_slide_ = false;
    bool isHidden_ = true;
    bool isInPortraitMode_ = true;
    bool doNotDisplay_ = false;
    engine::RoutineId slideRoutine_ = 0;
};

}  // namespace chat
