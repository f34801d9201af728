// CloneMap: which object of a cloned tree stands for which object of its template.
#pragma once

#include <unordered_map>

#include "engine/core/Object.h"

namespace engine {

class CloneMap {
public:
    void add(const Object* original, Object* copy) { map_[original] = copy; }

    // Points a handle into the template at the matching object of the clone; handles to
    // objects outside the template stay as they are.
    template <typename T>
    void remap(Handle<T>& handle) const {
        T* original = handle.get();
        if (original == nullptr) {
            return;
        }
        auto it = map_.find(static_cast<const Object*>(original));
        if (it != map_.end()) {
            handle = Handle<T>(static_cast<T*>(it->second));
        }
    }

    // The same for a plain pointer between components of the template.
    template <typename T>
    void remap(T*& pointer) const {
        if (pointer == nullptr) {
            return;
        }
        auto it = map_.find(static_cast<const Object*>(pointer));
        if (it != map_.end()) {
            pointer = static_cast<T*>(it->second);
        }
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

}  // namespace engine
