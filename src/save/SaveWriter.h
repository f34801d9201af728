// SaveWriter: the one writer of save files. The frame loop hands it a save already turned
// into text (or a file to delete); a thread of its own writes each whole, synced, in the
// order given, so that a save never stalls a frame and a delete never overtakes the write
// it follows. What a job's caller wants done afterwards runs on the frame loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {
class MainThreadQueue;
}

namespace save {

class SaveWriter {
public:
    // Told on the frame loop whether the job succeeded, and why not.
    using Done = std::function<void(bool ok, const std::string& error)>;

    // The writer of the process; its thread starts with the first job.
    static SaveWriter& instance();

    // Frame loop. `queue` takes the finished job's `done` back to the frame loop; without a
    // queue (tools, tests of the module) `done` runs on the writer's thread.
    void write(std::string path, std::string text, engine::MainThreadQueue* queue, Done done);
    // Deletes the file, or with a folder, page and slot every save file of that slot.
    void remove(std::string path, engine::MainThreadQueue* queue, Done done);
    void removeSlot(std::string folder, int page, int slot);
    // Waits until every job given so far is on disk, at most `seconds`; false (and logged)
    // when jobs were still waiting then. Any thread but the writer's.
    bool waitUntilIdle(double seconds);
    std::size_t pending() const;
    // The frame loop of `queue` is going: nothing more is handed to it.
    void forgetQueue(engine::MainThreadQueue* queue);

    ~SaveWriter();

private:
    SaveWriter() = default;
    struct Job {
        std::function<bool(std::string&)> work;
        engine::MainThreadQueue* queue = nullptr;
        Done done;
    };
    void enqueue(Job job);
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    engine::MainThreadQueue* running_ = nullptr;  // the queue of the job being written
    std::thread thread_;
};

}  // namespace save
