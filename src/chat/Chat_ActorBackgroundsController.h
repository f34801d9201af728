// Chat_ActorBackgroundsController: the conversations' backgrounds and titles behind the
// messages, the one of the panel on screen shown and the others hidden. In a group chat the
// background of the member who is typing flashes over the group's while the messages dim,
// and fades out when their message arrives. A group's background can carry cover bars, one
// per member, that hide that member's part of the picture while the member is offline; their
// states are saved with the group's panel. Backgrounds and titles stand outside
// "ChatPanels", so dimming the panels leaves them as they are.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/ScreenParts.h"
#include "script/I_CommandActor.h"

namespace chat {

using script::I_CommandActor;

// The cover bars of a group's background: each bar's object name ends with the tag of the
// member it covers; `activeBars` is what the group's panel saves.
class characterBackgroundCoverBarsController final
    : public engine::Cloneable<characterBackgroundCoverBarsController> {
public:
    // The bars by paths below this object, ";" between them.
    std::string barPaths;

    void showBar(const I_CommandActor* actor);
    void hideBar(const I_CommandActor* actor);
    void updateBarStates(const std::vector<bool>& states);
    const std::vector<bool>& activeBars() const { return activeBars_; }
    engine::CanvasGroup* barGroup(std::size_t i) const { return cGroups_.at(i).get(); }
    std::size_t barCount() const { return bars_.size(); }
    // How far below the top of the background the members' pictures and bars reach: the
    // strip the group's messages stay under.
    float stripDepth() const;

protected:
    void awake() override;

private:
    static engine::Routine IE_hideBar(engine::Handle<characterBackgroundCoverBarsController> self,
                                      std::size_t index);
    template <typename F>
    void forBarsOf(const I_CommandActor* actor, F&& f);

    std::vector<engine::Handle<engine::Image>> bars_;
    std::vector<engine::Handle<engine::CanvasGroup>> cGroups_;
    std::vector<bool> activeBars_;
    std::vector<engine::RoutineId> fades_;
};

class Chat_ActorBackgroundsController final
    : public engine::Cloneable<Chat_ActorBackgroundsController>,
      public game::UsesScreenSeams {
public:
    // The object the titles stand in, by its path below this one; without it nothing is set
    // up.
    std::string chatTitleTextContainerPath = "Titles";

    // Sets up an owner's background (hidden) and title; false when nothing was set up.
    bool initActorBackground(I_CommandActor* owner);
    // Stop a flash, then show or hide the owner's background and title once none runs.
    void show(I_CommandActor* owner);
    void hide(I_CommandActor* owner);
    // A member typing in the group chat on screen: their background flashes over it.
    void fadeInflashBackground(I_CommandActor* actor);
    void fadeOutFlashBackground() { fadeOutFlashTrigger = true; }
    void killFlashBackground() { flashAnimationKillTrigger = true; }
    void show_CharHideBarOnGroupChatPanel(const I_CommandActor* group,
                                          const I_CommandActor* member);
    void hide_CharHideBarOnGroupChatPanel(const I_CommandActor* group,
                                          const I_CommandActor* member);
    void update_CharHideBarsOnGroupChatPanel(const I_CommandActor* group,
                                             const std::optional<std::vector<bool>>& states);
    std::optional<std::vector<bool>> getStatusList_CharHideBarsOnGroupChatPanel(
        const I_CommandActor* group) const;
    characterBackgroundCoverBarsController* coverBars(const I_CommandActor* group) const;
    float backgroundAlpha(const I_CommandActor* owner) const;
    bool isRunningflashAnimation() const { return isRunningflashAnimation_; }

    bool fadeOutFlashTrigger = false;
    bool flashAnimationKillTrigger = false;

private:
    void findTitleContainer();
    struct BackgroundAndChatTitle {
        engine::Handle<characterBackgroundCoverBarsController> charCoverBars;
        engine::Handle<engine::Image> background;
        engine::Handle<engine::CanvasGroup> backgroundCanvasGroup;
        engine::Handle<engine::Text> ChatOwnerTitle;
    };
    const BackgroundAndChatTitle* record(const I_CommandActor* owner) const;
    static engine::Routine internalShowHide(engine::Handle<Chat_ActorBackgroundsController> self,
                                            I_CommandActor* owner, bool show);
    static engine::Routine internalFlashBackground(
        engine::Handle<Chat_ActorBackgroundsController> self, float duration,
        I_CommandActor* actor);

    engine::Handle<engine::GameObject> chatTitleTextContainer_;
    std::map<std::string, BackgroundAndChatTitle> backgrounds_;
    bool isRunningflashAnimation_ = false;
};

}  // namespace chat
