// The contact bar: it slides in from the right edge of the messenger with one icon per
// conversation that is not on screen — the character's or group's picture, and for a
// character a beating heart and a points counter. An icon blinks and moves to the top when
// its conversation has something new; tapping it opens that conversation. A character who
// dies gets a dark icon with a cross after a short count-down.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"
#include "ui/UIBlink.h"
#include "ui/UIMotion.h"

namespace chat {

using script::I_CommandActor;

class ChatUserSelectionIcon final : public engine::Cloneable<ChatUserSelectionIcon>,
                                    public game::I_ContactIcon,
                                    public game::UsesScreenSeams {
public:
    // The jump of the points text, over 0 to 1 s: up and back.
    engine::AnimationCurve APTextJumpOnChangeAnimCurve =
        engine::AnimationCurve({{0, 0, 0, 0}, {0.25f, 1, 0, 0}, {1, 0, 0, 0}});

    void setButtonTriggerEvent(std::function<void()> action);
    void internalOnClickAction();
    void setHasNewMessage(bool hasNew);
    bool hasUnreadMessages() const;
    void showUserSelectionIcon();
    void hideUserSelectionIcon();
    bool isHidden() const { return isHidden_; }
    void sendToTop() override;
    void sendToBot() override;
    void setHeartRate(float bpm);
    float heartRate() const;
    void setAPCurrentValue(int points);
    std::string shownPoints() const;
    void setStateToPlayerDeath(bool dead) override;
    bool looksDead() const { return dead_; }
    engine::Routine animatePlayerDeath() override;
    bool isCharacterIcon() const { return heartPointsContainer_.get() != nullptr; }
    engine::Button* button() const { return btn_.get(); }

    // The bar runs the icon's animations, so they go on while the icon is hidden.
    engine::Component* runner = nullptr;

protected:
    void awake() override;

private:
    static engine::Routine slideOffScreen(engine::Handle<ChatUserSelectionIcon> self);
    static engine::Routine animateAPpointsChange(engine::Handle<ChatUserSelectionIcon> self);
    static engine::Routine deathRoutine(engine::Handle<ChatUserSelectionIcon> self);
    void startOnRunner(engine::Routine routine, const char* name);

    engine::Handle<ui::UIBlinkGroup_target> newMsgBlinkAnimation_;
    engine::Handle<engine::Image> background_;
    engine::Handle<engine::Image> userImg_;
    engine::Handle<engine::Image> deathCrossImg_;
    engine::Handle<ui::PulseObject> heartPulse_;
    engine::Handle<engine::Text> APPointsText_;
    engine::Handle<engine::RectTransform> rt_;
    engine::Handle<engine::LayoutElement> layoutElem_;
    engine::Handle<engine::Button> btn_;
    engine::Handle<engine::GameObject> heartPointsContainer_;
    bool isHidden_ = false;
    bool isPlayingSlideOffScreenAnimation_ = false;
    bool blockSlideOffScreenAnimationFromHidingChatUser_ = false;
    bool isAnimatingAPpointsChange_ = false;
    bool dead_ = false;
};

class Chat_RightBar final : public engine::Cloneable<Chat_RightBar>,
                            public game::I_ContactBar,
                            public game::UsesScreenSeams {
public:
    void addUserSelectionIcon(I_CommandActor* actor, std::function<void()> onClick);
    void setUserSelectionIcon_Visibility(bool visible, I_CommandActor* actor);
    void userSelectionIcon_hasNewMessage(I_CommandActor* actor);
    int countUsersWithUnreadMessagesStatus() const;
    bool isActorBeingDisplayed(const I_CommandActor* actor) const;
    void setHeartRate(I_CommandActor* actor, float bpm);
    void setAPCurrentValue(I_CommandActor* actor, int points);
    ChatUserSelectionIcon* icon(const I_CommandActor* actor) const;
    game::I_ContactIcon* getChatUserSelectionIcon(I_CommandActor* actor) override {
        return icon(actor);
    }
    bool getIsOpen() const { return isOpen; }
    void scrollToTop() override;
    // The shell sets isOpen, then slides.
    void slideRightBar(bool open);
    bool isOpen = false;

protected:
    void awake() override;

private:
    static engine::Routine slide(engine::Handle<Chat_RightBar> self, bool open);
    // A character without an icon is told once that its heart and points go nowhere.
    void noIcon(const I_CommandActor* actor, const char* what);

    engine::Handle<engine::RectTransform> rt_rightBar_;
    engine::Handle<engine::ScrollRect> sr_rightBar_;
    engine::Handle<engine::GameObject> chatUsersPanel_;
    std::map<std::string, engine::Handle<ChatUserSelectionIcon>> userSelectionIcons_;
    std::set<std::string> toldNoIcon_;
    float xHiddenPos_ = 0;
    engine::RoutineId slideRoutine_ = 0;
};

}  // namespace chat
