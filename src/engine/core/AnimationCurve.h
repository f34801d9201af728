// AnimationCurve: keyframes with in and out tangents, evaluated as cubic Hermite segments
// and held at the first and last value outside the keys.
#pragma once

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve linear(float t0, float v0, float t1, float v1);
    // An ease in and out from (t0, v0) to (t1, v1): flat tangents at both ends.
    static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve constant(float value) { return linear(0, value, 1, value); }

    float evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    void addKey(Keyframe key);
    bool empty() const { return keys_.empty(); }
    // Time of the last key, or 0.
    float duration() const { return keys_.empty() ? 0 : keys_.back().time; }

private:
    std::vector<Keyframe> keys_;  // sorted by time
};

// Interpolates from `from` to `to` with smoothing at both ends; t is clamped to [0, 1].
float smoothstep(float from, float to, float t);

}  // namespace engine
