/*
 * Queues file jobs under one mutex and runs them one at a time, in order, on a single background
 * thread. The public calls only wrap their arguments in a closure and enqueue it; run() takes the
 * front job, does the disk work unlocked, then takes the lock again to pass the result on. busy_
 * covers the job that has left jobs_ but is not finished, and running_ holds its queue so that
 * forgetQueue can still cut it off.
 */
#include "save/SaveWriter.h"

#include <chrono>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Threads.h"
#include "save/GameSaveFiles.h"

namespace save {

SaveWriter& SaveWriter::instance() {
    static SaveWriter writer;
    return writer;
}

SaveWriter::~SaveWriter() {
    // This wait bounds only the time until the error is logged. The join below has no limit,
    // because run() returns only once jobs_ is empty, even when stopping_ is set.
    waitUntilIdle(2.0);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SaveWriter::enqueue(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Checked under the lock, so two first callers cannot both start a thread. The new thread
        // blocks on mutex_ until this scope ends and then finds the job in place.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
}

namespace {

// The text, or the failure that stands for it.
engine::Result<std::string> madeText(const SaveWriter::MakeText& make) {
    engine::Result<std::string> text = make();
    if (!text) {
        return engine::fail("the save could not become a file's text: " + text.error().message);
    }
    return text;
}

// Wraps a finished text as a MakeText, so both kinds of call share one path. The closure returns a
// copy and keeps its own text until the job is destroyed.
SaveWriter::MakeText given(std::string text) {
    return [text = std::move(text)]() -> engine::Result<std::string> {
        return text;
    };
}

}  // namespace

void SaveWriter::write(std::string path, std::string text, engine::MainThreadQueue* queue,
                       Done done) {
    write(std::move(path), given(std::move(text)), queue, std::move(done));
}

void SaveWriter::writeReplacingSlot(std::string path, std::string text, std::string folder,
                                    int page, int slot, engine::MainThreadQueue* queue, Done done) {
    writeReplacingSlot(std::move(path), given(std::move(text)), std::move(folder), page, slot,
                       queue, std::move(done));
}

// `text` is called later and on another thread, so whatever it captures must stay valid until the
// job has run.
void SaveWriter::write(std::string path, MakeText text, engine::MainThreadQueue* queue, Done done) {
    enqueue({[path = std::move(path), text = std::move(text)] {
                 const engine::Result<std::string> made = madeText(text);
                 if (!made) {
                     return engine::Result<void>(engine::Unexpected(made.error()));
                 }
                 return writeSaveFileText(path, *made);
             },
             queue, std::move(done)});
}

void SaveWriter::writeReplacingSlot(std::string path, MakeText text, std::string folder, int page,
                                    int slot, engine::MainThreadQueue* queue, Done done) {
    enqueue(
        {[path = std::move(path), text = std::move(text), folder = std::move(folder), page, slot] {
             const engine::Result<std::string> made = madeText(text);
             if (!made) {
                 return engine::Result<void>(engine::Unexpected(made.error()));
             }
             engine::Result<void> written = writeSaveFileText(path, *made);
             if (written) {
                 deleteSlotFiles(folder, page, slot, path);
             }
             return written;
         },
         queue, std::move(done)});
}

void SaveWriter::remove(std::string path, engine::MainThreadQueue* queue, Done done) {
    enqueue({[path = std::move(path)] {
                 deleteSaveFile(path);
                 return engine::Result<void>();
             },
             queue, std::move(done)});
}

void SaveWriter::forgetQueue(engine::MainThreadQueue* queue) {
    std::unique_lock lock(mutex_);
    for (Job& job : jobs_) {
        // The file work of these jobs still runs; only their callbacks are dropped. Clearing
        // `done` matters as much as clearing the queue, since run() calls a `done` without a queue
        // directly.
        if (job.queue == queue) {
            job.queue = nullptr;
            job.done = {};
        }
    }
    // A job being written hands its result over under the lock: once this returns, nothing
    // reaches the queue.
    if (running_ == queue) {
        running_ = nullptr;
    }
}

std::size_t SaveWriter::pending() const {
    std::lock_guard lock(mutex_);
    // With two jobs queued and one being written this gives 3.
    return jobs_.size() + (busy_ ? 1 : 0);
}

bool SaveWriter::waitUntilIdle(double seconds) {
    std::unique_lock lock(mutex_);
    const bool done = idle_.wait_for(lock, std::chrono::duration<double>(seconds),
                                     [this] { return jobs_.empty() && !busy_; });
    if (!done) {
        engine::EngineLog::error(fmt::format(
            "{} save file job(s) were still waiting after {:.1f} s; the newest saves may be "
            "missing",
            jobs_.size() + (busy_ ? 1 : 0), seconds));
    }
    return done;
}

void SaveWriter::run() {
    engine::setCurrentThreadName("save writer");
    for (;;) {
        // Declared inside the loop so that a job's captured text is freed before the thread sleeps
        // again.
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop, so waitUntilIdle never sees an empty deque while
            // a job is still to be written.
            busy_ = true;
            running_ = job.queue;
        }
        // Runs without the lock, so a slow disk does not hold up enqueue() or pending().
        const engine::Result<void> result = job.work();
        if (!result) {
            engine::EngineLog::error("A save file could not be written: " + result.error().message);
        }
        {
            std::lock_guard lock(mutex_);
            // After forgetQueue, running_ is null while job.queue is not, so neither branch runs
            // and the result is dropped.
            if (job.done && job.queue != nullptr && running_ == job.queue) {
                job.queue->enqueue([done = std::move(job.done), result] { done(result); },
                                   "SaveWriter.done");
            } else if (job.done && job.queue == nullptr) {
                // Runs with mutex_ held, so this callback must not call back into the writer.
                job.done(result);
            }
            running_ = nullptr;
            // Cleared only after the result is passed on, so a successful waitUntilIdle also means
            // that each finished job's `done` has been run, queued or dropped.
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace save
