/*
 * Unpacks the story's files from a zip archive into a "data" folder under a target folder, and
 * skips the work when a stamp from an earlier start still matches the archive. extractAsync runs
 * extract on a worker thread; finish and path join that thread and call extract themselves, and
 * the mutex with finished_ lets the work happen once whoever comes first. unpackInto fills a
 * temporary folder, renames it into place and writes the stamp last, so a stamp vouches for a
 * finished folder. A bad entry is refused and passed over, while a damaged archive or a failed
 * write ends the unpacking. cancelled_, set by cancel or the destructor, is polled between entries
 * and between reads.
 */
#include "platform/StreamingAssets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    // substr stops at the end of a shorter string, so one shorter than the prefix simply compares
    // unequal.
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The length test must come first: with a shorter string the unsigned subtraction would wrap
    // and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A name that would land outside whatever folder it is unpacked into.
bool leadsOut(std::string_view name) {
    if (name.empty() || name.front() == '/') {
        return true;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        // The last part has no slash after it: find gives npos, and min turns that into the end of
        // the name. For "a/.." the parts are 0 to 1, "a", and 2 to 4, "..", which is caught. Whole
        // parts are compared, so "a..b" passes.
        const std::size_t slash = std::min(name.find('/', start), name.size());
        if (name.substr(start, slash - start) == "..") {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

std::string megabytes(std::uint64_t bytes) {
    // Divides by 1,048,576 and rounds down: 1,572,864 bytes read as "1 MB".
    return fmt::format("{} MB", bytes >> 20);
}

// Owns an open zip handle for the length of a scope. If opening fails, get() is null and error()
// holds the reason, so callers test get() before use.
class Archive {
public:
    explicit Archive(const std::string& path) {
        int code = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (zip_ == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            error_ = zip_error_strerror(&error);
            zip_error_fini(&error);
        }
    }
    ~Archive() {
        if (zip_ != nullptr) {
            // zip_discard closes without writing anything back, which suits an archive opened for
            // reading.
            zip_discard(zip_);
        }
    }
    // A copy would discard the same handle a second time.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_t* get() const { return zip_; }
    const std::string& error() const { return error_; }

private:
    zip_t* zip_ = nullptr;
    std::string error_;
};

// A hash of the archive's directory: every entry's name, sizes, CRC-32 and attributes. Any
// change of an entry's content changes its CRC, so this stands for the whole archive
// without reading it.
std::uint64_t directoryHash(zip_t* zip) {
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // The multiplication after each byte makes the order of bytes count, not just which
            // bytes occur.
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    };
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            continue;
        }
        // The terminating zero is mixed in too, so the end of a name cannot run together with the
        // bytes of the size that follows.
        mix(st.name, std::strlen(st.name) + 1);
        mix(&st.size, sizeof st.size);
        mix(&st.comp_size, sizeof st.comp_size);
        mix(&st.crc, sizeof st.crc);
        // The zeros stand in the hash if the attributes cannot be had.
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system,
                                         &attributes);
        mix(&system, sizeof system);
        mix(&attributes, sizeof attributes);
    }
    return hash;
}

// For trouble confined to one entry: it is counted and logged, and the caller goes on to the next.
// Trouble that ends the whole unpacking goes through the fail lambda in unpackInto.
void refuse(int& refused, std::string_view name, std::string_view why) {
    ++refused;
    engine::EngineLog::warning(fmt::format("Data archive: \"{}\" is not unpacked: {}", name, why));
}

}  // namespace

// Only keeps the paths and limits; the disk is not touched until extract. folder_ is built from
// the member targetPath_, because the parameter has been moved from, and so targetPath_ must be
// declared ahead of folder_.
StreamingAssets::StreamingAssets(std::string dataPath, std::string targetPath,
                                 ExtractionLimits limits)
    : dataPath_(std::move(dataPath)),
      targetPath_(std::move(targetPath)),
      folder_((fs::path(targetPath_) / "data").string()),
      limits_(limits) {}

