// Files: buffered line reading and safe file replacement.
#include "engine/core/Files.h"

#include <sys/stat.h>

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) {
    return std::strerror(error);
}

}  // namespace

// ---- LineReader

LineReader::~LineReader() {
    close();
}

IoResult LineReader::open(const std::string& path) {
    close();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    return start(file, path, errno);
}

IoResult LineReader::openBeneath(const std::string& folder, std::string_view relative) {
    close();
    const int fd = engine::openBeneath(folder, relative);
    const int why = errno;
    std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && file == nullptr) {
        ::close(fd);
    }
    return start(file, folder + "/" + std::string(relative), why);
}

IoResult LineReader::start(std::FILE* file, const std::string& path, int openError) {
    path_ = path;
    file_ = file;
    if (file_ == nullptr) {
        return IoResult::failure("cannot open " + path + ": " + errnoText(openError));
    }
    buffer_.resize(64 * 1024);
    position_ = size_ = 0;
    readError_ = false;
    // Skip a UTF-8 byte-order mark.
    if (fill() && size_ >= 3 && static_cast<unsigned char>(buffer_[0]) == 0xEF &&
        static_cast<unsigned char>(buffer_[1]) == 0xBB &&
        static_cast<unsigned char>(buffer_[2]) == 0xBF) {
        position_ = 3;
    }
    return IoResult::success();
}

bool LineReader::fill() {
    if (file_ == nullptr || readError_) {
        return false;
    }
    if (position_ < size_) {
        return true;
    }
    size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    position_ = 0;
    if (size_ == 0 && std::ferror(file_)) {
        readError_ = true;
    }
    return size_ > 0;
}

int LineReader::peekByte() {
    if (position_ >= size_ && !fill()) {
        return -1;
    }
    return static_cast<unsigned char>(buffer_[position_]);
}

int LineReader::nextByte() {
    int c = peekByte();
    if (c >= 0) {
        ++position_;
    }
    return c;
}

bool LineReader::atEnd() {
    return peekByte() < 0;
}

std::optional<std::string> LineReader::readLine(std::size_t maxLength, bool* cut) {
    if (cut != nullptr) {
        *cut = false;
    }
    if (atEnd()) {
        return std::nullopt;
    }
    std::string line;
    for (;;) {
        // Copy up to the next terminator in the buffer at once.
        const char* begin = buffer_.data() + position_;
        const char* end = buffer_.data() + size_;
        const char* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
        const std::size_t room = maxLength - std::min(maxLength, line.size());
        const auto length = static_cast<std::size_t>(stop - begin);
        line.append(begin, std::min(length, room));
        if (length > room && cut != nullptr) {
            *cut = true;
        }
        position_ += static_cast<std::size_t>(stop - begin);
        if (stop != end) {
            int c = nextByte();
            if (c == '\r' && peekByte() == '\n') {
                nextByte();
            }
            return line;
        }
        if (!fill()) {
            return line;
        }
    }
}

IoResult LineReader::close() {
    if (file_ == nullptr) {
        return IoResult::success();
    }
    int result = std::fclose(file_);
    file_ = nullptr;
    if (result != 0) {
        return IoResult::failure("error while closing " + path_ + ": " + errnoText(errno));
    }
    return IoResult::success();
}

// ---- whole files and folders

namespace {

// Reads and closes the file.
std::optional<std::string> readAndClose(std::FILE* f, std::size_t maxBytes) {
    if (f == nullptr) {
        return std::nullopt;
    }
    std::string content;
    // A regular file that already says it is too large is refused before a byte is read;
    // the read below still counts, for files that grow or say nothing of their size.
    struct stat info {};
    if (maxBytes != std::string::npos && fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        std::fclose(f);
        return std::nullopt;
    }
    char chunk[64 * 1024];
    std::size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (n > maxBytes - content.size()) {
            tooLarge = true;
            break;
        }
        content.append(chunk, n);
    }
    bool failed = tooLarge || std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        return std::nullopt;
    }
    return content;
}

// The path's parts, or none when one of them is empty, "." or ".." or the path is absolute.
std::optional<std::vector<std::string>> plainParts(std::string_view relative) {
    std::vector<std::string> parts;
    if (relative.empty() || relative.front() == '/') {
        return std::nullopt;
    }
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t slash = std::min(relative.find('/', at), relative.size());
        const std::string_view part = relative.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        parts.emplace_back(part);
        at = slash + 1;
    }
    return parts;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    return readAndClose(std::fopen(path.c_str(), "rb"), maxBytes);
}

