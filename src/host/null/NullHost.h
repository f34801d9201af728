// NullHost: runs the frames with no window and no devices, for tests and headless runs.
#pragma once

#include "engine/core/Host.h"

namespace host {

class NullHost final : public engine::Host {
public:
    void pollEvents(engine::FrameLoop& loop) override;
    void render(engine::FrameLoop& loop) override;
    void idle(double seconds) override;

    long long framesRendered() const { return framesRendered_; }

private:
    long long framesRendered_ = 0;
};

}  // namespace host
