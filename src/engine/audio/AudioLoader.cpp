// The clip loader thread.
#include "engine/audio/AudioLoader.h"

#include "engine/core/MainThreadQueue.h"

namespace engine {

// Only stores the queue, so that queue must outlive the loader. The thread starts in the body,
// once the monitor and job list it uses exist.
AudioLoader::AudioLoader(MainThreadQueue& queue)
    : queue_(queue),
      thread_(
          "AudioLoader", [this] { run(); }, ThreadObservation::ObservedByFrameLoop) {
    thread_.start();
}

AudioLoader::~AudioLoader() {
    // Clearing drops the waiting jobs without calling their `done`. The join comes after the
    // monitor is left, since the thread needs it to see `stopping_`.
    monitor_.enter();
    stopping_ = true;
    jobs_.clear();
    monitor_.pulseAll();
    monitor_.exit();
    thread_.join();
}

void AudioLoader::load(std::string path, Done done, std::string folder) {
    monitor_.enter();
    jobs_.push_back({std::move(path), std::move(folder), std::move(done)});
    monitor_.pulseAll();
    monitor_.exit();
}

void AudioLoader::run() {
    while (std::optional<Job> next = takeNextJob(monitor_, jobs_, stopping_)) {
        Job& job = *next;
        Result<std::shared_ptr<AudioClip>> decoded = decodeAudioFile(job.path, job.folder);
        // Copied out before `decoded` is moved from below. A failure leaves a null clip beside its
        // message.
        const std::string error = decoded ? std::string() : decoded.error().message;
        std::shared_ptr<AudioClip> clip = std::move(decoded).value_or(nullptr);
        queue_.enqueue(
            [done = std::move(job.done), clip = std::move(clip), error] { done(clip, error); },
            "AudioLoader result");
    }
}

}  // namespace engine
