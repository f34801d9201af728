// PictureLoader: decodes picture files on a thread of its own, so a large picture never
// stalls a frame. The frame loop watches each request and takes the picture when it is
// ready. In virtual time the loop waits for a decode to finish before the clock moves on,
// as it waits for the script thread, so a story replays the same way every time.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "engine/core/Picture.h"
#include "engine/core/Threads.h"

namespace engine {

// One request: ready turns true once picture (or error) is set, and stays so.
struct PendingPicture {
    std::atomic<bool> ready{false};
    std::shared_ptr<const Picture> picture;  // read only once ready
    std::string error;                       // read only once ready
};

class PictureLoader {
public:
    PictureLoader();
    // Finishes the decode in progress, drops the rest and joins the thread.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Decodes the file through the picture cache; any thread.
    // With a folder, a path below it is opened inside it (see openBeneath).
    std::shared_ptr<const PendingPicture> load(std::string path, std::string folder = {});

private:
    void run();

    Monitor monitor_;
    // Guarded by monitor_.
    struct Job {
        std::string path;
        std::string folder;
        std::shared_ptr<PendingPicture> pending;
    };
    std::deque<Job> jobs_;
    bool stopping_ = false;
    Thread thread_;
};

}  // namespace engine
