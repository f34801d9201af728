// SaveWriter: the one writer of save files. The frame loop hands it a save already turned
// into text (or a file to delete); a thread of its own writes each whole, synced, in the
// order given, so that a save never stalls a frame and a delete never overtakes the write
// it follows. What a job's caller wants done afterwards runs on the frame loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/Files.h"

namespace engine {
class MainThreadQueue;
}

namespace save {

class SaveWriter {
public:
    // Told on the frame loop whether the job succeeded, and why not.
    using Done = std::function<void(const engine::Result<void>& result)>;

    // Builds a file's text on the writer's thread, or says why it cannot.
    using MakeText = std::function<engine::Result<std::string>()>;

    // The writer of the process; its thread starts with the first job.
    static SaveWriter& instance();

    // Frame loop. `queue` takes the finished job's `done` back to the frame loop; without a
    // queue (tools, tests of the module) `done` runs on the writer's thread.
    void write(std::string path, std::string text, engine::MainThreadQueue* queue, Done done);
    // Writes the file as `write` does; once it stands, every other save file of its slot
    // (page and slot in `folder`) goes. A write that fails deletes nothing, so the slot
    // keeps its old save: the autosave rotation never loses a save to a full disk.
    void writeReplacingSlot(std::string path, std::string text, std::string folder, int page,
                            int slot, engine::MainThreadQueue* queue, Done done);
    // The same, the text built first on the writer's thread (a save's text from its record
    // takes milliseconds the frame loop does not have).
    void write(std::string path, MakeText text, engine::MainThreadQueue* queue, Done done);
    void writeReplacingSlot(std::string path, MakeText text, std::string folder, int page, int slot,
                            engine::MainThreadQueue* queue, Done done);
    // Deletes the file.
    void remove(std::string path, engine::MainThreadQueue* queue, Done done);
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
        std::function<engine::Result<void>()> work;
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
