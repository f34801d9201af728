// CanvasGroup: opacity, interactability and raycast blocking for a whole subtree. Alphas
// multiply down the tree; a group that does not block raycasts lets taps through to what
// lies below; a group that is not interactable turns the buttons below it off.
#pragma once

#include "engine/core/Component.h"

namespace engine {

class GameObject;

class CanvasGroup final : public Cloneable<CanvasGroup> {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// The product of the alphas of the enabled groups on the object and its ancestors.
float effectiveAlpha(const GameObject& object);
// False when an enabled group on the object or an ancestor is not interactable.
bool groupsAllowInteraction(const GameObject& object);
// False when an enabled group on the object or an ancestor does not block raycasts.
bool groupsBlockRaycasts(const GameObject& object);

}  // namespace engine
