// GameObject: hierarchy, activity, components, cloning and destruction.
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cassert>

#include "engine/core/CloneMap.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

// Keeps a tree of named nodes in which a parent owns its children and a scene owns the roots.
// Moves go through detach and adoptChild, which hand the owning pointer over and then bring the
// subtree's effective activity in line with its new parent. Cloning builds an inert copy,
// redirects its references, and only then inserts it, so components wake in a finished tree.
// Destruction takes the object from its owner and lets the destructor run tearDown. A generation
// counter shared by all objects tells the cached upward searches when they are stale.
std::atomic<std::uint64_t> GameObject::hierarchyGeneration_{1};

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() {
    tearDown();
}

std::string GameObject::path() const {
    return parent_ != nullptr ? parent_->path() + "/" + name_ : name_;
}

// ownerScene_ is set on roots only, so the search climbs to the root first; a detached subtree
// yields null.
Scene* GameObject::scene() const {
    const GameObject* root = this;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    return root->ownerScene_;
}

GameObject& GameObject::createChild(std::string name) {
    auto child = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *child;
    adoptChild(std::move(child));
    return ref;
}

void GameObject::adoptChild(std::unique_ptr<GameObject> child) {
    hierarchyChanged();
    child->parent_ = this;
    child->ownerScene_ = nullptr;
    GameObject& ref = *child;
    children_.push_back(std::move(child));
    // A detach from a parent leaves activeInHierarchy_ as it was, so a move between two active
    // parents changes nothing here and refreshes no component.
    ref.propagateActivity(activeInHierarchy_ && ref.activeSelf_);
}

std::unique_ptr<GameObject> GameObject::detach() {
    hierarchyChanged();
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto& c) { return c.get() == this; });
        assert(it != siblings.end() && "a child is always among its parent's children");
        // Ownership leaves the slot before the erase; erasing a slot that still held the pointer
        // would delete this object in the middle of its own method.
        std::unique_ptr<GameObject> self = std::move(*it);
        siblings.erase(it);
        parent_ = nullptr;
        return self;
    }
    if (ownerScene_ != nullptr) {
        return ownerScene_->removeRoot(*this);
    }
    return nullptr;
}

void GameObject::setParent(GameObject& newParent) {
    // The walk starts at newParent itself, so it also refuses an object as its own parent. With A
    // above B above C, A.setParent(C) visits C, B, then A and stops. It must come before detach,
    // since a cycle would leave the subtree owning itself.
    for (const GameObject* p = &newParent; p != nullptr; p = p->parent_) {
        if (p == this) {
            EngineLog::error("setParent: '" + path() + "' cannot become a child of '" +
                             newParent.path() + "', which lies below it");
            return;
        }
    }
    std::unique_ptr<GameObject> self = detach();
    if (!self) {
        return;
    }
    newParent.adoptChild(std::move(self));
}

int GameObject::siblingIndex() const {
    const auto& siblings = parent_ != nullptr       ? parent_->children_
                           : ownerScene_ != nullptr ? ownerScene_->roots_
                                                    : children_;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// An index below zero or past the end means the last place. The order of siblings affects neither
// parents nor components, so the hierarchy generation stays as it is.
void GameObject::setSiblingIndex(int index) {
    auto* siblings = parent_ != nullptr       ? &parent_->children_
                     : ownerScene_ != nullptr ? &ownerScene_->roots_
                                              : nullptr;
    if (siblings == nullptr) {
        return;
    }
    int from = siblingIndex();
    int last = static_cast<int>(siblings->size()) - 1;
    int to = index < 0 || index > last ? last : index;
    if (from == to) {
        return;
    }
    std::unique_ptr<GameObject> self = std::move((*siblings)[from]);
    siblings->erase(siblings->begin() + from);
    // The index counts places after the removal: moving A from 0 to 2 in A, B, C, D leaves B, C,
    // D, and inserting at 2 gives B, C, A, D.
    siblings->insert(siblings->begin() + to, std::move(self));
}

GameObject* GameObject::findChild(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) {
            return child.get();
        }
    }
    return nullptr;
}

