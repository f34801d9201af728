// VideoPlayer: a video file played into a picture, as the menus' looping backgrounds are.
// The decoder module decodes it on a thread of the player's own into a small ring of RGBA
// frames; the frame loop takes the frame due at the play time into one Picture, whose version
// moves so that the renderer uploads it again. The frame loop never waits for the decoder: a
// frame that is late leaves the last one on screen. A file that is missing or does not decode
// is reported once (error()) and shows nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Picture.h"

namespace engine {

class VideoPlayer {
public:
    // Videos larger than this are not read (the game's own are well under a megabyte).
    static constexpr std::size_t maxFileBytes = 64u * 1024 * 1024;
    // Frames wider or taller than this are scaled down when they are decoded.
    static constexpr int maxSide = 1440;
    // Frames decoded ahead of the one shown: at the videos' 30 frames a second, 66 ms for a
    // busy decoder to fall behind before a frame is late. Each is a whole frame of pixels.
    static constexpr std::size_t ringFrames = 2;

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Starts reading and opening the file on the decoder thread; with a folder, a path below
    // it is opened inside it (see openBeneath). isPrepared() or hasFailed() tell the outcome.
    void prepare(std::string path, std::string folder = {});
    bool isPrepared() const { return prepared_.load(); }
    bool hasFailed() const { return failed_.load(); }
    // Why it failed; empty otherwise.
    std::string error() const;

    void play();
    void pause();
    // Back to the start, paused.
    void stop();
    void setLooping(bool loop) { looping_.store(loop); }
    bool isPlaying() const { return playing_; }
    // Whether a video that does not loop has shown its last frame.
    bool hasEnded() const { return ended_; }

    // Frame loop: moves the play time on by `seconds` while playing and shows the frame due.
    void update(double seconds);
    // The frame shown (none before the first one); the same picture throughout, its pixels
    // and version changing.
    std::shared_ptr<const Picture> picture() const { return picture_; }
    double time() const { return time_; }
    // The video's length in seconds, once prepared.
    double length() const { return length_.load(); }
    // How many frames have been shown.
    std::uint64_t framesShown() const { return shown_; }
    // Whether a decoded frame waits to be shown, or the decoder has reached the end of a
    // video that does not loop: what a test waits for before it steps the player.
    bool decoderAhead() const;

private:
    struct Frame {
        double time = 0;  // seconds from the first play, loops counted on
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
    };
    void run(std::string path, const std::string& folder);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> ring_;  // guarded by mutex_
    // The pixels of the frame shown before, given back to the decoder for its next frame, so
    // a playing video allocates nothing a frame. Guarded by mutex_.
    std::vector<std::uint8_t> spare_;
    bool stopping_ = false;      // guarded by mutex_
    bool restart_ = false;       // guarded by mutex_: decode from the start again
    bool decoderAtEnd_ = false;  // guarded by mutex_: no frame will follow
    std::string error_;          // guarded by mutex_
    std::atomic<bool> prepared_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> looping_{true};
    std::atomic<double> length_{0};
    std::thread thread_;

    // The frame loop's own.
    std::shared_ptr<Picture> picture_;
    double time_ = 0;
    bool playing_ = false;
    bool ended_ = false;
    std::uint64_t shown_ = 0;
};

}  // namespace engine
