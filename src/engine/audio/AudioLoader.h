// AudioLoader: decodes clip files on a thread of its own and hands each result to the
// frame loop through the main-thread queue, so a load never stalls a frame. The frame loop
// observes the thread: in virtual time it moves on only while the loader is parked, so a
// clip is there by the next frame however long its decoding takes in wall time, and a
// story, a test or a replayed journal plays the same frames on every run.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Threads.h"

namespace engine {

class MainThreadQueue;

class AudioLoader {
public:
    // Runs on the frame loop with the clip, or with none and the reason.
    using Done = std::function<void(std::shared_ptr<AudioClip>, const std::string& error)>;

    explicit AudioLoader(MainThreadQueue& queue);
    // Finishes the load in progress, drops the rest and joins the thread.
    ~AudioLoader();
    AudioLoader(const AudioLoader&) = delete;
    AudioLoader& operator=(const AudioLoader&) = delete;

    // With a folder, a path below it is opened inside it (see openBeneath).
    void load(std::string path, Done done, std::string folder = {});

private:
    void run();

    MainThreadQueue& queue_;
    Monitor monitor_;
    struct Job {
        std::string path;
        std::string folder;
        Done done;
    };
    // Guarded by monitor_.
    std::deque<Job> jobs_;
    bool stopping_ = false;
    Thread thread_;
};

}  // namespace engine
