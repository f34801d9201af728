// NullHost: no input, frames recorded when asked, idle by sleeping.
#include "host/null/NullHost.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"

#include <chrono>
#include <thread>

namespace host {

void NullHost::pollEvents(engine::FrameLoop& loop) {
    (void)loop;
}

void NullHost::render(engine::FrameLoop& loop) {
    engine::AudioEngine::frameUpdate(loop.clock().unscaledDeltaTime());
    if (recording_) {
        engine::buildDrawList(loop, lastFrame_, font_, &atlas_, pixelsPerUnit_);
    }
    ++framesRendered_;
}

void NullHost::idle(double seconds) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

}  // namespace host
