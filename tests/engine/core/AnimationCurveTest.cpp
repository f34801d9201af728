// AnimationCurve values at and between keys, outside them, and smoothstep.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/AnimationCurve.h"

using engine::AnimationCurve;
using engine::Keyframe;

// Between keys the curve is a cubic shaped by the out tangent of the left key and the in tangent
// of the right one; before the first key and after the last it holds their values. For example,
// ease at 0.5 is a quarter of the way, so 10 * (3 * 0.0625 - 2 * 0.015625) = 1.5625.
TEST(AnimationCurve, ValuesAtBetweenAndOutsideKeys) {
    AnimationCurve ease = AnimationCurve::easeInOut(0, 0, 2, 10);
    AnimationCurve line = AnimationCurve::linear(1, 2, 3, 6);
    // Steep tangents at both ends: fast start, flat middle, fast finish.
    AnimationCurve bounce({{0, 0, 0, 4}, {1, 1, 4, 0}});
    // An infinite out tangent holds the key's value up to the next key: still 1 at 0.99, and 5
    // from exactly 1.
    AnimationCurve step({{0, 1, 0, std::numeric_limits<float>::infinity()}, {1, 5, 0, 0}});
    struct Case {
        const AnimationCurve* curve;
        float t;
        float expected;
    } cases[] = {
        {&ease, 0, 0},     {&ease, 2, 10}, {&ease, 1, 5},         {&ease, 0.5f, 1.5625f},
        {&ease, -1, 0},    {&ease, 5, 10}, {&line, 2, 4},         {&line, 1.5f, 3},
        {&line, 0, 2},     {&line, 4, 6},  {&bounce, 0.5f, 0.5f}, {&bounce, 0.25f, 0.53125f},
        {&step, 0.99f, 1}, {&step, 1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.curve->evaluate(c.t), c.expected, 1e-5) << "t=" << c.t;
    }
}

// A curve without keys evaluates to 0 instead of failing.
TEST(AnimationCurve, KeysAddedOutOfOrderAreSorted) {
    AnimationCurve curve;
    curve.addKey({2, 20, 0, 0});
    curve.addKey({0, 0, 0, 0});
    curve.addKey({1, 10, 0, 0});
    EXPECT_FLOAT_EQ(curve.evaluate(1), 10);
    EXPECT_FLOAT_EQ(curve.duration(), 2);
    EXPECT_FLOAT_EQ(AnimationCurve().evaluate(3), 0);
}

TEST(Smoothstep, ClampsAndEasesBothEnds) {
    EXPECT_FLOAT_EQ(engine::smoothstep(0, 1, -1), 0);
    EXPECT_FLOAT_EQ(engine::smoothstep(0, 1, 2), 1);
    EXPECT_FLOAT_EQ(engine::smoothstep(0, 1, 0.5f), 0.5f);
    // The third argument is the fraction of the way, not a position between 10 and 20.
    EXPECT_FLOAT_EQ(engine::smoothstep(10, 20, 0.25f), 10 + 10 * 0.15625f);
}
