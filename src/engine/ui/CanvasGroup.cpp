// Canvas groups down the tree.
#include "engine/ui/CanvasGroup.h"

#include "engine/core/GameObject.h"

namespace engine {

namespace {

// Whether an enabled group on the object or an ancestor answers yes.
template <typename Test>
bool anyGroup(const GameObject& object, Test test) {
    for (const GameObject* o : object.holdersUpward<CanvasGroup>()) {
        if (const auto* group = o->getComponent<CanvasGroup>();
            group != nullptr && group->enabled() && test(*group)) {
            return true;
        }
    }
    return false;
}

}  // namespace

float effectiveAlpha(const GameObject& object) {
    float alpha = 1;
    anyGroup(object, [&alpha](const CanvasGroup& g) {
        alpha *= g.alpha;
        return false;
    });
    return alpha;
}

bool groupsAllowInteraction(const GameObject& object) {
    return !anyGroup(object, [](const CanvasGroup& g) { return !g.interactable; });
}

bool groupsBlockRaycasts(const GameObject& object) {
    return !anyGroup(object, [](const CanvasGroup& g) { return !g.blocksRaycasts; });
}

}  // namespace engine
