// Blink helpers: notification cues that move an element's colour between two colours along
// an easing curve. A conductor (UIBlinkGroup) keeps one phase for all its targets, so every
// pending cue of a screen pulses in step, each in its own colours; UIBlinkSingle blinks one
// image and one text on its own; UIBlinkImageMultiple swings lists of images and texts back
// and forth in one colour pair.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace ui {

// The colour between two colours at a blend factor (not clamped: a curve may overshoot).
engine::Color32 blendColor(engine::Color32 from, engine::Color32 to, float t);
// The blink curve a scene leaves out: up from 0 to 1 and back within one phase.
engine::AnimationCurve defaultBlinkCurve();

// Paths below an object separated by ";", for the scene properties naming several parts.
std::vector<std::string> splitPaths(const std::string& paths);

class UIBlinkGroup_target;

// The sawtooth phase a conductor and a single blink run on: back to 0 above 1, the curve
// read, then the frame's step added; paused until triggered unless it plays by itself.
class BlinkPhase {
public:
    engine::AnimationCurve blinkCurve = defaultBlinkCurve();
    float speed = 1;
    bool autoPlay = true;

    void triggerBlinkAnimation() { isPaused_ = false; }
    void resumeBlinkAnimation() { isPaused_ = false; }
    void pauseBlinkAnimation() { isPaused_ = true; }
    bool isBlinking() const { return !isPaused_; }
    float phase() const { return phase_; }
    float curveValue() const { return curv_eval_; }

protected:
    void startPhase() { isPaused_ = !autoPlay; }
    // The blend factor of this frame.
    float advancePhase();

    bool isPaused_ = true;
    float phase_ = 0;
    float curv_eval_ = 0;
};

class UIBlinkGroup final : public engine::Cloneable<UIBlinkGroup>, public BlinkPhase {
public:
    // Pauses and puts every target back in its resting colour.
    void killBlinkAnimation();
    void addTarget(UIBlinkGroup_target* target);
    void removeTarget(UIBlinkGroup_target* target);

    std::size_t targetCount() const { return targets_.size(); }

protected:
    void start() override { startPhase(); }
    void update() override;

private:
    std::vector<engine::Handle<UIBlinkGroup_target>> targets_;
};

class UIBlinkGroup_target final : public engine::Cloneable<UIBlinkGroup_target> {
public:
    // How a scene names the parts: the conductor by object name or root path, the texts and
    // images by paths below this object ("" or left out: this object's own).
    std::string masterName;
    std::string textPaths;
    std::string imagePaths;
    engine::Color32 original{255, 255, 255, 255};
    engine::Color32 blinkLow{255, 255, 255, 255};
    engine::Color32 blinkHigh{255, 255, 255, 255};
    bool autoStart = false;

    void triggerBlinkAnimation() { isLocked_ = false; }
    void resumeBlinkAnimation() { isLocked_ = false; }
    // Locks; the resting colour comes back when asked.
    void pauseBlinkAnimation(bool originalColorOnPause);
    // Locks, restores the resting colour and hides the object unless asked to keep it.
    void killBlinkAnimation(bool keepGameObjActive);
    void resetColor() { setColor(original); }
    bool isBlinking() const;
    bool isLocked() const { return isLocked_; }

    // The colour of the first text, else of the first image, else opaque black.
    engine::Color32 color() const;
    void setColor(engine::Color32 c);

    UIBlinkGroup* master() const { return master_.get(); }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    engine::Handle<UIBlinkGroup> master_;
    std::vector<engine::Handle<engine::Text>> texts_;
    std::vector<engine::Handle<engine::Image>> images_;
    bool isLocked_ = true;
};

class UIBlinkSingle final : public engine::Cloneable<UIBlinkSingle>, public BlinkPhase {
public:
    // Paths below this object ("" this object's own; "-" none).
    std::string targetPath;
    std::string targetTxtPath = "-";
    engine::Color32 original{255, 255, 255, 255};
    engine::Color32 blinkHigh{255, 255, 255, 255};

    // Pauses and restores the resting colour on both parts.
    void killBlinkAnimation();
    void resetColor();

protected:
    void awake() override;
    void start() override { startPhase(); }
    void update() override;

private:
    engine::Handle<engine::Image> target_;
    engine::Handle<engine::Text> targetTxt_;
};

class UIBlinkImageMultiple final : public engine::Cloneable<UIBlinkImageMultiple> {
public:
    std::string imagePaths;
    std::string textPaths;
    engine::Color32 blinkLow{255, 255, 255, 255};
    engine::Color32 blinkHigh{255, 255, 255, 255};
    engine::AnimationCurve moveCurve = engine::AnimationCurve::linear(0, 0, 1, 1);
    float blinkSpeed = 1;
    bool autoStart = false;

    // The blink's start and stop (the component's own start() is its first frame).
    void startBlink() { isBlinking_ = true; }
    void stop() { isBlinking_ = false; }
    bool isBlinking() const { return isBlinking_; }
    void addTarget(engine::Image* img);
    void addTarget(engine::Text* txt);
    void changeTargetStatus_img(std::size_t index, bool on);
    void changeTargetStatus_txt(std::size_t index, bool on);
    float phase() const { return phase_; }
    std::size_t imageCount() const { return targets_.size(); }

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    std::vector<engine::Handle<engine::Image>> targets_;
    std::vector<bool> targets_state_;
    std::vector<engine::Handle<engine::Text>> textsTargets_;
    std::vector<bool> textsTargets_state_;
    float phase_ = 0;
    float direction_ = 1;
    bool isBlinking_ = false;
};

void registerBlinkComponents();

}  // namespace ui
