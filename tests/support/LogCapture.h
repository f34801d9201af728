// LogCapture: collects engine log entries during a test and keeps them off stderr.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace testing_support {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<engine::LogEntry> entries() const;
    // Whether some entry of the kind contains the text.
    bool contains(engine::LogKind kind, const std::string& text) const;
    std::size_t count(engine::LogKind kind) const;

private:
    mutable std::mutex mutex_;
    std::vector<engine::LogEntry> entries_;
    engine::EngineLog::SubscriptionId id_;
};

}  // namespace testing_support
