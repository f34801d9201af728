// FolderWatch: the files below a folder that changed, for live reload of content. On Linux
// the kernel tells (inotify): an edit is seen however close to the last one it comes, and a
// folder where nothing changes costs nothing to watch; it also tells when a writer has
// finished a file (closed it, or renamed a finished file over it). Where inotify cannot be
// had, the folder's files are compared by size, time and inode at most every `pollSeconds`,
// and a file counts as finished once it has kept still for one such look.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

class FolderWatch {
public:
    // A file below the folder, by its path below it ("MAIN/a.cMsg").
    struct Change {
        std::string path;
        // Its writer has finished with it (as far as can be told); otherwise the file may be
        // only partly written.
        bool finished = true;
        friend bool operator==(const Change&, const Change&) = default;
    };
    enum class Mode { Kernel, Polling };

    // Watches the folder and every folder below it (links are not followed: nothing outside
    // the folder is watched). `mode` Kernel falls back to Polling where the kernel cannot.
    explicit FolderWatch(std::string folder, Mode mode = Mode::Kernel, double pollSeconds = 0.5);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The files that changed since the last call, each once, in path order; `now` in seconds
    // of any steady clock (used by the polling mode only). Never blocks.
    std::vector<Change> changes(double now);

    Mode mode() const { return fd_ >= 0 ? Mode::Kernel : Mode::Polling; }
    const std::string& folder() const { return folder_; }

private:
    struct Stamp {
        std::int64_t size = 0;
        std::int64_t mtime = 0;  // nanoseconds
        std::uint64_t inode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    void watchFolder(const std::string& relative);
    std::vector<Change> kernelChanges();
    std::vector<Change> polledChanges(double now);
    std::map<std::string, Stamp> scan() const;

    std::string folder_;
    int fd_ = -1;
    std::map<int, std::string> folders_;  // watch descriptor -> folder below the root
    // Polling: the files that had changed at the last look.
    std::map<std::string, bool> open_;
    double pollSeconds_ = 0.5;
    double lastPoll_ = -1e300;
    std::map<std::string, Stamp> stamps_;
};

}  // namespace engine
