// PlayerDeathEffects: a participant's death staged on the phone. Input is blocked, the
// contact bar slides in with the victim's icon on top, a hum sounds, the icon's heart races
// and stops, two title bars sweep across the screen while a voice announces the
// elimination and speaks the victim's name, the screen glitches, and the victim shows
// offline. It also brings a participant back. Each participant's state is the story flag
// "isAlive_" + its actor tag.
#pragma once

#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/ActorRef.h"
#include "game/ScreenParts.h"

namespace fx {

class PlayerDeathEffects final : public engine::Cloneable<PlayerDeathEffects>,
                                 public game::I_PlayerDeathEffects,
                                 public game::UsesScreenSeams {
public:
    std::string rayCastBlockerBgImgPath = "RayCastBlocker";
    std::string titleBarLeftPath = "TitleBarLeft";
    std::string titleBarRightPath = "TitleBarRight";
    // A fast entry, a slow middle where the two bars meet, a fast exit.
    engine::AnimationCurve titleBarSlideCurve{
        {{0, 0, 0, 2.5f}, {0.5f, 0.5f, 0.15f, 0.15f}, {1, 1, 2.5f, 0}}};

    static PlayerDeathEffects* Instance();

    void playerDeath(game::I_CommandActor* target) override;
    void resurrectPlayer(game::I_CommandActor* target) override;

    // While a death plays, nothing below reaches a tap or a key.
    bool isBlocking() const;
    int runningDeaths() const { return running_; }
    engine::RectTransform* titleBarLeft() const { return titleBarLeft_.get(); }
    engine::RectTransform* titleBarRight() const { return titleBarRight_.get(); }

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    using Self = engine::Handle<PlayerDeathEffects>;
    static engine::Routine IE_playerDeath(Self self, game::ActorRef target);
    static engine::Routine IE_slideTitleBars(Self self, std::string targetTag);
    void setBlocking(bool block);

    engine::Handle<engine::Image> rayCastBlockerBgImg_;
    engine::Handle<engine::RectTransform> titleBarLeft_;
    engine::Handle<engine::RectTransform> titleBarRight_;
    int running_ = 0;
};

void registerPlayerDeathEffectsComponents();

}  // namespace fx
