// Files: buffered line reading and safe file replacement.
#include "engine/core/Files.h"

#include <sys/stat.h>

#include <cctype>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <unistd.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Reads, lists and replaces files. LineReader pulls a file through one buffer: fill loads it,
// peekByte and nextByte step through it, and readLine copies whole stretches out of it. Paths
// relative to a folder go through openBeneath, which checks the parts as text, opens them below
// the folder and accepts only regular files; LineReader and readWholeFileBeneath both build on it.
// atomicWrite fills a temporary file next to the target and renames it into place, and
// removeStaleTemporaryFiles recognises leftovers by the same name pattern.
std::string errnoText(int error) {
    return std::strerror(error);
}

// The first LF or CR in [begin, end), or end. Searched a window at a time, so that a text
// whose lines end in CR alone is not scanned to its end for an LF at every line.
const char* findLineBreak(const char* begin, const char* end) {
    constexpr std::ptrdiff_t window = 256;
    for (const char* from = begin; from < end; from += window) {
        const auto size = static_cast<std::size_t>(std::min(window, end - from));
        const void* lf = std::memchr(from, '\n', size);
        const char* limit = lf != nullptr ? static_cast<const char*>(lf) : from + size;
        if (const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(limit - from))) {
            return static_cast<const char*>(cr);
        }
        if (lf != nullptr) {
            return limit;
        }
    }
    return end;
}

}  // namespace

// ---- LineReader

LineReader::~LineReader() {
    (void)close();  // a reader dropped mid-file has no one to tell
}

Result<void> LineReader::open(const std::string& path) {
    (void)close();  // what came before is done with
    std::FILE* file = std::fopen(path.c_str(), "rb");
    return start(file, path, errno);
}

Result<void> LineReader::openBeneath(const std::string& folder, std::string_view relative) {
    (void)close();  // what came before is done with
    const int fd = engine::openBeneath(folder, relative);
    const int why = errno;
    std::FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && file == nullptr) {
        ::close(fd);
    }
    return start(file, folder + "/" + std::string(relative), why);
}

void LineReader::openText(std::string text, const std::string& path) {
    (void)close();  // what came before is done with
    path_ = path;
    inMemory_ = true;
    buffer_ = std::move(text);
    position_ = 0;
    size_ = buffer_.size();
    readError_ = false;
    skipByteOrderMark();
}

Result<void> LineReader::start(std::FILE* file, const std::string& path, int openError) {
    path_ = path;
    file_ = file;
    if (file_ == nullptr) {
        return fail("cannot open " + path + ": " + errnoText(openError));
    }
    buffer_.resize(64 * 1024);
    position_ = size_ = 0;
    readError_ = false;
    fill();
    skipByteOrderMark();
    return Result<void>();
}

void LineReader::skipByteOrderMark() {
    if (size_ >= 3 && static_cast<unsigned char>(buffer_[0]) == 0xEF &&
        static_cast<unsigned char>(buffer_[1]) == 0xBB &&
        static_cast<unsigned char>(buffer_[2]) == 0xBF) {
        position_ = 3;
    }
}

bool LineReader::fill() {
    if (inMemory_) {
        return position_ < size_;
    }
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
    std::optional<std::string_view> line = readLineView(maxLength, cut);
    if (!line) {
        return std::nullopt;
    }
    return std::string(*line);
}

