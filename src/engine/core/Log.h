// The engine log: every entry goes to stderr and to each subscriber with its kind, its text
// and the stack it was written from. Safe to write from any thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogKind { Error, Assert, Warning, Log, Exception };

std::string_view logKindName(LogKind kind);

struct LogEntry {
    LogKind kind;
    std::string text;
    // The return addresses of the writer's stack, taken with the entry; named only when
    // someone asks (naming them costs far more than the entry itself).
    std::array<void*, 48> frames{};
    int frameCount = 0;
    // The stack as text, one frame a line; empty where the platform cannot tell.
    std::string stackTrace() const;
};

class EngineLog {
public:
    using Subscriber = std::function<void(const LogEntry&)>;
    using SubscriptionId = int;

    static void write(LogKind kind, std::string_view text);
    static void error(std::string_view text) { write(LogKind::Error, text); }
    static void warning(std::string_view text) { write(LogKind::Warning, text); }
    static void log(std::string_view text) { write(LogKind::Log, text); }
    static void exception(std::string_view text) { write(LogKind::Exception, text); }

    // Subscribers are called on the thread that wrote the entry, in subscription order.
    static SubscriptionId subscribe(Subscriber subscriber);
    static void unsubscribe(SubscriptionId id);

    // Turns the copy on stderr on or off; subscribers get every entry either way. Tests that
    // provoke errors on purpose keep their output readable with it.
    static void setEchoToStderr(bool echo);
    // Whether plain notices (LogKind::Log) are copied to stderr too; errors, warnings,
    // asserts and exceptions always are while the copy is on. A player's terminal shows
    // the real problems; the notices stay with the subscribers (the log file, the console).
    static void setEchoNotices(bool echo);
};

// The stack of the calling thread as text, one frame a line; empty where the platform
// cannot tell.
std::string currentStackTrace(int skipFrames = 1);

}  // namespace engine
