// FolderWatch: inotify, or a look at the files' stamps now and then.
#include "engine/core/FolderWatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "engine/core/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Reports which files below a folder have changed, either from inotify events or by comparing
// snapshots of file stamps. The constructor settles the source: with an open descriptor in fd_ it
// registers the folders through watchFolder, otherwise it takes a first snapshot with scan. From
// then on changes() branches on fd_ and sorts the result by path. Both sources build paths
// relative to the watched folder, so callers see the same names from either, and neither reports a
// deleted file.
std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

FolderWatch::FolderWatch(std::string folder, Mode mode, double pollSeconds)
    : folder_(std::move(folder)), pollSeconds_(pollSeconds) {
#if defined(__linux__)
    if (mode == Mode::Kernel) {
        // Non-blocking, so that the read in kernelChanges returns when the queue is empty instead
        // of stalling the caller; close-on-exec keeps the descriptor out of programs this process
        // starts.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            EngineLog::warning(std::string("Watching ") + folder_ +
                               " by looking at its files now and then: " + std::strerror(errno));
        }
    }
#else
    (void)mode;
#endif
    if (fd_ >= 0) {
        watchFolder("");
    } else {
        // The baseline for the first poll: a file already here is reported only if its stamp
        // differs by then.
        stamps_ = scan();
    }
}

FolderWatch::~FolderWatch() {
#if defined(__linux__)
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

// An inotify watch covers one folder, not the tree below it, so this calls itself for each
// subfolder. An empty `relative` stands for the root.
void FolderWatch::watchFolder(const std::string& relative) {
#if defined(__linux__)
    const std::string path = joined(folder_, relative);
    const int wd = inotify_add_watch(fd_, path.c_str(),
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE |
                                         IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd < 0) {
        EngineLog::warning("Cannot watch " + path + ": " + std::strerror(errno));
        return;
    }
    // Adding a folder that is already watched gives the same descriptor again, so this assignment
    // then replaces its path.
    folders_[wd] = relative;
    // The folders below, but no link: what a link leads to is outside the watch.
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        // is_directory follows links, so a link to a folder passes it; the second test is what
        // keeps links out.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            watchFolder(joined(relative, it->path().filename().string()));
        }
    }
#else
    (void)relative;
#endif
}

std::vector<FolderWatch::Change> FolderWatch::changes(double now) {
    std::vector<Change> out = fd_ >= 0 ? kernelChanges() : polledChanges(now);
    std::sort(out.begin(), out.end(),
              [](const Change& a, const Change& b) { return a.path < b.path; });
    return out;
}

std::vector<FolderWatch::Change> FolderWatch::kernelChanges() {
    std::map<std::string, bool> seen;  // path -> finished
#if defined(__linux__)
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EAGAIN: nothing more now
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the name with its padding: a 16-byte header with a len of 16 moves on 32
            // bytes. Advancing before the checks lets every `continue` below go on to the next
            // event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event belongs to no watch (its descriptor is -1), so it has to be caught
            // before the folder lookup, which would drop it silently.
            if (event->mask & IN_Q_OVERFLOW) {
                EngineLog::warning("Too many changes at once in " + folder_ + "; some were missed");
                continue;
            }
            const auto folder = folders_.find(event->wd);
            // An event without a name is about the watched folder itself, not a file in it.
            if (folder == folders_.end() || event->len == 0) {
                continue;
            }
            const std::string path = joined(folder->second, event->name);
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    watchFolder(path);
                }
                continue;
            }
            // In the order they came: the last says whether the writer has finished.
            if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                // Create, modify, close leaves true here; one more modify after the close turns it
                // back to false.
                seen[path] = true;
            } else if (event->mask & (IN_MODIFY | IN_CREATE)) {
                seen[path] = false;
            }
        }
    }
#endif
    std::vector<Change> out;
    out.reserve(seen.size());
    for (const auto& [path, finished] : seen) {
        out.push_back({path, finished});
    }
    return out;
}

std::map<std::string, FolderWatch::Stamp> FolderWatch::scan() const {
    std::map<std::string, Stamp> stamps;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;  // folders are walked, links are not
        }
        const std::string relative = it->path().lexically_relative(folder_).generic_string();
        // The time is one count of nanoseconds: 2 s and 5 ns give 2'000'000'005. The inode reveals
        // a file renamed over another of equal size and time.
        stamps[relative] = {
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino)};
    }
    return stamps;
}

// With a poll every 0.5 s, a file saved at 1.2 is reported unfinished by the look at 1.5 and, if
// its stamp is the same at 2.0, finished by that one. open_ remembers it in between, so the
// finished report comes once.
std::vector<FolderWatch::Change> FolderWatch::polledChanges(double now) {
    // lastPoll_ starts at -1e300, so the first call gets past this whatever the clock reads.
    if (now - lastPoll_ < pollSeconds_) {
        return {};
    }
    lastPoll_ = now;
    std::map<std::string, Stamp> stamps = scan();
    std::vector<Change> out;
    for (const auto& [path, stamp] : stamps) {
        const auto before = stamps_.find(path);
        if (before == stamps_.end() || before->second != stamp) {
            open_[path] = true;
            out.push_back({path, false});
        } else if (open_.erase(path) > 0) {
            out.push_back({path, true});  // kept still since the last look: finished
        }
    }
    // Replaced only after the loop, which compares against the previous look.
    stamps_ = std::move(stamps);
    return out;
}

}  // namespace engine