StreamingAssets::~StreamingAssets() {
    // The game is going: an unpacking under way stops at once and leaves nothing half-made.
    cancelled_.store(true);
    // The thread works on this object's members and must end before they go; destroying a joinable
    // std::thread would also terminate the program.
    if (extractingGameAssetsThread.joinable()) {
        extractingGameAssetsThread.join();
    }
}

void StreamingAssets::extractAsync() {
    // exchange lets just the first call through. Assigning a new thread over one still joinable
    // would terminate the program.
    if (started_.exchange(true)) {
        return;
    }
    extractingGameAssetsThread = std::thread([this] { extract(); });
}

// Waits for the worker if there is one, then calls extract: it returns at once if the work is
// done, and otherwise does it on the caller's thread. Either way error_ is settled when it is
// read.
engine::Result<void> StreamingAssets::finish() {
    if (extractingGameAssetsThread.joinable()) {
        extractingGameAssetsThread.join();
    }
    // From here on extractAsync starts no thread.
    started_.store(true);
    extract();
    if (error_) {
        return engine::fail(*error_);
    }
    return {};
}

// Returns at once; the loops in unpackInto see the flag. An archive whose stamp still matches is
// not affected, as that way never looks at it.
void StreamingAssets::cancel() {
    cancelled_.store(true);
}

engine::Result<std::string> StreamingAssets::path() {
    if (engine::Result<void> done = finish(); !done) {
        return engine::Unexpected(std::move(done).error());
    }
    if (!m_path) {
        return engine::fail("the story was not unpacked");
    }
    return *m_path;
}

void StreamingAssets::extract() {
    // Held for the whole extraction, so a second caller waits here and then finds finished_ set.
    std::lock_guard<std::mutex> lock(mutex_);
    // finished_ is set after a failure as well, so this object does not try again: later calls
    // report the same error_.
    if (finished_.load()) {
        return;
    }
    const fs::path target(targetPath_);
    const fs::path stampPath = target / "data.stamp";
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(dataPath_, ec);
    const auto time = fs::last_write_time(dataPath_, ec);
    Archive archive(dataPath_);
    if (archive.get() == nullptr || ec) {
        error_ = fmt::format("the data archive {} cannot be read: {}", dataPath_,
                             ec ? ec.message() : archive.error());
    } else {
        // The path is made canonical so that two spellings of one place give the same stamp. A
        // change of path, size, time or directory hash makes the texts differ and the story is
        // unpacked again.
        const std::string stamp = fmt::format(
            "archive {}\nsize {}\ntime {}\ndirectory {:016x}\n",
            fs::weakly_canonical(dataPath_, ec).string(), size,
            static_cast<long long>(time.time_since_epoch().count()), directoryHash(archive.get()));
        // Both are needed: the stamp lies beside the folder, not in it, and would outlive a folder
        // that was deleted.
        if (engine::folderExists(folder_) && engine::readWholeFile(stampPath.string()) == stamp) {
            m_path = folder_;
        } else {
            if (engine::Result<void> unpacked = unpackInto(archive.get(), stamp); !unpacked) {
                error_ = std::move(unpacked).error().message;
            }
        }
    }
    // A stop on request is logged as an ordinary line, not an error, but error_ is kept, so finish
    // and path still fail.
    if (error_ && cancelled_.load()) {
        engine::EngineLog::log("Unpacking stopped: " + *error_ + "; the next start unpacks again");
    } else if (error_) {
        engine::EngineLog::error(*error_);
    }
    finished_.store(true);
}