std::optional<std::string_view> LineReader::readLineView(std::size_t maxLength, bool* cut) {
    if (cut != nullptr) {
        *cut = false;
    }
    if (atEnd()) {
        return std::nullopt;
    }
    // Ends the line at the terminator under position_: CR LF is one, even across blocks.
    const auto passTerminator = [this] {
        if (nextByte() == '\r' && peekByte() == '\n') {
            nextByte();
        }
    };
    {
        // The common case: the whole line lies in the buffer, and is handed out as it stands.
        const char* begin = buffer_.data() + position_;
        const char* end = buffer_.data() + size_;
        const char* stop = findLineBreak(begin, end);
        const auto length = static_cast<std::size_t>(stop - begin);
        // A CR closing the block may pair with an LF of the next one: that line is joined,
        // since looking for the LF reads over the buffer.
        const bool crAtBlockEnd = !inMemory_ && stop + 1 == end && *stop == '\r';
        if ((stop != end && !crAtBlockEnd) || inMemory_) {
            if (length > maxLength && cut != nullptr) {
                *cut = true;
            }
            const std::string_view line(begin, std::min(length, maxLength));
            position_ += length;
            if (stop != end) {
                passTerminator();
            }
            return line;
        }
    }
    // The line runs on into the next block: its pieces are joined, up to maxLength bytes.
    joined_.clear();
    for (;;) {
        const char* begin = buffer_.data() + position_;
        const char* end = buffer_.data() + size_;
        const char* stop = findLineBreak(begin, end);
        const std::size_t room = maxLength - std::min(maxLength, joined_.size());
        const auto length = static_cast<std::size_t>(stop - begin);
        joined_.append(begin, std::min(length, room));
        if (length > room && cut != nullptr) {
            *cut = true;
        }
        position_ += length;
        if (stop != end) {
            passTerminator();
            return std::string_view(joined_);
        }
        if (!fill()) {
            return std::string_view(joined_);
        }
    }
}

Result<void> LineReader::close() {
    if (inMemory_) {
        inMemory_ = false;
        position_ = size_ = 0;
    }
    if (file_ == nullptr) {
        return Result<void>();
    }
    int result = std::fclose(file_);
    file_ = nullptr;
    if (result != 0) {
        return fail("error while closing " + path_ + ": " + errnoText(errno));
    }
    return Result<void>();
}

// ---- whole files and folders

namespace {

// Reads and closes the file opened from `path` (none: the open failed with `openError`).
Result<std::string> readAndClose(std::FILE* f, const std::string& path, std::size_t maxBytes,
                                 int openError) {
    if (f == nullptr) {
        return fail("cannot read " + path + ": " + errnoText(openError), openError);
    }
    const auto tooLarge = [&] {
        return fail(path + " is larger than " + std::to_string(maxBytes) + " bytes", EFBIG);
    };
    std::string content;
    // A regular file that already says it is too large is refused before a byte is read;
    // the read below still counts, for files that grow or say nothing of their size.
    struct stat info {};
    if (maxBytes != std::string::npos && fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        std::fclose(f);
        return tooLarge();
    }
    char chunk[64 * 1024];
    std::size_t n;
    bool over = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (n > maxBytes - content.size()) {
            over = true;
            break;
        }
        content.append(chunk, n);
    }
    const bool failed = std::ferror(f) != 0;
    const int why = errno;
    std::fclose(f);
    if (over) {
        return tooLarge();
    }
    if (failed) {
        return fail("error while reading " + path + ": " + errnoText(why), why);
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
    // The <= gives a trailing slash one more pass, whose empty part is refused: "a/" fails, while
    // "a/b" yields "a" and "b".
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

Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    return readAndClose(f, path, maxBytes, errno);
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
    // ENOSYS and EPERM can mean that the call itself is missing or barred on this system, so only
    // these go on to the walk below; any other error is the answer for this path.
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
        // Every part but the last must be a directory. dir is closed after each step, whether it
        // succeeded or not, so only the final descriptor is left, for the caller.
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

// The caller owns the returned descriptor; on -1, errno tells why.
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

Result<std::string> readWholeFileBeneath(const std::string& folder, std::string_view relative,
                                         std::size_t maxBytes) {
    const std::string path = folder + "/" + std::string(relative);
    const int fd = openBeneath(folder, relative);
    std::FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    const int why = errno;
    if (fd >= 0 && f == nullptr) {
        ::close(fd);
    }
    return readAndClose(f, path, maxBytes, why);
}

// Compares text only, without touching the disk. With folder "/data/", the path "/data/a/b" gives
// "a/b", "/database/x" fails the slash test, and "/data" itself is not below.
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

Result<void> createFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec && !folderExists(path)) {
        return fail("cannot create folder " + path + ": " + ec.message());
    }
    return Result<void>();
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
            // The last star takes one more character and matching resumes after it. With "aab"
            // against "*ab", the b fails on the second a, so starN becomes 1 and "ab" is tried
            // from there.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over at the end may match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// An error while walking ends the loop and what was found so far is returned; a folder that cannot
// be opened gives an empty list. Sorting makes the result repeatable, since directory order is
// unspecified.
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

Result<void> copyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        return fail("cannot copy " + from + " to " + to + ": " + ec.message());
    }
    return Result<void>();
}

