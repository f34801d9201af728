// NullHost: input pushed by hand, frames recorded when asked, idle by sleeping.
#include "host/null/NullHost.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/FrameLoop.h"

namespace host {

// The scale is worked out once from the size, which stays fixed for the host's life.
NullHost::NullHost(int width, int height)
    : width_(width),
      height_(height),
      pixelsPerUnit_(
          engine::layoutPhoneFrame({static_cast<float>(width), static_cast<float>(height)})
              .screen.scale) {}

void NullHost::pollEvents(engine::FrameLoop& loop) {
    for (engine::InputEvent& event : pending_) {
        loop.input().push(std::move(event));
    }
    // The events were moved from, and would be pushed again next frame if they stayed.
    pending_.clear();
}

void NullHost::render(engine::FrameLoop& loop) {
    // Without recording no draw list is built, but the frame still counts.
    if (recording_) {
        engine::buildDrawList(loop, lastFrame_, font_, &atlas_, pixelsPerUnit_);
    }
    ++framesRendered_;
}

// Zero or negative seconds return at once; the second argument plays no part.
void NullHost::idle(double seconds, double /*stillSeconds*/) {
    if (seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

engine::Vec2 NullHost::outputSize() const {
    return {static_cast<float>(width_), static_cast<float>(height_)};
}

engine::Result<void> NullHost::capture(const std::string& pngPath) {
    if (!recording_) {
        return engine::fail("the headless frames were not recorded");
    }
    // recordFrames accepts an empty writer, which records lists for inspection without allowing
    // pictures.
    if (!writer_) {
        return engine::fail("this run writes no pictures of its frames");
    }
    // Only the latest frame can be written, as each recorded frame replaces the one before.
    return writer_(lastFrame_, width_, height_, pngPath);
}

void NullHost::showFatalError(const std::string& message) {
    fatalErrors_.push_back(message);
    std::fprintf(stderr, "kelvane: %s\n", message.c_str());
}

// Fails in every case, after keeping the request; the address check only picks the message.
engine::Result<void> NullHost::openExternal(const std::string& target) {
    externalRequests_.push_back(target);
    return engine::fail(engine::externalAddress(target).empty()
                            ? "\"" + target + "\" is neither a web address nor a file"
                            : "there is no desktop to open \"" + target + "\" with");
}

}  // namespace host
