// The picture loader thread.
#include "engine/core/PictureLoader.h"

namespace engine {

// The thread starts in the body, once every member is built. `thread_` is declared last so that
// the monitor and the queue exist before run() can touch them.
PictureLoader::PictureLoader()
    : thread_(
          "PictureLoader", [this] { run(); }, ThreadObservation::ObservedByFrameLoop) {
    thread_.start();
}

PictureLoader::~PictureLoader() {
    monitor_.enter();
    stopping_ = true;
    // Requests still queued are answered with an error, so nobody waits for a `ready` that never
    // comes.
    for (Job& job : jobs_) {
        const std::shared_ptr<PendingPicture>& pending = job.pending;
        pending->error = "the game stopped before " + job.path + " was read";
        pending->ready.store(true, std::memory_order_release);
    }
    jobs_.clear();
    // Wakes a loader waiting for work. The monitor is left before the join, since the loader needs
    // it to see `stopping_`.
    monitor_.pulseAll();
    monitor_.exit();
    thread_.join();
}

std::shared_ptr<const PendingPicture> PictureLoader::load(std::string path, std::string folder) {
    auto pending = std::make_shared<PendingPicture>();
    monitor_.enter();
    if (stopping_) {
        pending->error = "the game is stopping";
        pending->ready.store(true, std::memory_order_release);
    } else {
        jobs_.push_back({std::move(path), std::move(folder), pending});
        monitor_.pulseAll();
    }
    monitor_.exit();
    return pending;
}

void PictureLoader::run() {
    while (std::optional<Job> next = takeNextJob(monitor_, jobs_, stopping_)) {
        Job& job = *next;
        const std::shared_ptr<PendingPicture>& pending = job.pending;
        Result<std::shared_ptr<const Picture>> picture = PictureCache::file(job.path, job.folder);
        if (picture) {
            pending->picture = std::move(*picture);
        } else {
            pending->error = std::move(picture).error().message;
        }
        // Stored last, with release order: whoever reads `ready` as true with acquire order also
        // sees the picture or error written before it.
        pending->ready.store(true, std::memory_order_release);
    }
}

}  // namespace engine
