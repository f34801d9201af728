// Host: what the frame loop needs of the platform it runs on. The SDL host has a window and
// devices; the null host runs the same frames with neither.
#pragma once

namespace engine {

class FrameLoop;

class Host {
public:
    virtual ~Host() = default;
    // Input phase: turns device events into engine events. A request to close the window
    // asks the loop to quit.
    virtual void pollEvents(FrameLoop& loop) = 0;
    // Render phase.
    virtual void render(FrameLoop& loop) = 0;
    // Waits up to `seconds` of wall time; returns early when input arrives.
    virtual void idle(double seconds) = 0;
};

}  // namespace engine