Result<void> deleteFile(const std::string& path) {
    std::error_code ec;
    if (!fs::remove(path, ec) && ec) {
        return fail("cannot delete " + path + ": " + ec.message());
    }
    return Result<void>();
}

Result<void> moveFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        return fail("cannot move " + from + " to " + to + ": " + ec.message());
    }
    return Result<void>();
}

// ---- the player's folders

namespace {

std::mutex& trustedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& trustedFolders() {
    static std::vector<std::string> folders;
    return folders;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Runs of slashes as one, so that "Saves//a.save" has the parts "Saves" and "a.save".
std::string singleSlashes(std::string_view path) {
    std::string out;
    for (const char c : path) {
        if (c != '/' || out.empty() || out.back() != '/') {
            out += c;
        }
    }
    return out;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            const int keep = errno;
            ::close(fd_);
            errno = keep;
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The folders `parts` below the open folder `dir`, one at a time, none of them a link.
int openPartsAt(int dir, const std::vector<std::string>& parts, std::size_t count, bool create) {
    Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0; i < count && at.get() >= 0; ++i) {
        const char* part = parts[i].c_str();
        int next = ::openat(at.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(at.get(), part, 0777) != 0 && errno != EEXIST) {
                return -1;
            }
            next = ::openat(at.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            return -1;
        }
        at.reset(next);
    }
    return at.release();
}

int openRoot(const std::string& root, bool create) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create && createFolder(root)) {
        fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fd;
}

// The folder holding the last part of `relative` below `root`, and that part's name.
std::pair<int, std::string> openParentBeneath(const std::string& root, std::string_view relative,
                                              bool create) {
    const std::optional<std::vector<std::string>> parts = plainParts(singleSlashes(relative));
    if (!parts) {
        errno = EINVAL;
        return {-1, {}};
    }
    Fd top(openRoot(root, create));
    if (top.get() < 0) {
        return {-1, {}};
    }
    return {openPartsAt(top.get(), *parts, parts->size() - 1, create), parts->back()};
}

std::string ioText(int error) {
    return error == ELOOP || error == ENOTDIR ? std::string("a link in the way is not followed")
                                              : errnoText(error);
}

std::string temporaryName(const std::string& name) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid())};
    std::string temp = "." + name + ".";
    for (int i = 0; i < 6; ++i) {
        temp += letters[random() % (sizeof letters - 1)];
    }
    return temp;
}

}  // namespace

void trustUserFolder(const std::string& folder) {
    if (folder.empty()) {
        return;
    }
    const std::string clean = withoutTrailingSlashes(singleSlashes(folder));
    std::lock_guard lock(trustedMutex());
    std::vector<std::string>& folders = trustedFolders();
    if (std::find(folders.begin(), folders.end(), clean) == folders.end()) {
        folders.push_back(clean);
    }
}

