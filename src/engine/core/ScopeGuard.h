// ScopeGuard: runs a cleanup when the scope ends, also when a routine is stopped at a wait.
#pragma once

#include <utility>

namespace engine {

template <typename F>
class ScopeGuard {
public:
    explicit ScopeGuard(F cleanup) : cleanup_(std::move(cleanup)) {}
    ~ScopeGuard() {
        if (active_) {
            cleanup_();
        }
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    void dismiss() { active_ = false; }

private:
    F cleanup_;
    bool active_ = true;
};

}  // namespace engine
