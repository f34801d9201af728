// Stepping a frame loop in tests: a number of frames, or until something holds.
#pragma once

#include <functional>

#include "engine/core/FrameLoop.h"

namespace testing_support {

inline void runFrames(engine::FrameLoop& loop, int n) {
    for (int i = 0; i < n; ++i) {
        loop.runFrame();
    }
}

// Runs frames until done() holds; false when it still does not after maxFrames.
inline bool runFramesUntil(engine::FrameLoop& loop, const std::function<bool()>& done,
                           int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) {
            return true;
        }
        loop.runFrame();
    }
    return done();
}

// Runs frames until done() holds, at most `seconds` of game time; false when it still does
// not then.
inline bool runUntil(engine::FrameLoop& loop, const std::function<bool()>& done, double seconds) {
    const double end = loop.clock().time() + seconds;
    while (!done()) {
        if (loop.clock().time() > end) {
            return false;
        }
        loop.runFrame();
    }
    return true;
}

}  // namespace testing_support
