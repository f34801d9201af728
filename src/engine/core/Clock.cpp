// Clock: frame time in real and virtual modes.
#include "engine/core/Clock.h"

#include <algorithm>

namespace engine {

// Takes one measurement per frame in beginFrame and derives from it the scaled, capped and
// uncapped times that the getters return. Virtual mode uses a fixed step instead of reading the
// steady clock. The functions in Time forward to the clock last given to setCurrentClock, and
// return zero while there is none.
Clock::Clock(ClockMode mode, double virtualStep)
    : mode_(mode), virtualStep_(virtualStep), start_(SteadyClock::now()), lastFrame_(start_) {}

void Clock::beginFrame() {
    double measured;
    if (mode_ == ClockMode::Virtual) {
        // The first frame measures zero, so time between construction and the first frame is not
        // counted.
        measured = frameCount_ == 0 ? 0.0 : virtualStep_;
    } else {
        SteadyClock::time_point now = SteadyClock::now();
        measured = frameCount_ == 0 ? 0.0 : std::chrono::duration<double>(now - lastFrame_).count();
        lastFrame_ = now;
    }
    measuredStep_ = measured;
    // A stall of 0.25 s at scale 0.5 gives an unscaled delta of 0.1 and a delta of 0.05, while
    // unscaled time advances by 0.25.
    unscaledDeltaTime_ = std::min(measured, maxDeltaTime);
    deltaTime_ = unscaledDeltaTime_ * timeScale_;
    time_ += deltaTime_;
    // Unscaled time follows the wall (or virtual) clock uncapped, so real-time waits and
    // script sleeps are not stretched by a slow frame.
    unscaledTime_.store(unscaledTime_.load(std::memory_order_relaxed) + measured,
                        std::memory_order_release);
    ++frameCount_;
}

double Clock::secondsUntilNextFrame() const {
    if (mode_ == ClockMode::Virtual) {
        return 0;
    }
    double elapsed = std::chrono::duration<double>(SteadyClock::now() - lastFrame_).count();
    return std::max(0.0, 1.0 / targetFrameRate_ - elapsed);
}

namespace Time {
namespace {
std::atomic<Clock*> current{nullptr};
}
double deltaTime() {
    Clock* c = current.load();
    return c ? c->deltaTime() : 0;
}
double unscaledDeltaTime() {
    Clock* c = current.load();
    return c ? c->unscaledDeltaTime() : 0;
}
double time() {
    Clock* c = current.load();
    return c ? c->time() : 0;
}
double unscaledTime() {
    Clock* c = current.load();
    return c ? c->unscaledTime() : 0;
}
std::int64_t frameCount() {
    Clock* c = current.load();
    return c ? c->frameCount() : 0;
}
// Keeps a bare pointer: clear or replace it before the clock is destroyed.
void setCurrentClock(Clock* clock) {
    current.store(clock);
}
Clock* currentClock() {
    return current.load();
}
}  // namespace Time

}  // namespace engine
