#include "chat/Chat_ActorBackgroundsController.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace chat {

void Chat_ActorBackgroundsController::setShown(I_CommandActor* owner, bool shown) {
    if (owner == nullptr) {
        return;
    }
    if (engine::Text* title = owner->getChatPanelTitle()) {
        title->gameObject().setActive(shown);
    }
    if (engine::Image* background = owner->getChatPanelBackground()) {
        background->gameObject().setActive(shown);
    }
}

void Chat_ActorBackgroundsController::initActorBackground(I_CommandActor* owner) {
    setShown(owner, false);
}

void Chat_ActorBackgroundsController::internalShow(I_CommandActor* owner) {
    setShown(owner, true);
}

void Chat_ActorBackgroundsController::internalHide(I_CommandActor* owner) {
    setShown(owner, false);
}

}  // namespace chat
