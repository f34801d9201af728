// The log file of a run, and the rotation of earlier runs' logs.
#include "engine/core/LogFile.h"

#include <chrono>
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

LogFile::LogFile(const std::string& folder, const std::string& name, std::uintmax_t capBytes)
    : capBytes_(capBytes) {
    path_ = (fs::path(folder) / name).string();
    if (IoResult made = createFolder(folder); !made) {
        EngineLog::error("No log file: " + made.error);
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
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) {
        EngineLog::error("No log file: cannot write " + path_);
        return;
    }
    subscription_ = EngineLog::subscribe([this](const LogEntry& entry) { write(entry); });
}

LogFile::~LogFile() {
    if (subscription_ != 0) {
        EngineLog::unsubscribe(subscription_);
    }
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void LogFile::write(const LogEntry& entry) {
    std::string line =
        utcStamp() + " [" + std::string(logKindName(entry.kind)) + "] " + entry.text + "\n";
    // Where an error came from is kept for errors; ordinary entries stay one line each.
    if (entry.kind != LogKind::Log && entry.kind != LogKind::Warning && !entry.stackTrace.empty()) {
        line += entry.stackTrace;
    }
    std::lock_guard lock(mutex_);
    if (file_ == nullptr) {
        return;
    }
    if (written_ + line.size() > capBytes_) {
        std::fputs(fmt::format("... the log stops here: it reached {} bytes\n", capBytes_).c_str(),
                   file_);
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    std::fputs(line.c_str(), file_);
    // Each entry reaches the file at once, so a crash keeps what led to it.
    std::fflush(file_);
    written_ += line.size();
}

}  // namespace engine
