// The parts of the Logic Storm board the engine drives: the pieces that travel on the board
// and swell while held, the answer bar, the countdown, the hearts, the curtain that opens
// each room and the tutorial panel. Their references to each other are paths in the scene.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/InputEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace minigames {

class LogicStorm;
class LogicStormAnswerBar;

class LogicStormPiece final : public engine::Cloneable<LogicStormPiece>,
                              public engine::IPointerDownHandler,
                              public engine::IPointerUpHandler,
                              public engine::ISelectable {
public:
    std::string textPath = "Text";
    std::string scalableBgPath = "ScalableBg";
    // Reaching 8 on this curve picks the piece (from 0.5 to 10 over the curve's values).
    engine::AnimationCurve animCurve = engine::AnimationCurve::linear(0, 0, 0.75f, 1);
    engine::AnimationCurve animCurve_answerMove = engine::AnimationCurve::easeInOut(0, 0, 1, 1);

    // Set by the engine when it deals the piece.
    engine::Handle<LogicStorm> master;
    engine::Handle<LogicStormAnswerBar> answerBar;
    engine::Handle<engine::GameObject> container;
    engine::Handle<engine::RectTransform> target;

    float scaleLerpTimer = 0;
    float scaleCounter = 0.5f;
    bool isMouseDown = false;
    bool lockClick = false;
    bool isAtRegularScale = true;

    void setText(const std::string& txt);
    const std::string& textValue() const { return text_; }
    engine::Text* label();
    engine::RectTransform* scalableBg();
    void onPointerDown();
    void onPointerUp();
    void lockClickAction() { lockClick = true; }

    void onPointerDown(engine::PointerEvent& event) override;
    void onPointerUp(engine::PointerEvent& event) override;
    // Submit held is a finger held on the piece; Left and Right walk the pieces.
    void onAction(engine::ActionEvent& event) override;
    bool isSelectable() const override;
    // On its path now (a dealt piece may wait at the path's entry).
    bool onPath() const;

protected:
    void start() override;
    void update() override;

private:
    void resolve();
    static engine::Routine selection(engine::Handle<LogicStormPiece> self);

    std::string text_;
    int baseFontSize_ = -1;
    engine::Handle<engine::Text> label_;
    engine::Handle<engine::RectTransform> bg_;
    engine::Handle<engine::CanvasGroup> group_;
};

class LogicStormAnswerBar final : public engine::Cloneable<LogicStormAnswerBar> {
public:
    std::string answerTextPath = "Answer";
    std::string answerTextShadowPath = "AnswerShadow";
    engine::AnimationCurve blinkScaleCurve = engine::AnimationCurve::easeInOut(0, 1.25f, 1, 1);
    engine::Handle<LogicStorm> master;
    float timeCounter = 0;

    // A piece arrives: judged by the engine, shown by mode when accepted.
    bool setAnswer(LogicStormPiece& piece);
    void resetAnswer();
    void resetAnswer(int targetWordLength);
    const std::string& shownText() const;
    engine::Text* answerText() const { return answer_.get(); }
    void init();

protected:
    void awake() override { init(); }
    void update() override;

private:
    void refresh();
    static engine::Routine received(engine::Handle<LogicStormAnswerBar> self);

    engine::Handle<engine::Text> answer_;
    engine::Handle<engine::Text> shadow_;
    engine::RoutineId pulse_ = 0;
};

class LogicStormCountdownBar final : public engine::Cloneable<LogicStormCountdownBar> {
public:
    std::string minAndSecPath = "MinAndSec";
    std::string miliPath = "Mili";
    engine::Handle<LogicStorm> master;
    float totalTimeSave = 600;
    float timeLeft = 600;
    int lastSec = -1;
    bool timesUp = false;
    bool isPaused = true;

    void setTime(float timeLeftInSec);
    void startTimer();
    void stopTimer() { isPaused = true; }
    engine::Text* minAndSec() const { return minAndSec_.get(); }
    engine::Text* mili() const { return mili_.get(); }
    void init();

protected:
    void awake() override { init(); }
    void update() override;

private:
    engine::Handle<engine::Text> minAndSec_;
    engine::Handle<engine::Text> mili_;
};

class LogicStormHealth final : public engine::Cloneable<LogicStormHealth> {
public:
    engine::AnimationCurve heartExplosionCurve = engine::AnimationCurve::linear(0, 1.4f, 1, 0);
    engine::Handle<LogicStorm> master;
    int health = 0;

    // Made ready before the board's first activation, so the engine can count on it.
    void init();
    void reset();
    void explodeHeart();
    void noHealthTrigger();
    int heartCount() const { return static_cast<int>(hearts_.size()); }
    engine::GameObject* heart(int i) const;

protected:
    void awake() override { init(); }

private:
    static engine::Routine lastAnimation(engine::Handle<LogicStormHealth> self, int index);

    std::vector<engine::Handle<engine::RectTransform>> hearts_;
    std::vector<engine::Vec2> hearts_OriginalSize;
    bool ready_ = false;
};

class LogicStormCurtain final : public engine::Cloneable<LogicStormCurtain> {
public:
    engine::AnimationCurve curtainAnimCurve = engine::AnimationCurve::easeInOut(0, 0, 1, 1);
    engine::AnimationCurve textAnimCurve = engine::AnimationCurve::linear(0, 0, 1, 1);
    float dtime_curtain = 0;
    bool isOpen = false;
    bool isMoving = false;

    void open();
    void close();
    void closeInsta();
    void changeText(const std::string& top, const std::string& bot);
    engine::Routine runIntro();
    void startIntro();
    engine::Text* topText() const { return topText_.get(); }
    void init();

protected:
    void awake() override { init(); }
    void start() override;

private:
    using Self = engine::Handle<LogicStormCurtain>;
    void place();
    static engine::Routine move(Self self);
    static engine::Routine intro(Self self);
    static engine::Routine textMove(Self self);

    engine::Handle<engine::RectTransform> top_;
    engine::Handle<engine::RectTransform> bot_;
    engine::Handle<engine::Text> topText_;
    engine::Handle<engine::Text> botText_;
    engine::RoutineId intro_ = 0;
};

class LogicStorm_tutorial final : public engine::Cloneable<LogicStorm_tutorial> {
public:
    bool killCoroutine = false;

    void show();
    void hide();
    engine::Button* skipBtn() const { return skip_.get(); }
    engine::Text* mainText() const { return main_.get(); }
    void init();

protected:
    void awake() override;

private:
    static engine::Routine typewriter(engine::Handle<LogicStorm_tutorial> self);

    engine::Handle<engine::Text> main_;
    engine::Handle<engine::Button> skip_;
};

}  // namespace minigames