std::pair<std::string, std::string> splitBelowUserFolder(const std::string& path) {
    const std::string clean = singleSlashes(path);
    std::string bestRoot;
    std::string bestRest;
    {
        std::lock_guard lock(trustedMutex());
        for (const std::string& root : trustedFolders()) {
            if (root.size() <= bestRoot.size() && !bestRoot.empty()) {
                continue;
            }
            if (std::optional<std::string> rest = pathBelow(root, clean); rest && !rest->empty()) {
                bestRoot = root;
                bestRest = *rest;
            }
        }
    }
    if (!bestRoot.empty()) {
        return {bestRoot, bestRest};
    }
    const fs::path p(clean);
    return {p.has_parent_path() ? p.parent_path().string() : std::string("."),
            p.filename().string()};
}

int openFolderBeneath(const std::string& root, std::string_view relative, bool create) {
    const std::optional<std::vector<std::string>> parts = plainParts(singleSlashes(relative));
    if (!parts) {
        errno = EINVAL;
        return -1;
    }
    Fd top(openRoot(root, create));
    return top.get() < 0 ? -1 : openPartsAt(top.get(), *parts, parts->size(), create);
}

int createFileBeneath(const std::string& root, std::string_view relative, int mode) {
    auto [dirFd, name] = openParentBeneath(root, relative, true);
    Fd dir(dirFd);
    if (dir.get() < 0) {
        return -1;
    }
    // Whatever stands at the name goes, then a new file takes it; something that slips in
    // between makes the open fail (O_EXCL), never lets it follow.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return -1;
        }
        const int fd =
            ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

Result<std::string> readUserFile(const std::string& path, std::size_t maxBytes) {
    const auto [root, relative] = splitBelowUserFolder(path);
    return readWholeFileBeneath(root, relative, maxBytes);
}

// ---- atomic replacement

Result<void> atomicWrite(const std::string& path, std::string_view content) {
    const auto [root, relative] = splitBelowUserFolder(path);
    auto [dirFd, name] = openParentBeneath(root, relative, true);
    Fd dir(dirFd);
    if (dir.get() < 0) {
        const int why = errno;
        return fail("cannot write " + path + ": " + ioText(why), why);
    }
    // The temporary file is hidden beside the target: ".NAME.XXXXXX", made new (O_EXCL) so
    // that nothing planted under its name is written through.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(name);
        fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int why = errno;
        return fail("cannot write " + path + ": " + errnoText(why), why);
    }
    auto abandon = [&](const std::string& what, int error) -> Result<void> {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return fail("cannot write " + path + ": " + what + ": " + errnoText(error), error);
    };
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon("write failed", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        return abandon("flush failed", errno);
    }
    // The new file keeps owner-only permissions: saves and preferences are the player's own.
    if (::close(fd) != 0) {
        fd = -1;
        return abandon("close failed", errno);
    }
    fd = -1;
    // A link at the target's name is replaced by the file, not followed.
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
        return abandon("rename failed", errno);
    }
    // The rename itself must reach the disk too: a folder that cannot be synced is a
    // failed write like any other (the new file is in place, but may not survive a crash).
    if (::fsync(dir.get()) != 0) {
        const int why = errno;
        return fail("cannot write " + path + ": the folder could not be synced: " + errnoText(why),
                    why);
    }
    return Result<void>();
}

int removeStaleTemporaryFiles(const std::string& folder) {
    // What atomicWrite leaves when it is killed mid-write: ".NAME.XXXXXX" beside the target.
    const auto [root, relative] = splitBelowUserFolder(withoutTrailingSlashes(folder) + "/x");
    const std::string below = fs::path(relative).parent_path().string();
    const int dirFd = below.empty() ? openRoot(root, false) : openFolderBeneath(root, below, false);
    if (dirFd < 0) {
        return 0;
    }
    DIR* listing = ::fdopendir(dirFd);
    if (listing == nullptr) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const std::size_t dot = name.rfind('.');
        const bool temporary =
            name.size() > 8 && name.front() == '.' && dot != 0 && dot == name.size() - 7 &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
        struct stat info {};
        if (temporary &&
            ::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            stale.push_back(name);
        }
    }
    int removed = 0;
    for (const std::string& name : stale) {
        if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

}  // namespace engine
