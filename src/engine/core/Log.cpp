// Engine log: entries to stderr and to subscribers.
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define KELVANE_HAS_BACKTRACE 1
#endif

namespace engine {

namespace {

struct Subscription {
    EngineLog::SubscriptionId id;
    EngineLog::Subscriber subscriber;
};

struct LogState {
    std::mutex mutex;
    std::vector<Subscription> subscriptions;
    int nextId = 1;
    std::atomic<bool> echo{true};
};

LogState& state() {
    static LogState s;
    return s;
}

// A subscriber that writes to the log itself must not deliver to itself again.
thread_local int deliveryDepth = 0;

}  // namespace

std::string_view logKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Error:
            return "Error";
        case LogKind::Assert:
            return "Assert";
        case LogKind::Warning:
            return "Warning";
        case LogKind::Log:
            return "Log";
        case LogKind::Exception:
            return "Exception";
    }
    return "Log";
}

std::string currentStackTrace(int skipFrames) {
#ifdef KELVANE_HAS_BACKTRACE
    void* frames[48];
    int count = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return {};
    }
    std::string text;
    for (int i = skipFrames; i < count; ++i) {
        text += symbols[i];
        text += '\n';
    }
    free(symbols);
    return text;
#else
    (void)skipFrames;
    return {};
#endif
}

void EngineLog::write(LogKind kind, std::string_view text) {
    LogState& s = state();
    LogEntry entry{kind, std::string(text), currentStackTrace(2)};
    if (s.echo.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(logKindName(kind).size()),
                     logKindName(kind).data(), static_cast<int>(text.size()), text.data());
    }
    if (deliveryDepth > 0) {
        return;
    }
    std::vector<Subscription> copy;
    {
        std::lock_guard lock(s.mutex);
        copy = s.subscriptions;
    }
    ++deliveryDepth;
    for (const Subscription& sub : copy) {
        sub.subscriber(entry);
    }
    --deliveryDepth;
}

EngineLog::SubscriptionId EngineLog::subscribe(Subscriber subscriber) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.subscriptions.push_back({id, std::move(subscriber)});
    return id;
}

void EngineLog::unsubscribe(SubscriptionId id) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.subscriptions, [id](const Subscription& sub) { return sub.id == id; });
}

void EngineLog::setEchoToStderr(bool echo) {
    state().echo.store(echo);
}

}  // namespace engine
