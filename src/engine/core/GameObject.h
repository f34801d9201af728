// GameObject: a named node of the scene tree with an active flag, children in sibling
// order (which is also drawing order) and components.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class Scene;

enum class FindMode { ActiveOnly, IncludeInactive };

class GameObject final : public Object {
public:
    explicit GameObject(std::string name);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // "Root/Child/Grandchild", for messages.
    std::string path() const;

    // Hierarchy. Children are owned by their parent, roots by their scene.
    GameObject* parent() const { return parent_; }
    Scene* scene() const;
    GameObject& createChild(std::string name);
    // Moves this object, with its subtree, to the end of newParent's children.
    void setParent(GameObject& newParent);
    std::size_t childCount() const { return children_.size(); }
    GameObject& child(std::size_t index) const { return *children_.at(index); }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    void setAsLastSibling() { setSiblingIndex(-1); }
    // A direct child by name (active or not), or none.
    GameObject* findChild(std::string_view name) const;
    // A descendant by a path of names separated by "/", or none.
    GameObject* find(std::string_view path) const;
    // This object or a descendant with the name, depth first in sibling order.
    GameObject* findInTree(std::string_view name, FindMode mode) const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    template <typename T, typename... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attachComponent(std::move(component));
        return ref;
    }
    Component& attachComponent(std::unique_ptr<Component> component);

    // The component as a T, or none. A final class is told by its key, others by a cast.
    template <typename T>
    static T* componentAs(Component* c) {
        using Plain = std::remove_const_t<T>;
        if constexpr (std::is_final_v<Plain>) {
            const ComponentTypeKey key = c->typeKey();
            if (key != nullptr) {
                return key == componentTypeKey<Plain>() ? static_cast<T*>(c) : nullptr;
            }
        }
        return dynamic_cast<T*>(c);
    }

    template <typename T>
    T* getComponent() const {
        for (std::size_t i = 0; i < components_.size(); ++i) {
            if (auto* t = componentIfA<T>(i)) {
                return t;
            }
        }
        return nullptr;
    }
    // This object and those above it to the root that hold a component of the type,
    // nearest first. Kept until some object's parent or components change, so a check
    // made every frame up the tree (canvas groups) visits only the holders.
    template <typename T>
    const std::vector<const GameObject*>& holdersUpward() const {
        static_assert(std::is_final_v<T>, "holders are kept for one final class at a time");
        return holdersUpward(componentTypeKey<T>(),
                             [](const GameObject& o) { return o.getComponent<T>() != nullptr; });
    }
    template <typename T>
    T* getComponentInChildren(FindMode mode = FindMode::ActiveOnly) const {
        if (mode == FindMode::ActiveOnly && !activeInHierarchy_) {
            return nullptr;
        }
        if (T* t = getComponent<T>()) {
            return t;
        }
        for (const auto& child : children_) {
            if (T* t = child->getComponentInChildren<T>(mode)) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T>
    void getComponentsInChildren(std::vector<T*>& out, FindMode mode = FindMode::ActiveOnly) const {
        if (mode == FindMode::ActiveOnly && !activeInHierarchy_) {
            return;
        }
        for (std::size_t i = 0; i < components_.size(); ++i) {
            if (auto* t = componentIfA<T>(i)) {
                out.push_back(t);
            }
        }
        for (const auto& child : children_) {
            child->getComponentsInChildren<T>(out, mode);
        }
    }
    std::size_t componentCount() const { return components_.size(); }
    Component& component(std::size_t index) const { return *components_.at(index); }

    Handle<GameObject> handle() { return Handle<GameObject>(this); }

    // A deep copy of a template, components included, as the last child of parent.
    // References between objects of the template point into the copy.
    static GameObject& instantiate(const GameObject& original, GameObject& parent);
    static GameObject& instantiate(const GameObject& original, Scene& scene);
    // Destroys the object at the end of the frame; its handles read empty from then on.
    static void destroy(GameObject& object);
    // Destroys the object and its subtree now.
    static void destroyImmediate(GameObject& object);
    bool isDestroyPending() const { return destroyPending_; }

private:
    friend class Scene;
    friend class FrameLoop;

    void propagateActivity(bool activeInHierarchy);
    void tearDown();
    std::unique_ptr<GameObject> detach();
    std::unique_ptr<GameObject> cloneTree(class CloneMap& map) const;
    // A deep copy whose references into the original point into the copy.
    static std::unique_ptr<GameObject> cloneWithReferences(const GameObject& original);
    void adoptChild(std::unique_ptr<GameObject> child);

    std::string name_;
    GameObject* parent_ = nullptr;
    Scene* ownerScene_ = nullptr;  // set on roots only
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    // Each component's key (Component::typeKey), beside it: a search for a final class
    // reads these few words and touches no component that is not the one looked for.
    std::vector<ComponentTypeKey> componentKeys_;

    const std::vector<const GameObject*>& holdersUpward(ComponentTypeKey key,
                                                        bool (*holds)(const GameObject&)) const;
    // Bumped when any object's parent or components change: what holdersUpward kept is
    // stale from then on.
    static void hierarchyChanged() { hierarchyGeneration_.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<std::uint64_t> hierarchyGeneration_;
    struct Holders {
        ComponentTypeKey key = nullptr;
        std::uint64_t generation = 0;
        std::vector<const GameObject*> objects;
    };
    mutable Holders holders_;

    template <typename T>
    T* componentIfA(std::size_t i) const {
        using Plain = std::remove_const_t<T>;
        if constexpr (std::is_final_v<Plain>) {
            const ComponentTypeKey key = componentKeys_[i];
            if (key != nullptr) {
                return key == componentTypeKey<Plain>() ? static_cast<T*>(components_[i].get())
                                                        : nullptr;
            }
        }
        return dynamic_cast<T*>(components_[i].get());
    }
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    bool tornDown_ = false;
};

void logMissingReferencedComponent(const GameObject& from, std::string_view path);

// An object that a scene names by its path below `from` ("" is `from` itself), or none; a
// path that leads nowhere is logged with both objects' paths, so the scene can be mended.
GameObject* referencedObject(GameObject& from, std::string_view path);

// The component of the kind on that object, or none (also logged).
template <typename T>
T* componentAt(GameObject& from, std::string_view path) {
    GameObject* object = referencedObject(from, path);
    T* component = object != nullptr ? object->template getComponent<T>() : nullptr;
    if (object != nullptr && component == nullptr) {
        logMissingReferencedComponent(from, path);
    }
    return component;
}

}  // namespace engine
