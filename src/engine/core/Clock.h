// The one clock of the frame loop: scaled and unscaled frame time, frame count and the
// frame-rate target, running on the wall clock or on fixed virtual steps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

enum class ClockMode { Real, Virtual };

class Clock {
public:
    static constexpr double maxDeltaTime = 0.1;
    static constexpr int normalFrameRate = 120;
    static constexpr int powerSavingFrameRate = 30;

    explicit Clock(ClockMode mode, double virtualStep = 1.0 / 60.0);

    ClockMode mode() const { return mode_; }

    // Starts a new frame: measures (or, in virtual mode, steps) the time since the last one.
    void beginFrame();

    // Scaled frame time, capped at maxDeltaTime; zero before the first frame.
    double deltaTime() const { return deltaTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    // The time the last frame measured (or stepped), before the cap: what a journal keeps so
    // that a replay steps the same frames.
    double measuredStep() const { return measuredStep_; }
    // Scaled game time since the clock was made; what seconds() waits on.
    double time() const { return time_; }
    // Unscaled, uncapped time since the clock was made: the wall clock in real mode, the sum
    // of steps in virtual mode. What realSeconds() and script sleeps wait on. Readable from
    // any thread.
    double unscaledTime() const { return unscaledTime_.load(std::memory_order_acquire); }
    std::int64_t frameCount() const { return frameCount_; }

    double timeScale() const { return timeScale_; }
    void setTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }

    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : normalFrameRate; }
    void setPowerSaving(bool on) {
        setTargetFrameRate(on ? powerSavingFrameRate : normalFrameRate);
    }

    // Seconds of wall time left until the next frame is due under the target rate; zero in
    // virtual mode, where frames follow each other at once.
    double secondsUntilNextFrame() const;

    // Sets the step of virtual mode (tests use small steps to sample animations finely).
    void setVirtualStep(double step) { virtualStep_ = step; }
    double virtualStep() const { return virtualStep_; }

private:
    using SteadyClock = std::chrono::steady_clock;

    ClockMode mode_;
    double virtualStep_;
    double timeScale_ = 1.0;
    int targetFrameRate_ = normalFrameRate;
    double deltaTime_ = 0;
    double unscaledDeltaTime_ = 0;
    double measuredStep_ = 0;
    double time_ = 0;
    std::atomic<double> unscaledTime_{0};
    std::int64_t frameCount_ = 0;
    SteadyClock::time_point start_;
    SteadyClock::time_point lastFrame_;
};

// The clock of the running frame loop, for code that reads time the way screen code does
// (Time::deltaTime()). Main thread only, except unscaledTime.
namespace Time {
double deltaTime();
double unscaledDeltaTime();
double time();
double unscaledTime();
std::int64_t frameCount();
void setCurrentClock(Clock* clock);
Clock* currentClock();
}  // namespace Time

}  // namespace engine
