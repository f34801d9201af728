// Canvas groups down the tree.
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"

namespace engine {

float effectiveAlpha(const GameObject& object) {
    float alpha = 1;
    for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
        if (const auto* group = o->getComponent<CanvasGroup>();
            group != nullptr && group->enabled()) {
            alpha *= group->alpha;
        }
    }
    return alpha;
}

bool groupsAllowInteraction(const GameObject& object) {
    for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
        if (const auto* group = o->getComponent<CanvasGroup>();
            group != nullptr && group->enabled() && !group->interactable) {
            return false;
        }
    }
    return true;
}

bool groupsBlockRaycasts(const GameObject& object) {
    for (const GameObject* o = &object; o != nullptr; o = o->parent()) {
        if (const auto* group = o->getComponent<CanvasGroup>();
            group != nullptr && group->enabled() && !group->blocksRaycasts) {
            return false;
        }
    }
    return true;
}

}  // namespace engine