// Each step takes the first direct child with the name and never backtracks: if two children are
// called B and only the second has a C, "B/C" finds nothing. Empty parts are skipped, so "B//C"
// equals "B/C" and an empty path gives this object.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* node = this;
    while (!path.empty() && node != nullptr) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!part.empty()) {
            node = node->findChild(part);
        }
    }
    return const_cast<GameObject*>(node);
}

GameObject* GameObject::findInTree(std::string_view name, FindMode mode) const {
    // An inactive object has no active descendants, so the whole branch can be skipped.
    if (mode == FindMode::ActiveOnly && !activeInHierarchy_) {
        return nullptr;
    }
    if (name_ == name) {
        return const_cast<GameObject*>(this);
    }
    for (const auto& child : children_) {
        if (GameObject* found = child->findInTree(name, mode)) {
            return found;
        }
    }
    return nullptr;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    // A root counts as having an active parent while a scene owns it; a detached object stays
    // inactive whatever its own flag says.
    bool parentActive = parent_ != nullptr ? parent_->activeInHierarchy_ : ownerScene_ != nullptr;
    propagateActivity(active && parentActive);
}

void GameObject::propagateActivity(bool activeInHierarchy) {
    // An unchanged value ends the walk, because the subtree below already agrees with it. A child
    // switched off by itself is therefore passed over when its parent turns on or off.
    if (activeInHierarchy_ == activeInHierarchy || tornDown_) {
        return;
    }
    activeInHierarchy_ = activeInHierarchy;
    // Components may add components or children from their callbacks; walk by index.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        components_[i]->refreshLifecycle();
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        GameObject& child = *children_[i];
        // Reads the field and not the parameter, since a component callback above may have changed
        // this object's activity again.
        child.propagateActivity(activeInHierarchy_ && child.activeSelf_);
    }
}

Component& GameObject::attachComponent(std::unique_ptr<Component> component) {
    hierarchyChanged();
    component->gameObject_ = this;
    Component& ref = *component;
    // componentKeys_ and components_ must grow together, because componentIfA uses one index for
    // both.
    componentKeys_.push_back(component->typeKey());
    components_.push_back(std::move(component));
    if (const FrameLoop* loop = FrameLoop::current(); loop != nullptr) {
        if (const auto& hook = loop->componentAttachHook()) {
            hook(ref);
        }
    }
    // Comes after the hook, so the hook sees the component attached but before this refresh of its
    // lifecycle.
    ref.refreshLifecycle();
    return ref;
}

// Fills the vectors directly instead of calling attachComponent or adoptChild, so no hook or
// lifecycle refresh runs and the copy stays inactive in the hierarchy. The map pairs originals
// with copies for the later remapping.
std::unique_ptr<GameObject> GameObject::cloneTree(CloneMap& map) const {
    auto copy = std::make_unique<GameObject>(name_);
    copy->activeSelf_ = activeSelf_;
    map.add(this, copy.get());
    for (const auto& c : components_) {
        std::unique_ptr<Component> cc = c->clone();
        cc->gameObject_ = copy.get();
        map.add(c.get(), cc.get());
        copy->componentKeys_.push_back(cc->typeKey());
        copy->components_.push_back(std::move(cc));
    }
    for (const auto& child : children_) {
        std::unique_ptr<GameObject> cchild = child->cloneTree(map);
        cchild->parent_ = copy.get();
        copy->children_.push_back(std::move(cchild));
    }
    return copy;
}

namespace {

// A separate pass after cloning, because a component may refer to an object later in the tree,
// which had no copy yet when the component was cloned.
void remapTree(GameObject& node, const CloneMap& map) {
    for (std::size_t i = 0; i < node.componentCount(); ++i) {
        node.component(i).remapReferences(map);
    }
    for (std::size_t i = 0; i < node.childCount(); ++i) {
        remapTree(node.child(i), map);
    }
}

}  // namespace