namespace {

int openBeneathAnyKind(const std::string& folder, std::string_view relative) {
    const std::optional<std::vector<std::string>> parts = plainParts(relative);
    if (!parts) {
        errno = EACCES;
        return -1;
    }
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        return -1;
    }
    int fd = -1;
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string rel(relative);
    fd = static_cast<int>(syscall(SYS_openat2, root, rel.c_str(), &how, sizeof how));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
        const int why = errno;
        ::close(root);
        errno = why;
        return fd;
    }
#endif
    // No openat2 here: one part at a time from the folder, following no link.
    int dir = root;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const bool last = i + 1 == parts->size();
        const int flags =
            O_NOFOLLOW | O_CLOEXEC | (last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY);
        fd = ::openat(dir, (*parts)[i].c_str(), flags);
        const int why = errno;
        ::close(dir);
        if (fd < 0) {
            errno = why;
            return -1;
        }
        dir = fd;
    }
    return fd;
}

}  // namespace

int openBeneath(const std::string& folder, std::string_view relative) {
    // Opened without waiting (a pipe or a device named like a story file would block the
    // open for ever), then taken only when it is a plain file, read as usual.
    const int fd = openBeneathAnyKind(folder, relative);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

std::optional<std::string> readWholeFileBeneath(const std::string& folder,
                                                std::string_view relative, std::size_t maxBytes) {
    const int fd = openBeneath(folder, relative);
    if (fd < 0) {
        return std::nullopt;
    }
    std::FILE* f = fdopen(fd, "rb");
    if (f == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    return readAndClose(f, maxBytes);
}

std::optional<std::string> pathBelow(const std::string& folder, const std::string& path) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        path[base.size()] != '/') {
        return std::nullopt;
    }
    std::string rest = path.substr(base.size() + 1);
    while (!rest.empty() && rest.front() == '/') {
        rest.erase(0, 1);  // "/data//a" as "/data/a"
    }
    return rest;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

IoResult createFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !folderExists(path)) {
        return IoResult::failure("cannot create folder " + path + ": " + ec.message());
    }
    return IoResult::success();
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    // Iterative wildcard match with backtracking to the last "*".
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern,
                                   ListDepth depth) {
    std::vector<std::string> found;
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code entryError;
        if (entry.is_regular_file(entryError) &&
            matchesPattern(entry.path().filename().string(), pattern)) {
            found.push_back(entry.path().string());
        }
    };
    if (depth == ListDepth::Recursive) {
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            consider(*it);
        }
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            consider(*it);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

IoResult copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return IoResult::failure("cannot copy " + from + " to " + to + ": " + ec.message());
    }
    return IoResult::success();
}

IoResult deleteFile(const std::string& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) {
        return IoResult::failure("cannot delete " + path + ": " + ec.message());
    }
    return IoResult::success();
}

IoResult moveFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        return IoResult::failure("cannot move " + from + " to " + to + ": " + ec.message());
    }
    return IoResult::success();
}

// ---- atomic replacement

IoResult atomicWrite(const std::string& path, std::string_view content) {
    fs::path target(path);
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file is hidden beside the target: ".NAME.XXXXXX". Built by appending,
    // which also keeps GCC 12's false -Wrestrict alarm on string concatenation away.
    std::string temp = folder.string();
    temp.append("/.").append(target.filename().string()).append(".XXXXXX");
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int why = errno;
        return IoResult::failure("cannot write " + path + ": " + errnoText(why), why);
    }
    auto fail = [&](const std::string& what, int error) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        return IoResult::failure("cannot write " + path + ": " + what + ": " + errnoText(error),
                                 error);
    };
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("write failed", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        return fail("flush failed", errno);
    }
    // The new file keeps mkstemp's owner-only permissions: saves and preferences are the
    // player's own.
    if (::close(fd) != 0) {
        fd = -1;
        return fail("close failed", errno);
    }
    fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return fail("rename failed", errno);
    }
    // The rename itself must reach the disk too: a folder that cannot be synced is a
    // failed write like any other (the new file is in place, but may not survive a crash).
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0) {
        return fail("the folder could not be opened to sync it", errno);
    }
    const int synced = ::fsync(dirFd);
    const int syncError = errno;
    ::close(dirFd);
    if (synced != 0) {
        return fail("the folder could not be synced", syncError);
    }
    return IoResult::success();
}

int removeStaleTemporaryFiles(const std::string& folder) {
    // What atomicWrite leaves when it is killed mid-write: ".NAME.XXXXXX" beside the target.
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dot = name.rfind('.');
        const bool temporary =
            name.size() > 8 && name.front() == '.' && dot != 0 && dot == name.size() - 7 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        std::error_code removeError;
        if (temporary && entry.is_regular_file(removeError) &&
            std::filesystem::remove(entry.path(), removeError)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace engine
