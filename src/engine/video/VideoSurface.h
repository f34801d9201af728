// VideoSurface: plays a packaged video into the raw image on its object, looping by default,
// from its first frame; the video is opened at the first update that finds it played. The frame
// loop never waits for it: until the first frame is decoded the image shows what it showed before,
// and a video that cannot play leaves it so (reported once in the log).
#pragma once

#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Image.h"
#include "engine/video/VideoPlayer.h"

namespace engine {

class VideoSurface final : public Component {
public:
    // The video by its path below the packaged resources, with its extension.
    std::string clip;
    bool loop = true;
    bool playOnAwake = true;

    VideoSurface() = default;
    // A copy takes the scene-set values and a player of its own.
    VideoSurface(const VideoSurface& other);
    std::unique_ptr<Component> clone() const override;

    // None until the video is first played.
    VideoPlayer* player() const { return player_.get(); }
    // Whether surfaces decode their videos (on at first). Off where nothing is shown (the
    // story tool's text stage): a surface that starts then has no player and keeps its
    // picture, as one whose video cannot play.
    static void setVideosShown(bool shown);
    void play();
    void pause();
    void stop();
    // Played and to be opened at the next update.
    bool wantsToOpen() const { return wanted_; }

protected:
    void start() override;
    void update() override;

private:
    void open();

    std::unique_ptr<VideoPlayer> player_;
    bool wanted_ = false;  // played before its player was opened
    Handle<RawImage> target_;
};

}  // namespace engine
