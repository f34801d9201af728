// Chat_ActorBackgroundsController: the characters' backgrounds and titles behind the chat
// panels, one pair per conversation, shown with its panel. They stand outside
// "ChatPanels", so dimming the panels leaves them as they are.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "script/I_CommandActor.h"

namespace chat {

using script::I_CommandActor;

class Chat_ActorBackgroundsController final
    : public engine::Cloneable<Chat_ActorBackgroundsController> {
public:
    // A conversation's background and title start hidden.
    void initActorBackground(I_CommandActor* owner);
    void internalShow(I_CommandActor* owner);
    void internalHide(I_CommandActor* owner);
    // The flash of a typing character over a group chat and the cover bars over offline
    // members: the group chat's looks, which this screen does not have yet.
    bool flashAnimationKillTrigger = false;
    bool fadeOutFlashTrigger = false;
    void fadeInflashBackground(I_CommandActor* actor, I_CommandActor* groupChat) {
        (void)actor;
        (void)groupChat;
    }
    std::optional<std::vector<bool>> getStatusList_CharHideBarsOnGroupChatPanel(
        I_CommandActor* groupChat) const {
        (void)groupChat;
        return std::nullopt;
    }
    void update_CharHideBarsOnGroupChatPanel(I_CommandActor* groupChat,
                                             const std::optional<std::vector<bool>>& bars) {
        (void)groupChat;
        (void)bars;
    }

private:
    static void setShown(I_CommandActor* owner, bool shown);
};

}  // namespace chat
