// Component: behaviour attached to a GameObject, with the lifecycle awake, onEnable, start,
// update, lateUpdate, onDisable, onDestroy, routines owned by it, and delayed calls by name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"

namespace engine {

class GameObject;
template <typename Derived>
constexpr unsigned frameCallsOf();
class CloneMap;

// A key per component class: finding a component of a final class compares keys instead
// of casting, which costs a string comparison per component with this compiler's casts.
using ComponentTypeKey = const void*;
template <typename T>
ComponentTypeKey componentTypeKey() {
    static const char key = 0;
    return &key;
}

class Component : public Object {
public:
    Component() = default;
    // A copy (made when a template is cloned) takes the scene-set values of its subclass
    // and none of the runtime state: no object, no routines, not yet awake.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    bool hasGameObject() const { return gameObject_ != nullptr; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabledCalled_; }

    // Starts a routine owned by this component; it stops when the object is deactivated
    // or destroyed. An inactive object cannot start routines: the call is logged and
    // returns 0.
    RoutineId startRoutine(Routine routine, std::string_view name);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();
    bool isRoutineRunning(RoutineId id) const;

    // Names a method for delayed calls (invoke). Register in awake(), where a clone
    // registers its own methods again.
    void registerInvocable(std::string name, std::function<void()> method);

    // A deep copy for template cloning; see Cloneable.
    virtual std::unique_ptr<Component> clone() const = 0;
    // The key of the component's own class (see Cloneable), or none.
    virtual ComponentTypeKey typeKey() const { return nullptr; }
    // After a clone, points references into the original tree at the clone's objects.
    virtual void remapReferences(const CloneMap& map) { (void)map; }

    // Which of the per-frame calls the component's class has code of its own for (see
    // Cloneable); the frame loop passes over the others without touching the component.
    enum FrameCall : unsigned { CallsUpdate = 1, CallsLateUpdate = 2 };
    virtual unsigned frameCalls() const { return CallsUpdate | CallsLateUpdate; }

protected:
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class GameObject;
    friend class RoutineScheduler;
    friend class FrameLoop;
    friend void invoke(Component& owner, std::string_view method, double delaySeconds);
    friend void cancelInvoke(Component& owner, std::string_view method);
    friend bool isInvoking(const Component& owner, std::string_view method);
    template <typename Derived>
    friend constexpr unsigned frameCallsOf();

    // Brings awake/onEnable/onDisable in line with the object's activity and the enabled
    // flag.
    void refreshLifecycle();
    void runDestroy();
    void trackRoutine(RoutineId id) { routines_.push_back(id); }
    void untrackRoutine(RoutineId id) { std::erase(routines_, id); }

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;
    bool destroyed_ = false;
    // Index in the frame loop's list of enabled components, or below 0 (see FrameLoop).
    int updateSlot_ = -1;
    std::vector<RoutineId> routines_;
    std::unordered_map<std::string, std::function<void()>> invocables_;
};

// Which per-frame calls `Derived` (or a class between it and Component) has code of its own
// for: a call it declares is its own, and so is one it declares where this cannot see (not
// public); one left to Component's empty body is not, and a frame passes over it. For
// frameCalls() of a class that derives from Component itself.
template <typename Derived>
constexpr unsigned frameCallsOf() {
    unsigned calls = 0;
    if constexpr (requires { &Derived::update; }) {
        if constexpr (!std::is_same_v<decltype(&Derived::update), void (Component::*)()>) {
            calls |= Component::CallsUpdate;
        }
    } else {
        calls |= Component::CallsUpdate;
    }
    if constexpr (requires { &Derived::lateUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&Derived::lateUpdate), void (Component::*)()>) {
            calls |= Component::CallsLateUpdate;
        }
    } else {
        calls |= Component::CallsLateUpdate;
    }
    return calls;
}

// Implements clone() by copy construction for components whose fields copy as they are.
template <typename Derived, typename Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    ComponentTypeKey typeKey() const override { return componentTypeKey<Derived>(); }
    unsigned frameCalls() const override { return frameCallsOf<Derived>(); }
};

// Calls the owner's method registered under `method` after `delaySeconds` of game time, as
// long as the owner stays active. An unknown name is logged.
void invoke(Component& owner, std::string_view method, double delaySeconds);
void cancelInvoke(Component& owner, std::string_view method);
bool isInvoking(const Component& owner, std::string_view method);

}  // namespace engine
