// Component: lifecycle, owned routines and delayed calls by name.
#include "engine/core/Component.h"

#include <algorithm>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

// Takes a component through awake, onEnable, onDisable and onDestroy, with flags recording which
// hooks have run so that repeated calls do nothing. refreshLifecycle compares the wanted state
// with enabledCalled_ and keeps the current FrameLoop's registration in step with it. Routines run
// in that loop's scheduler, while routines_ holds the ids this component owns. Delayed calls are
// ordinary owned routines, found again through a name built from the method's name.
Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() = default;

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    // Without an object only the flag is stored; refreshLifecycle dereferences gameObject_ and
    // reads the flag when it runs.
    if (gameObject_ != nullptr) {
        refreshLifecycle();
    }
}

void Component::refreshLifecycle() {
    if (destroyed_) {
        return;
    }
    FrameLoop* loop = FrameLoop::current();
    bool active = gameObject_->activeInHierarchy();
    if (active && !awoken_) {
        // Set before the hook, so a setEnabled() inside awake() cannot run awake() again. If
        // awake() disables the component, the nested refresh changes nothing and the check below
        // then skips onEnable().
        awoken_ = true;
        awake();
    }
    // awake() may have changed the object's activity; read it again.
    active = gameObject_->activeInHierarchy();
    bool shouldBeEnabled = active && enabled_;
    if (shouldBeEnabled && !enabledCalled_) {
        // Set before onEnable(), so that disabling from inside the hook takes the other branch and
        // gets its matching onDisable().
        enabledCalled_ = true;
        if (loop != nullptr) {
            loop->registerEnabled(*this);
        }
        onEnable();
    } else if (!shouldBeEnabled && enabledCalled_) {
        enabledCalled_ = false;
        if (loop != nullptr) {
            loop->unregisterEnabled(*this);
        }
        onDisable();
    }
    // Deactivating the object (not disabling the component) stops its routines.
    if (!active) {
        stopAllRoutines();
    }
}

void Component::runDestroy() {
    if (destroyed_) {
        return;
    }
    if (enabledCalled_) {
        enabledCalled_ = false;
        if (FrameLoop* loop = FrameLoop::current()) {
            loop->unregisterEnabled(*this);
        }
        onDisable();
    }
    // Comes after onDisable(), so routines started by that hook are stopped as well.
    stopAllRoutines();
    // From here startRoutine() refuses and refreshLifecycle() returns at once, even when called
    // from onDestroy().
    destroyed_ = true;
    if (awoken_) {
        onDestroy();
    }
    // Routines started by onDestroy cannot outlive the component.
    stopAllRoutines();
    markDestroyed();
}

RoutineId Component::startRoutine(Routine routine, std::string_view name) {
    FrameLoop* loop = FrameLoop::current();
    if (loop == nullptr || gameObject_ == nullptr || !gameObject_->activeInHierarchy() ||
        destroyed_) {
        EngineLog::error("Routine '" + std::string(name) + "' could not be started because " +
                         (gameObject_ != nullptr ? "the object '" + gameObject_->path() + "'"
                                                 : std::string("its component")) +
                         " is inactive");
        return 0;
    }
    return loop->routines().start(std::move(routine), name, this);
}

void Component::stopRoutine(RoutineId id) {
    if (FrameLoop* loop = FrameLoop::current()) {
        // An id this component does not own is ignored, so it cannot stop another's routine.
        if (std::find(routines_.begin(), routines_.end(), id) != routines_.end()) {
            loop->routines().stop(id);
        }
    }
}

void Component::stopAllRoutines() {
    if (routines_.empty()) {
        return;
    }
    if (FrameLoop* loop = FrameLoop::current()) {
        loop->routines().stopAllOwnedBy(*this);
    }
}

bool Component::isRoutineRunning(RoutineId id) const {
    return id != 0 && std::find(routines_.begin(), routines_.end(), id) != routines_.end();
}

void Component::registerInvocable(std::string name, std::function<void()> method) {
    invocables_[std::move(name)] = std::move(method);
}

namespace {

// The prefix keeps delayed calls apart from routines started under the plain name: "fire" becomes
// "invoke:fire".
std::string invokeRoutineName(std::string_view method) {
    return "invoke:" + std::string(method);
}

// Parameters are taken by value because the coroutine outlives the call that starts it; references
// could dangle across the wait.
Routine callAfter(double delaySeconds, std::function<void()> method) {
    co_await seconds(delaySeconds);
    method();
}

}  // namespace

void invoke(Component& owner, std::string_view method, double delaySeconds) {
    auto it = owner.invocables_.find(std::string(method));
    if (it == owner.invocables_.end()) {
        EngineLog::error("invoke: no method named '" + std::string(method) + "' on '" +
                         (owner.hasGameObject() ? owner.gameObject().path() : "?") + "'");
        return;
    }
    // Each call starts another routine, so invoking "fire" twice leaves two pending calls, and
    // cancelInvoke stops both.
    owner.startRoutine(callAfter(delaySeconds, it->second), invokeRoutineName(method));
}

void cancelInvoke(Component& owner, std::string_view method) {
    FrameLoop* loop = FrameLoop::current();
    if (loop == nullptr) {
        return;
    }
    std::string name = invokeRoutineName(method);
    // Iterates over a copy, since untrackRoutine() erases from routines_ and would invalidate the
    // loop.
    std::vector<RoutineId> ids = owner.routines_;
    for (RoutineId id : ids) {
        if (loop->routines().nameOf(id) == name) {
            loop->routines().stop(id);
        }
    }
}

bool isInvoking(const Component& owner, std::string_view method) {
    FrameLoop* loop = FrameLoop::current();
    if (loop == nullptr) {
        return false;
    }
    std::string name = invokeRoutineName(method);
    for (RoutineId id : owner.routines_) {
        if (loop->routines().nameOf(id) == name) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