std::unique_ptr<GameObject> GameObject::cloneWithReferences(const GameObject& original) {
    CloneMap map;
    std::unique_ptr<GameObject> copy = original.cloneTree(map);
    remapTree(*copy, map);
    return copy;
}

GameObject& GameObject::instantiate(const GameObject& original, GameObject& parent) {
    std::unique_ptr<GameObject> copy = cloneWithReferences(original);
    GameObject& ref = *copy;
    // Adoption may activate the copy, so its references must already be remapped by now.
    parent.adoptChild(std::move(copy));
    return ref;
}

GameObject& GameObject::instantiate(const GameObject& original, Scene& scene) {
    std::unique_ptr<GameObject> copy = cloneWithReferences(original);
    GameObject& ref = *copy;
    scene.insertRoot(std::move(copy));
    return ref;
}

void GameObject::destroy(GameObject& object) {
    if (object.destroyPending_ || object.tornDown_) {
        return;
    }
    // Stays set, so repeated calls before the deferred destruction queue the object only once.
    object.destroyPending_ = true;
    if (FrameLoop* loop = FrameLoop::current()) {
        loop->deferDestroy(object);
    } else {
        destroyImmediate(object);
    }
}

void GameObject::destroyImmediate(GameObject& object) {
    if (object.tornDown_) {
        return;
    }
    // When detach returns the object, it dies as this pointer leaves scope, and the destructor
    // calls tearDown. The caller's reference is invalid afterwards.
    std::unique_ptr<GameObject> owned = object.detach();
    // Without an owner (never the case for objects made through the API) the caller keeps
    // the object; tear it down all the same so its handles read empty.
    if (!owned) {
        object.tearDown();
    }
}

void GameObject::tearDown() {
    if (tornDown_) {
        return;
    }
    // Disable the whole subtree first, then destroy components, then the children.
    propagateActivity(false);
    // Must follow propagateActivity, which does nothing once this flag is set. From here on the
    // object cannot be reactivated, and the destructor's second call to tearDown returns at once.
    tornDown_ = true;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        components_[i]->runDestroy();
    }
    markDestroyed();
    hierarchyChanged();
    while (!children_.empty()) {
        // Children go last to first, each out of the vector and without a parent before its
        // destructor runs, so its teardown cannot climb into this half-destroyed object. The
        // components' memory is released only after the children are gone.
        std::unique_ptr<GameObject> child = std::move(children_.back());
        children_.pop_back();
        child->parent_ = nullptr;
    }
    components_.clear();
    componentKeys_.clear();
}

// Each object remembers the result for one key, so asking in turn for two types rebuilds the list
// every time. The returned reference shows new contents after the next rebuild on the same object.
const std::vector<const GameObject*>& GameObject::holdersUpward(
    ComponentTypeKey key, bool (*holds)(const GameObject&)) const {
    const std::uint64_t generation = hierarchyGeneration_.load(std::memory_order_relaxed);
    // The counter starts at 1 and a fresh cache at 0, so the first call always builds the list.
    if (holders_.key != key || holders_.generation != generation) {
        holders_.objects.clear();
        for (const GameObject* o = this; o != nullptr; o = o->parent_) {
            if (holds(*o)) {
                holders_.objects.push_back(o);
            }
        }
        holders_.key = key;
        holders_.generation = generation;
    }
    return holders_.objects;
}

// Logs the failure itself and returns null, so componentAt adds its own warning only when the
// object exists but the component does not.
GameObject* referencedObject(GameObject& from, std::string_view path) {
    GameObject* object = from.find(path);
    if (object == nullptr) {
        EngineLog::warning(from.path() + " names \"" + std::string(path) +
                           "\", which is not an object below it");
    }
    return object;
}

void logMissingReferencedComponent(const GameObject& from, std::string_view path) {
    EngineLog::warning(from.path() + " names \"" + std::string(path) +
                       "\", which lacks the component it needs");
}

}  // namespace engine
