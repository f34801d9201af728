// LogCapture: a subscriber of the engine log for tests.
#include "support/LogCapture.h"

namespace testing_support {

// Subscribes to the engine log for as long as the object lives and gathers the entries under a
// mutex, which the readers take too.
LogCapture::LogCapture() {
    engine::EngineLog::setEchoToStderr(false);
    id_ = engine::EngineLog::subscribe([this](const engine::LogEntry& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    });
}

LogCapture::~LogCapture() {
    // The callback holds this, so it is unsubscribed before mutex_ and entries_ are destroyed.
    engine::EngineLog::unsubscribe(id_);
    engine::EngineLog::setEchoToStderr(true);
}

std::vector<engine::LogEntry> LogCapture::entries() const {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held, so the caller can walk it while logging continues.
    return entries_;
}

bool LogCapture::contains(engine::LogKind kind, const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
        if (e.kind == kind && e.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::size_t LogCapture::count(engine::LogKind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : entries_) {
        n += e.kind == kind ? 1 : 0;
    }
    return n;
}

}  // namespace testing_support
