// Motion helpers: PulseObject makes elements beat by scaling them along a curve (the hearts
// of the contact icons and the main menu) and can shrink them away; SwirlOutlines moves the
// outlines of texts along a curve.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Geometry.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace ui {

// A beat: up to 1.3 times the size and back within one phase.
engine::AnimationCurve defaultPulseCurve();

class PulseObject final : public engine::Cloneable<PulseObject> {
public:
    // Targets by paths below this object, ";" between them ("" or left out: this object).
    std::string targetPaths;
    engine::AnimationCurve pulseCurve = defaultPulseCurve();
    engine::AnimationCurve shrinkCurve = engine::AnimationCurve::linear(0, 1, 1, 0);
    float speed = 1;  // beats a second
    bool autoRun = false;

    void pulse();
    void stop() { isRunning_ = false; }
    // Stops beating and shrinks the targets away in half a second.
    void shrink();
    void addTarget(engine::RectTransform* target);
    bool isRunning() const { return isRunning_; }
    std::size_t targetCount() const { return targets_.size(); }

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    static engine::Routine shrinkRoutine(engine::Handle<PulseObject> self);
    void record(engine::RectTransform* target);

    std::vector<engine::Handle<engine::RectTransform>> targets_;
    std::vector<engine::Vec2> scales_;  // each target's starting scale
    std::vector<engine::Handle<engine::RectTransform>> waiting_;
    float phase_ = 0;
    bool loading_ = true;
    bool isRunning_ = false;
    engine::RoutineId shrinkId_ = 0;
};

class SwirlOutlines final : public engine::Cloneable<SwirlOutlines> {
public:
    std::string targetPaths;
    engine::AnimationCurve swirlCurve = defaultPulseCurve();
    float speed = 1;
    bool autoRun = false;

    void swirl() { isRunning_ = true; }
    void addTarget(engine::Text* target);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    std::vector<engine::Handle<engine::Text>> targets_;
    std::vector<engine::Vec2> offsets_;
    std::vector<engine::Handle<engine::Text>> waiting_;
    float phase_ = 0;
    bool loading_ = true;
    bool isRunning_ = false;
};

void registerMotionComponents();

}  // namespace ui
