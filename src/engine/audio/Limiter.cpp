// The lookahead limiter of the master bus.
#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace engine {

Limiter::Limiter() {
    reset(1);
}

float Limiter::release() {
    return 1.0f - std::exp(-1.0f / (0.08f * 48000.0f));
}

void Limiter::reset(float h) {
    queueFront_ = 0;
    queueSize_ = 0;
    box_.fill(h);
    boxSum_ = static_cast<double>(h) * lookahead;
    held_ = h;
    lastGain_ = h;
}

void Limiter::process(float* out, int frames) {
    const float rel = release();
    constexpr int mask = ring - 1;
    for (int i = 0; i < frames; ++i) {
        float l = out[2 * i];
        float r = out[2 * i + 1];
        l = std::isfinite(l) ? l : 0.0f;
        r = std::isfinite(r) ? r : 0.0f;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        const float need = peak > ceiling ? ceiling / peak : 1.0f;
        // The lowest need of the window: the queue keeps only needs lower than every later
        // one, so its front is the lowest.
        while (queueSize_ > 0 &&
               queueGain_[static_cast<std::size_t>((queueFront_ + queueSize_ - 1) & mask)] >=
                   need) {
            --queueSize_;
        }
        const auto back = static_cast<std::size_t>((queueFront_ + queueSize_) & mask);
        queueGain_[back] = need;
        queueAt_[back] = at_;
        ++queueSize_;
        while (queueAt_[static_cast<std::size_t>(queueFront_)] <= at_ - window) {
            queueFront_ = (queueFront_ + 1) & mask;
            --queueSize_;
        }
        const float lowest = queueGain_[static_cast<std::size_t>(queueFront_)];
        // Down at once to what the window needs, up slowly once it needs less.
        held_ = lowest <= held_ ? lowest : held_ + (lowest - held_) * rel;
        // The mean over the lookahead: it reaches the need of a peak exactly as the peak
        // comes out of the delay, having fallen to it in a straight line.
        boxSum_ += static_cast<double>(held_) - box_[static_cast<std::size_t>(boxAt_)];
        box_[static_cast<std::size_t>(boxAt_)] = held_;
        if (++boxAt_ == lookahead) {
            boxAt_ = 0;
            double exact = 0;  // no rounding builds up over hours
            for (const float h : box_) {
                exact += h;
            }
            boxSum_ = exact;
        }
        const float g = std::min(1.0f, static_cast<float>(boxSum_ / lookahead));
        const auto d = 2 * static_cast<std::size_t>(delayAt_);
        const float dl = delayed_[d];
        const float dr = delayed_[d + 1];
        delayed_[d] = l;
        delayed_[d + 1] = r;
        delayAt_ = delayAt_ + 1 == delay ? 0 : delayAt_ + 1;
        soundInDelay_ = peak > 0 ? delay : std::max(0, soundInDelay_ - 1);
        // The clamp only catches rounding: the gain is at or below the need already.
        out[2 * i] = std::clamp(dl * g, -ceiling, ceiling);
        out[2 * i + 1] = std::clamp(dr * g, -ceiling, ceiling);
        lastGain_ = g;
        ++at_;
    }
}

bool Limiter::skipSilence(int frames) {
    if (soundInDelay_ > 0) {
        return false;
    }
    // Only silence in the window and the delay: the needs are all 1 once it has passed, and
    // the held gain recovers as it would have sample by sample.
    float h = held_;
    if (h < 1.0f) {
        h = 1.0f - (1.0f - h) * std::pow(1.0f - release(), static_cast<float>(frames));
        if (h >= 0.999999f) {
            h = 1.0f;
        }
    }
    reset(h);
    at_ += frames;
    return true;
}

}  // namespace engine
