// How soon the next frame is wanted in real time. A frame whose only change was colours (a
// blink, a slow fade) asks for the next one only when its colours will have moved by some
// levels again, so a screen waiting with a pulsing box does not draw at the display's rate;
// anything that moves asks for the display's rate, and nothing ever comes faster than that.
// The host asks only when no routine waits for the very next frame: motion that counts frames
// rather than seconds keeps every frame.
#pragma once

#include <algorithm>

namespace host {

// A colour moved about this many levels (of 255) from one frame to the next looks as smooth
// in a pulse or a fade as one moved a level at a time.
inline constexpr int levelsPerSlowFrame = 16;
// The longest a colour change waits for its next frame.
inline constexpr double slowestFrameSeconds = 0.1;

// The seconds from one frame to the next, after a frame `interval` seconds after the one
// before it that changed colours alone by `colourStep` levels at most (0: nothing changed;
// -1: something other than colours changed), on a display showing a frame every
// `displaySeconds`.
inline double nextFrameSeconds(int colourStep, double interval, double displaySeconds) {
    if (colourStep <= 0 || interval <= 0) {
        return displaySeconds;
    }
    const double levelsPerSecond = colourStep / interval;
    return std::clamp(levelsPerSlowFrame / levelsPerSecond, displaySeconds,
                      std::max(displaySeconds, slowestFrameSeconds));
}

}  // namespace host
