// IntroFlashingSubtitles: the opening cinematic of a fresh game. Over an elevator with its
// own music, subtitle lines slide in one after another, alternately from the left and from
// the right, and type themselves out, while the screen glitches and, near the end, pulses
// like a heartbeat; then the screen fades to black and the game restarts into the first
// chapter. It plays only when a new game from the start asked for it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/Routine.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"

namespace fx {

class IntroFlashingSubtitles final : public engine::Cloneable<IntroFlashingSubtitles>,
                                     public game::I_IntroSubtitles,
                                     public game::UsesScreenSeams {
public:
    float initialWaitTime = 1;
    // The subtitle labels by path, in order of appearance.
    std::vector<std::string> subsPaths;
    // Per subtitle: the real-time pause before it slides in, and its time per character.
    std::vector<float> triggerTimeStamps;
    std::vector<float> subsTypewritterTimePerChar;
    std::string backgroundPath = "Background";
    engine::AnimationCurve slideInSubCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    static IntroFlashingSubtitles* Instance();

    void run() override;
    void endIntro();
    void displayBackground();

    bool isRunning = false;
    std::vector<engine::Vec2> subs_OrigTransform;
    engine::Text* sub(std::size_t i) const;
    std::size_t subCount() const { return subs_.size(); }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<IntroFlashingSubtitles>;
    static engine::Routine runAnimation(Self self);
    static engine::Routine subSlideAnimation(Self self, std::size_t subIndex, bool slideFromLeft);
    static engine::Routine subTypewritterAnimation(Self self, std::size_t subIndex);

    std::vector<engine::Handle<engine::Text>> subs_;
    engine::Handle<engine::GameObject> background_;
};

// The nineteen heartbeat intervals of the intro's end, in seconds.
const std::vector<float>& introHeartBeatIntervals();

void registerIntroComponents();

}  // namespace fx
