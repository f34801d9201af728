// Engine log: entries to stderr and to subscribers.
#include "engine/core/Log.h"

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
// Captures each entry with its writer's stack, copies it to stderr when the echo flags allow, then
// hands it to the subscribers. All of it works on one shared LogState, whose mutex guards the
// subscription list and ids, while the echo flags are atomics read without it. Stack addresses are
// taken at write time and turned into names only by stackTrace(). Without execinfo.h the stacks
// are simply empty.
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
    std::atomic<bool> echoNotices{true};
};

// A function-local static is built on first use, so logging also works from the constructors of
// other static objects.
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
    // Reached only by a value outside the enum.
    return "Log";
}

namespace {

// The symbols of return addresses, one a line.
std::string frameNames(void* const* frames, int count) {
#ifdef KELVANE_HAS_BACKTRACE
    if (count <= 0) {
        return {};
    }
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) {
        return {};
    }
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += symbols[i];
        text += '\n';
    }
    // backtrace_symbols allocates the array and its strings as one block, so this single free
    // releases them all.
    free(symbols);
    return text;
#else
    (void)frames;
    (void)count;
    return {};
#endif
}

// The calling thread's return addresses, without the innermost `skipFrames`.
int captureFrames(std::array<void*, 48>& into, int skipFrames) {
#ifdef KELVANE_HAS_BACKTRACE
    // Four entries more than the result holds, so that up to four skipped frames still leave room
    // for a full 48.
    std::array<void*, 48 + 4> all{};
    const int count = backtrace(all.data(), static_cast<int>(all.size()));
    // With 52 captured and 2 skipped, 50 are cut to 48. With 1 captured and 2 skipped, the clamp
    // gives 0 and the min() below keeps the start inside the array.
    const int kept = std::clamp(count - skipFrames, 0, static_cast<int>(into.size()));
    std::copy_n(all.begin() + std::min(skipFrames, count), kept, into.begin());
    return kept;
#else
    (void)into;
    (void)skipFrames;
    return 0;
#endif
}

}  // namespace

std::string LogEntry::stackTrace() const {
    return frameNames(frames.data(), frameCount);
}

std::string currentStackTrace(int skipFrames) {
    std::array<void*, 48> frames{};
    // The one added stands for captureFrames' own frame.
    const int count = captureFrames(frames, skipFrames + 1);
    return frameNames(frames.data(), count);
}

void EngineLog::write(LogKind kind, std::string_view text) {
    LogState& s = state();
    LogEntry entry{kind, std::string(text)};
    entry.frameCount = captureFrames(entry.frames, 2);  // not this function, nor the capture
    if (s.echo.load(std::memory_order_relaxed) &&
        (kind != LogKind::Log || s.echoNotices.load(std::memory_order_relaxed))) {
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(logKindName(kind).size()),
                     logKindName(kind).data(), static_cast<int>(text.size()), text.data());
    }
    // Checked after the echo, so what a subscriber logs still reaches stderr but no subscriber.
    if (deliveryDepth > 0) {
        return;
    }
    // Subscribers run on a copy with the mutex released, so one of them may subscribe or
    // unsubscribe without deadlock. The price is that a subscriber can still be called shortly
    // after another thread has unsubscribed it.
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
    // Ids start at 1, which lets LogFile use 0 for "no subscription".
    int id = s.nextId++;
    s.subscriptions.push_back({id, std::move(subscriber)});
    return id;
}

// An unknown id removes nothing.
void EngineLog::unsubscribe(SubscriptionId id) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.subscriptions, [id](const Subscription& sub) { return sub.id == id; });
}

void EngineLog::setEchoToStderr(bool echo) {
    state().echo.store(echo);
}

void EngineLog::setEchoNotices(bool echo) {
    state().echoNotices.store(echo);
}

}  // namespace engine
