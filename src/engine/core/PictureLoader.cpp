// The picture loader thread.
#include "engine/core/PictureLoader.h"

namespace engine {

PictureLoader::PictureLoader()
    : thread_(
          "PictureLoader", [this] { run(); }, ThreadObservation::ObservedByFrameLoop) {
    thread_.start();
}

PictureLoader::~PictureLoader() {
    monitor_.enter();
    stopping_ = true;
    for (auto& [path, pending] : jobs_) {
        pending->error = "the game stopped before " + path + " was read";
        pending->ready.store(true, std::memory_order_release);
    }
    jobs_.clear();
    monitor_.pulseAll();
    monitor_.exit();
    thread_.join();
}

std::shared_ptr<const PendingPicture> PictureLoader::load(std::string path) {
    auto pending = std::make_shared<PendingPicture>();
    monitor_.enter();
    if (stopping_) {
        pending->error = "the game is stopping";
        pending->ready.store(true, std::memory_order_release);
    } else {
        jobs_.emplace_back(std::move(path), pending);
        monitor_.pulseAll();
    }
    monitor_.exit();
    return pending;
}

void PictureLoader::run() {
    for (;;) {
        monitor_.enter();
        while (!stopping_ && jobs_.empty()) {
            monitor_.wait();
        }
        if (stopping_) {
            monitor_.exit();
            return;
        }
        auto [path, pending] = std::move(jobs_.front());
        jobs_.pop_front();
        monitor_.exit();
        std::string error;
        pending->picture = PictureCache::file(path, &error);
        pending->error = std::move(error);
        pending->ready.store(true, std::memory_order_release);
    }
}

}  // namespace engine
