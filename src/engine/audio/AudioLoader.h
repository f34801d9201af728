// AudioLoader: decodes clip files on a thread of its own and hands each result to the
// frame loop through the main-thread queue, so a load never stalls a frame.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/audio/AudioClip.h"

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
    std::mutex mutex_;
    std::condition_variable wake_;
    struct Job {
        std::string path;
        std::string folder;
        Done done;
    };
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace engine
