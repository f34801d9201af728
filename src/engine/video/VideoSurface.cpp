#include "engine/video/VideoSurface.h"

#include <atomic>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {

std::atomic<bool> videosShown{true};

}  // namespace

void VideoSurface::setVideosShown(bool shown) {
    videosShown.store(shown);
}

VideoSurface::VideoSurface(const VideoSurface& other)
    : Component(other), clip(other.clip), loop(other.loop), playOnAwake(other.playOnAwake) {}

std::unique_ptr<Component> VideoSurface::clone() const {
    return std::make_unique<VideoSurface>(*this);
}

void VideoSurface::start() {
    // At start rather than awake: whoever added the surface has set its clip by then.
    target_ = gameObject().getComponent<RawImage>();
    if (!videosShown.load()) {
        return;
    }
    player_ = std::make_unique<VideoPlayer>();
    player_->setLooping(loop);
    const std::string folder = PictureCache::resourcesFolderPath();
    player_->prepare(folder + "/" + clip, folder);
    if (playOnAwake) {
        player_->play();
    }
}

void VideoSurface::play() {
    if (player_) {
        player_->play();
    }
}

void VideoSurface::pause() {
    if (player_) {
        player_->pause();
    }
}

void VideoSurface::stop() {
    if (player_) {
        player_->stop();
    }
}

void VideoSurface::update() {
    if (!player_) {
        return;
    }
    // Videos keep the pace of the real clock, not of the story's.
    player_->update(Time::unscaledDeltaTime());
    if (RawImage* image = target_.get();
        image != nullptr && player_->picture() && image->texture != player_->picture()) {
        image->texture = player_->picture();
    }
}

}  // namespace engine
