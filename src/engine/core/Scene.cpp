// Scene: root objects and look-up by name.
#include "engine/core/Scene.h"

#include <algorithm>

namespace engine {

Scene::~Scene() {
    // Clearing here destroys the roots while roots_ and name_ are still whole, before the members'
    // own destruction begins.
    clear();
}

GameObject& Scene::createRoot(std::string name) {
    auto root = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *root;
    insertRoot(std::move(root));
    return ref;
}

void Scene::insertRoot(std::unique_ptr<GameObject> root) {
    root->ownerScene_ = this;
    root->parent_ = nullptr;
    // Taken before the move empties root; it stays valid when roots_ grows, since the vector moves
    // only the pointers.
    GameObject& ref = *root;
    roots_.push_back(std::move(root));
    ref.propagateActivity(ref.activeSelf_);
}

// Hands ownership to the caller, or returns null when the object is not a root of this scene.
std::unique_ptr<GameObject> Scene::removeRoot(GameObject& root) {
    auto it = std::find_if(roots_.begin(), roots_.end(),
                           [&root](const auto& r) { return r.get() == &root; });
    if (it == roots_.end()) {
        return nullptr;
    }
    std::unique_ptr<GameObject> owned = std::move(*it);
    roots_.erase(it);
    owned->ownerScene_ = nullptr;
    return owned;
}

void Scene::adopt(GameObject& object) {
    if (object.parent_ == nullptr && object.ownerScene_ == this) {
        return;
    }
    // Moving between scenes keeps the object active; only its owner changes.
    bool wasActive = object.activeInHierarchy_;
    std::unique_ptr<GameObject> owned = object.detach();
    if (!owned) {
        return;
    }
    owned->ownerScene_ = this;
    // An object that was inactive may have been held down only by its former parent, so its
    // activity is worked out again from its own flag.
    if (!wasActive) {
        owned->propagateActivity(owned->activeSelf_);
    }
    roots_.push_back(std::move(owned));
}

GameObject* Scene::find(std::string_view nameOrPath, FindMode mode) const {
    std::size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        // For "A/B/C", the roots named "A" are each asked for "B/C"; a miss or an unwanted
        // inactive match moves on to the next root of that name.
        std::string_view first = nameOrPath.substr(0, slash);
        for (const auto& root : roots_) {
            if (root->name() == first) {
                GameObject* found = root->find(nameOrPath.substr(slash + 1));
                if (found != nullptr &&
                    (mode == FindMode::IncludeInactive || found->activeInHierarchy())) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    for (const auto& root : roots_) {
        if (GameObject* found = root->findInTree(nameOrPath, mode)) {
            return found;
        }
    }
    return nullptr;
}

// Each root leaves roots_ before it is destroyed at the end of its pass, last root first; a root
// added meanwhile is destroyed too.
void Scene::clear() {
    while (!roots_.empty()) {
        std::unique_ptr<GameObject> root = std::move(roots_.back());
        roots_.pop_back();
        root->ownerScene_ = nullptr;
    }
}

}  // namespace engine
