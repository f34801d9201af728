// How soon the next frame is asked for in real time: at the display's rate when anything moves
// or nothing changed, later after a frame that moved colours alone, never faster than the
// display, never later than a tenth of a second.
#include "host/sdl/FramePacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FramePacing, ColoursAloneAskForFramesOnlyAsOftenAsTheyMove) {
    struct Case {
        std::string name;
        int colourStep;
        double interval;
        double display;
        double expected;
    };
    const double display = 1.0 / 120;
    const std::vector<Case> cases = {
        {"something moved", -1, display, display, display},
        {"nothing changed", 0, display, display, display},
        {"the first frame", 4, 0, display, display},
        // The demo's waiting box: about 500 levels a second, 4 a frame at 120 a second.
        {"a blink", 4, display, display, 16.0 / (4 / display)},
        {"a fast fade: every frame", 40, display, display, display},
        {"a very slow fade: a tenth of a second at most", 1, display, display, 0.1},
        {"a slower display", 40, 1.0 / 60, 1.0 / 60, 1.0 / 60},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(host::nextFrameSeconds(c.colourStep, c.interval, c.display), c.expected, 1e-9)
            << c.name;
    }
}

}  // namespace