engine::Result<void> StreamingAssets::unpackInto(zip_t* zip, const std::string& stamp) {
    const fs::path target(targetPath_);
    const fs::path stampPath = target / "data.stamp";
    if (engine::Result<void> made = engine::createFolder(targetPath_); !made) {
        return made;
    }
    std::error_code ec;
    // The stamp goes first: a start killed half-way through leaves no stamp, and the next
    // one unpacks again.
    fs::remove(stampPath, ec);
    // What starts killed half-way through left behind.
    for (const fs::directory_entry& e : fs::directory_iterator(target, ec)) {
        const std::string name = e.path().filename().string();
        // Matched by prefix because the rest is the process id of the start that made them, as in
        // "data.partial-4242".
        if (startsWith(name, "data.partial-") || startsWith(name, "data.old-")) {
            fs::remove_all(e.path(), ec);
        }
    }
    const std::string suffix = std::to_string(::getpid());
    const std::string partial = "data.partial-" + suffix;
    const fs::path temporary = target / partial;
    // Made and filled from the cache folder down, a folder at a time, following no link.
    if (const int made = engine::openFolderBeneath(targetPath_, partial, true); made >= 0) {
        ::close(made);
    } else {
        // errno is copied before the calls that build the message can change it.
        const int why = errno;
        return engine::fail(
            fmt::format("{} cannot be made: {}", temporary.string(), std::strerror(why)), why);
    }
    // For failures once the temporary folder exists: it takes the half-filled folder away before
    // handing back the error.
    const auto fail = [&temporary](std::string why) -> engine::Result<void> {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return engine::fail(std::move(why));
    };
    ExtractionReport report;
    report.unpacked = true;
    std::uint64_t total = 0;
    std::array<char, 4096> buffer{};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    const std::string stopped = "the story's unpacking was stopped: the game is quitting";
    for (zip_int64_t i = 0; i < count; ++i) {
        // A quit stops the unpacking at the next entry; the half-made folder goes.
        if (cancelled_.load()) {
            return fail(stopped);
        }
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // Reading the name is vital to the checks below, so an entry without one counts as damage
        // to the archive, not as a refusal.
        if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
            return fail(fmt::format("the data archive {} is damaged: entry {} cannot be read",
                                    dataPath_, i));
        }
        const std::string name = st.name;
        if (leadsOut(name)) {
            refuse(report.refused, name, "its name leads out of the folder");
            continue;
        }
        // Entries that are not story files are passed over silently and not counted as refused.
        // Folder entries, ending in "/", are not needed: folders are made as files call for them.
        if (!startsWith(name, STREAMING_ASSETS_DIR) || endsWith(name, "/") ||
            endsWith(name, META_EXTENSION) ||
            startsWith(name, STREAMING_ASSETS_INTERNAL_DATA_DIR)) {
            continue;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip, index, 0, &system, &attributes);
        // Archives made on Unix keep the file mode in the upper 16 bits. Attributes of 0xA1FF0000
        // give 0xA1FF, and the mask leaves 0xA000, which is S_IFLNK. A type of 0 says nothing
        // about the kind, so such an entry is taken as a file.
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (system == ZIP_OPSYS_UNIX && type != 0 && type != S_IFREG) {
            refuse(report.refused, name, type == S_IFLNK ? "it is a link" : "it is not a file");
            continue;
        }
        // The limits below and the length check while reading rest on the declared size, so an
        // entry must give one.
        if ((st.valid & ZIP_STAT_SIZE) == 0) {
            refuse(report.refused, name, "its size is not given");
            continue;
        }
        if (st.size > limits_.perEntry) {
            refuse(report.refused, name,
                   fmt::format("it declares {} bytes, more than the {} an entry may hold", st.size,
                               megabytes(limits_.perEntry)));
            continue;
        }
        // total counts only entries already written out, so a refused one leaves its room to later
        // ones. With a limit of 100 and 90 used, an entry of 20 is refused, and one of 10 after it
        // still fits.
        if (total + st.size > limits_.total) {
            refuse(report.refused, name,
                   fmt::format("the archive's files would pass the {} the story may take",
                               megabytes(limits_.total)));
            continue;
        }
        const std::string relative = name.substr(std::strlen(STREAMING_ASSETS_DIR));
        const std::optional<std::string> destination =
            engine::resolveInside(temporary.string(), relative);
        if (!destination) {
            refuse(report.refused, name, "its name leads out of the folder");
            continue;
        }
        zip_file_t* in = zip_fopen_index(zip, index, 0);
        if (in == nullptr) {
            return fail(fmt::format("the data archive {} is damaged: {}: {}", dataPath_, name,
                                    zip_strerror(zip)));
        }
        // The folder is new and ours; its folders are made and the file created without
        // following a link all the same, so nothing swapped in sends the data elsewhere.
        const int out = engine::createFileBeneath(targetPath_, partial + "/" + relative);
        if (out < 0) {
            // Saved before zip_fclose, which may change errno.
            const int error = errno;
            zip_fclose(in);
            // EINVAL is put down to the name alone, so just this entry is refused; other errors
            // end the unpacking.
            if (error == EINVAL) {
                refuse(report.refused, name, "its name has an empty or \".\" part");
                continue;
            }
            return fail(
                fmt::format("{} cannot be written: {}", *destination, std::strerror(error)));
        }
        std::uint64_t written = 0;
        bool tooLong = false;
        std::optional<std::string> failure;
        for (;;) {
            if (cancelled_.load()) {
                failure = stopped;
                break;
            }
            const zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
            if (n < 0) {
                failure = fmt::format("the data archive {} is damaged: {}: {}", dataPath_, name,
                                      zip_file_strerror(in));
                break;
            }
            if (n == 0) {
                break;
            }
            // Tested before writing, so the file never grows past its declared size. For 5000
            // declared, a read of 4096 is written; if the next brings 1000, 5096 is too many, and
            // the loop stops with 4096 on disk.
            if (written + static_cast<std::uint64_t>(n) > st.size) {
                tooLong = true;
                break;
            }
            // write may take fewer bytes than offered: if 1000 of 4096 go out, the next turn
            // offers the other 3096. An interrupted call is simply repeated.
            for (zip_int64_t done = 0; done < n;) {
                const ssize_t w =
                    ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w <= 0) {
                    failure =
                        fmt::format("{} cannot be written: {}", *destination, std::strerror(errno));
                    break;
                }
                done += w;
            }
            if (failure) {
                break;
            }
            written += static_cast<std::uint64_t>(n);
        }
        zip_fclose(in);
        // close can report a write error that came late, so it is checked; an earlier failure
        // keeps its own message.
        if (::close(out) != 0 && !failure) {
            failure = fmt::format("{} cannot be written: {}", *destination, std::strerror(errno));
        }
        if (failure) {
            return fail(*failure);
        }
        // Too much data spoils this entry only: its file is removed and the rest of the archive
        // goes on.
        if (tooLong) {
            ::unlink(destination->c_str());
            refuse(report.refused, name,
                   fmt::format("its data are longer than the {} bytes it declares", st.size));
            continue;
        }
        total += st.size;
        report.bytes += written;
        ++report.files;
    }
    // Into place: the old folder steps aside, the new one takes its name, the old one goes.
    std::error_code rc;
    const fs::path old = target / ("data.old-" + suffix);
    // The old folder is moved away first because a rename cannot replace a folder that has files
    // in it. A start killed between the two renames finds no stamp next time and unpacks again.
    if (fs::exists(folder_, rc)) {
        fs::rename(folder_, old, rc);
        if (rc) {
            return fail(fmt::format("{} cannot be replaced: {}", folder_, rc.message()));
        }
    }
    fs::rename(temporary, folder_, rc);
    if (rc) {
        return fail(fmt::format("{} cannot be made: {}", folder_, rc.message()));
    }
    fs::remove_all(old, rc);
    // Written last, once the folder is in place. If this fails the story is still usable now, so
    // it is only a warning; the price is another unpacking at the next start.
    if (engine::Result<void> kept = engine::atomicWrite(stampPath.string(), stamp); !kept) {
        engine::EngineLog::warning("The next start unpacks the story again: " +
                                   kept.error().message);
    }
    engine::EngineLog::log(fmt::format(
        "Unpacked {} file(s), {} bytes, from {} into {}{}", report.files, report.bytes, dataPath_,
        folder_,
        report.refused > 0 ? fmt::format("; {} entries refused", report.refused) : std::string()));
    report_ = report;
    m_path = folder_;
    return {};
}

}  // namespace platform
