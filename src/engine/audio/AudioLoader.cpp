// The clip loader thread.
#include "engine/audio/AudioLoader.h"

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Threads.h"

namespace engine {

AudioLoader::AudioLoader(MainThreadQueue& queue) : queue_(queue), thread_([this] { run(); }) {}

AudioLoader::~AudioLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void AudioLoader::load(std::string path, Done done, std::string folder) {
    if (ParkingLot::instance().virtualTime()) {
        // In virtual time a clip is there by the next frame, however long its decoding takes
        // in wall time: a story, a test or a replayed journal then plays the same frames on
        // every run, and nothing waits on how busy the machine is.
        std::string error;
        std::shared_ptr<AudioClip> clip = decodeAudioFile(path, &error, folder);
        queue_.enqueue(
            [done = std::move(done), clip = std::move(clip), error] { done(clip, error); },
            "AudioLoader result");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(path), std::move(folder), std::move(done)});
    }
    wake_.notify_all();
}

void AudioLoader::run() {
    setCurrentThreadName("AudioLoader");
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::string error;
        std::shared_ptr<AudioClip> clip = decodeAudioFile(job.path, &error, job.folder);
        queue_.enqueue(
            [done = std::move(job.done), clip = std::move(clip), error] { done(clip, error); },
            "AudioLoader result");
    }
}

}  // namespace engine
