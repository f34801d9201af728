// Waiting for the videos on screen before a golden capture: the frame loop never waits for a
// video's decoder, so a test that captures a playing video first lets each decoder (opened at
// its first play) give its first frame, in real time and without moving the game on.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/video/VideoSurface.h"

namespace testing_support {

// True once every played video of the active scene has a frame decoded (or has failed); a
// video played but not opened yet is opened by one frame.
inline bool waitForVideos(engine::FrameLoop& loop) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<engine::VideoSurface*> surfaces;
        const engine::Scene& scene = loop.activeScene();
        for (std::size_t i = 0; i < scene.rootCount(); ++i) {
            scene.root(i).getComponentsInChildren(surfaces, engine::FindMode::IncludeInactive);
        }
        bool opening = false;
        bool ready = true;
        for (const engine::VideoSurface* s : surfaces) {
            const engine::VideoPlayer* p = s->player();
            opening = opening || s->wantsToOpen();
            ready = ready && (p == nullptr || p->hasFailed() || p->decoderAhead());
        }
        if (opening) {
            loop.runFrame();
        } else if (ready) {
            return true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return false;
}

}  // namespace testing_support
