// The log file of a run, and the rotation of earlier runs' logs.
#include "engine/core/LogFile.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// "kelvane.log" for the present run, "kelvane.N.log" for the run N runs before.
std::string rotatedName(const std::string& name, int run) {
    if (run == 0) {
        return name;
    }
    const fs::path path(name);
    return path.stem().string() + "." + std::to_string(run) + path.extension().string();
}

std::string utcStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", std::chrono::floor<std::chrono::seconds>(now),
                       millis);
}

}  // namespace

LogFile::LogFile(const std::string& folder, const std::string& name, std::uintmax_t capBytes) {
    sink_->capBytes = capBytes;
    path_ = (fs::path(folder) / name).string();
    if (Result<void> made = createFolder(folder); !made) {
        EngineLog::error("No log file: " + made.error().message);
        return;
    }
    std::error_code ec;
    fs::remove(fs::path(folder) / rotatedName(name, keptRuns - 1), ec);
    for (int run = keptRuns - 2; run >= 0; --run) {
        const fs::path from = fs::path(folder) / rotatedName(name, run);
        if (fs::exists(from, ec)) {
            fs::rename(from, fs::path(folder) / rotatedName(name, run + 1), ec);
        }
    }
    // A new file in the folder: a link standing at its name (planted while the logs were
    // turned, say) is removed, never written through.
    const int fd = createFileBeneath(folder, name);
    std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        const int why = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        EngineLog::error("No log file: cannot write " + path_ + ": " + std::strerror(why));
        return;
    }
    sink_->file = file;
    opened_ = true;
    subscription_ =
        EngineLog::subscribe([sink = sink_](const LogEntry& entry) { sink->write(entry); });
}

LogFile::~LogFile() {
    if (subscription_ != 0) {
        EngineLog::unsubscribe(subscription_);
    }
    sink_->close();
}

void LogFile::Sink::close() {
    std::lock_guard lock(mutex);
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

void LogFile::Sink::write(const LogEntry& entry) {
    std::string line =
        utcStamp() + " [" + std::string(logKindName(entry.kind)) + "] " + entry.text + "\n";
    // Where an error came from is kept for errors; ordinary entries stay one line each.
    if (entry.kind != LogKind::Log && entry.kind != LogKind::Warning) {
        line += entry.stackTrace();
    }
    std::lock_guard lock(mutex);
    if (file == nullptr) {
        return;
    }
    if (written + line.size() > capBytes) {
        std::fputs(fmt::format("... the log stops here: it reached {} bytes\n", capBytes).c_str(),
                   file);
        std::fclose(file);
        file = nullptr;
        return;
    }
    std::fputs(line.c_str(), file);
    // Each entry reaches the file at once, so a crash keeps what led to it.
    std::fflush(file);
    written += line.size();
}

}  // namespace engine
