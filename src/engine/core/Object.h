// Object and Handle: engine objects carry a life token, and weak handles to them read as
// empty once the object has been destroyed, so "no longer exists" is a check, never a
// dangling pointer.
#pragma once

#include <atomic>
#include <memory>

namespace engine {

struct LifeToken {
    std::atomic<bool> alive{true};
};

class Object {
public:
    Object() : life_(std::make_shared<LifeToken>()) {}
    // A copy is a new object with a life of its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { markDestroyed(); }

    bool isAlive() const { return life_->alive.load(std::memory_order_acquire); }
    const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

protected:
    void markDestroyed() { life_->alive.store(false, std::memory_order_release); }

private:
    std::shared_ptr<LifeToken> life_;
};

// A weak reference to an Object. Handles may be copied on any thread; they are read (get)
// only on the main thread, which is the only one that destroys objects.
template <typename T>
class Handle {
public:
    Handle() = default;
    Handle(T* object)  // NOLINT: implicit, so that a pointer can be stored as a handle
        : token_(object != nullptr ? object->lifeToken() : nullptr), object_(object) {}

    T* get() const {
        return token_ && token_->alive.load(std::memory_order_acquire) ? object_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        token_.reset();
        object_ = nullptr;
    }
    // The object this handle was made for, alive or not; for identity only.
    const void* identity() const { return object_; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.object_ == b.object_; }

private:
    std::shared_ptr<LifeToken> token_;
    T* object_ = nullptr;
};

// A weak reference to an interface that an Object implements (a screen part, an actor):
// reads as none once the object is gone. Main thread, as Handle.
template <typename I>
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(I* target)  // NOLINT: implicit, as a pointer is passed on
        : life_(dynamic_cast<Object*>(target)), target_(life_ ? target : nullptr) {}

    I* get() const { return life_ ? target_ : nullptr; }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Handle<Object> life_;
    I* target_ = nullptr;
};

}  // namespace engine
