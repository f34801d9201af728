// Limiter: the master bus's peak limiter with lookahead. The output never goes beyond full
// scale, and the gain that keeps it there moves smoothly: the signal is delayed by 2 ms,
// and the gain each sample needs is known that far ahead, so the gain falls over those 2 ms
// before a peak instead of at it; it holds its lowest value for as long as a low tone takes
// to come round again, then recovers over about 80 ms. A steady loud tone is therefore
// turned down, not clipped or modulated. The audio thread's own: no lock, no allocation
// after construction.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

class Limiter {
public:
    static constexpr int lookahead = 96;             // 2 ms at 48 kHz
    static constexpr int delay = lookahead - 1;      // what the output lags the input by
    static constexpr int hold = 960;                 // 20 ms: half a period of 25 Hz
    static constexpr int window = lookahead + hold;  // the samples whose needs count
    static constexpr float ceiling = 1.0f;

    Limiter();
    // Limits `frames` interleaved stereo frames in place (delayed by `delay` frames).
    void process(float* out, int frames);
    // `frames` frames of silence in: the gain recovers as over them; false when the output
    // over them would not be silence (the delay still holds sound), and process must run.
    bool skipSilence(int frames);
    // The gain on the last sample that came out (1 where nothing is limited).
    float gain() const { return lastGain_; }

private:
    static float release();
    void reset(float h);

    // The needed gains of the window, lowest first (a monotonic queue in a ring of a power
    // of two, so that going round is a mask).
    static constexpr int ring = 2048;
    static_assert(ring > window);
    std::array<float, ring> queueGain_{};
    std::array<std::int64_t, ring> queueAt_{};
    int queueFront_ = 0;
    int queueSize_ = 0;
    // The held gains of the last `lookahead` samples, whose mean is the gain applied.
    std::array<float, lookahead> box_{};
    int boxAt_ = 0;
    double boxSum_ = lookahead;
    float held_ = 1;
    float lastGain_ = 1;
    // The input's last `delay` frames.
    std::array<float, 2 * delay> delayed_{};
    int delayAt_ = 0;
    int soundInDelay_ = 0;  // how many of the delay's frames may hold sound
    std::int64_t at_ = 0;
};

}  // namespace engine
