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
    if (playOnAwake) {
        play();
    }
}

void VideoSurface::play() {
    if (player_) {
        player_->play();
    } else {
        // Opened at the next update if still wanted: a menu shown and hidden in one frame
        // (a start straight into the story) opens nothing.
        wanted_ = videosShown.load();
    }
}

void VideoSurface::pause() {
    wanted_ = false;
    if (player_) {
        player_->pause();
    }
}

void VideoSurface::stop() {
    wanted_ = false;
    if (player_) {
        player_->stop();
    }
}

void VideoSurface::open() {
    // A video not played yet costs nothing: its decoder thread, its frames and the decoder
    // module's libraries come with its first play.
    wanted_ = false;
    player_ = std::make_unique<VideoPlayer>();
    player_->setLooping(loop);
    const std::string folder = PictureCache::resourcesFolderPath();
    player_->prepare(folder + "/" + clip, folder);
    player_->play();
}

void VideoSurface::update() {
    if (!player_ && wanted_) {
        open();
    }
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
