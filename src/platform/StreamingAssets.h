// StreamingAssets: a packaged game's story (scripts, script pictures, soundtrack) comes in a
// zip archive; it is unpacked into the cache folder, and the game reads the unpacked folder
// with ordinary file operations. The archive's entries live under "assets/"; engine data
// ("assets/bin/") and ".meta" files stay packed.
//
// The unpacking goes into a temporary folder that is renamed into place once complete, so a
// damaged archive never leaves a half-made story behind; a stamp of the archive (size, time
// and a hash of its directory), written last, lets an unchanged archive be used again without
// unpacking it. Hostile entries are refused one by one and logged: names that are absolute or
// climb out with "..", links, entries larger than 256 MB or past 2 GB in all, and entries
// whose data turn out longer than the archive declares. Nothing is written outside the cache.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "game/Game.h"

struct zip;

namespace platform {

struct ExtractionLimits {
    std::uint64_t perEntry = 256ull << 20;
    std::uint64_t total = 2ull << 30;
};

// What an unpacking did, for the log and the tests.
struct ExtractionReport {
    bool unpacked = false;  // false: the folder of an earlier start was still good
    int files = 0;
    int refused = 0;
    std::uint64_t bytes = 0;
};

class StreamingAssets final : public game::PendingAssetFolder {
public:
    static constexpr const char* STREAMING_ASSETS_DIR = "assets/";
    static constexpr const char* STREAMING_ASSETS_INTERNAL_DATA_DIR = "assets/bin/";
    static constexpr const char* META_EXTENSION = ".meta";

    // dataPath: the archive; targetPath: the cache folder the story is unpacked into (as
    // targetPath/data, with the stamp beside it).
    StreamingAssets(std::string dataPath, std::string targetPath, ExtractionLimits limits = {});
    // Waits for an unpacking still under way.
    ~StreamingAssets() override;
    StreamingAssets(const StreamingAssets&) = delete;
    StreamingAssets& operator=(const StreamingAssets&) = delete;

    // The asset folder the game reads: known before it is made.
    const std::string& folder() const { return folder_; }

    // Starts the unpacking on a thread of its own (the splash screen's cards play meanwhile).
    void extractAsync();
    // Unpacks on the calling thread, or waits for the thread: the asset folder once it is
    // there, or why it is not.
    engine::Result<std::string> path();

    bool finished() const override { return finished_.load(); }
    engine::Result<void> finish() override;

    // Stops an unpacking under way at the next entry (or block of one), without a half-made
    // folder; the story is then not there. Any thread. The destructor cancels too, so that a
    // quit does not wait for a large archive.
    void cancel();

    const ExtractionReport& report() const { return report_; }

private:
    void extract();
    engine::Result<void> unpackInto(zip* archive, const std::string& stamp);

    std::string dataPath_;
    std::string targetPath_;
    std::string folder_;
    ExtractionLimits limits_;
    std::mutex mutex_;  // one extraction at a time, whoever asks first
    std::thread extractingGameAssetsThread;
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    std::optional<std::string> m_path;
    std::optional<std::string> error_;
    ExtractionReport report_;
};

}  // namespace platform
