// LogFile: the engine log of this run kept in a file, with a time stamp on every entry, as
// well as on stderr. Opening it moves the logs of earlier runs along (kelvane.1.log is the
// run before, up to kelvane.4.log), so the last five runs are kept. A run that logs without
// end stops writing at a cap instead of filling the disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace engine {

class LogFile {
public:
    static constexpr int keptRuns = 5;
    static constexpr std::uintmax_t maxBytes = 16u * 1024 * 1024;

    // Rotates the earlier logs in folder and starts folder/name; on failure the game runs
    // with its log on stderr only and the reason is logged there.
    LogFile(const std::string& folder, const std::string& name = "kelvane.log",
            std::uintmax_t capBytes = maxBytes);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return opened_; }
    const std::string& path() const { return path_; }

private:
    // The open file, shared with the log's subscription: a thread that took the subscription
    // just before it ended still writes into a sink that exists (closed by then, so nothing
    // is written).
    struct Sink {
        std::mutex mutex;
        std::FILE* file = nullptr;   // guarded by mutex
        std::uintmax_t written = 0;  // guarded by mutex
        std::uintmax_t capBytes = 0;
        void write(const LogEntry& entry);
        void close();
    };

    std::string path_;
    bool opened_ = false;
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
    EngineLog::SubscriptionId subscription_ = 0;
};

}  // namespace engine
