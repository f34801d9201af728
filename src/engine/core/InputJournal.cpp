// InputJournal: writing and reading the input journal's lines.
#include "engine/core/InputJournal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {

namespace {

// Turns frames and input events into journal lines and reads them back into a map keyed by frame
// number. On the way out, InputJournalWriter::open creates the file, frame() appends a step line
// with its event lines, and finish() closes it; the first write error is kept in failure_ and
// stops later frames. On the way in, load() checks and reads the file, then parse() splits it into
// lines and rejects the whole journal at the first bad one. formatJournalEvent and
// parseJournalEvent must agree on field order, and escapeText keeps text to a single word so that
// the word count holds.
std::string escapeText(std::string_view text) {
    // An empty field would vanish when words() splits the line, so it is written as "-"; a text
    // that is itself "-" becomes "%2D" below, which keeps the two apart.
    if (text.empty()) {
        return "-";
    }
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '%' || (c == '-' && text.size() == 1)) {
            out += fmt::format("%{:02X}", c);
        } else {
            out += ch;
        }
    }
    return out;
}

// On false, out holds whatever was decoded before the bad escape.
bool unescapeText(std::string_view in, std::string& out) {
    out.clear();
    if (in == "-") {
        return true;
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must lie inside the text: for "%4", i + 2 equals the size 2 and it is
        // refused; "%41" has size 3 and gives 'A'.
        if (i + 2 >= in.size()) {
            return false;
        }
        const auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, value, 16);
        // from_chars stops at the first character that is not a hex digit, so "%4G" ends one short
        // and is refused.
        if (ec != std::errc() || end != in.data() + i + 3) {
            return false;
        }
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// The views point into line, so its text must outlive them. A run of spaces gives no empty word,
// and only ' ' separates: a tab stays part of its word.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// The whole word must be consumed: "12x" parses as 12 but ends early, so it is refused.
template <typename T>
bool number(std::string_view word, T& out) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

// Positions are written as the shortest text that reads back as the same float.
bool decimal(std::string_view word, double& out) {
    return number(word, out);
}

}  // namespace

// The order here is the order parseJournalEvent reads by index; a field added or moved must change
// there too, along with its count of 12 words.
std::string formatJournalEvent(std::int64_t frame, const InputEvent& e) {
    return fmt::format("event {} {} {} {} {} {} {} {} {} {} {}", frame, inputTypeName(e.type),
                       e.position.x, e.position.y, e.value, e.pointerId, keyName(e.key),
                       static_cast<int>(e.modifiers), e.repeat ? 1 : 0, padButtonName(e.pad),
                       escapeText(e.text));
}

bool parseJournalEvent(std::string_view line, std::int64_t& frame, InputEvent& e) {
    const std::vector<std::string_view> w = words(line);
    if (w.size() != 12 || w[0] != "event") {
        return false;
    }
    double x = 0;
    double y = 0;
    double value = 0;
    int modifiers = 0;
    int repeat = 0;
    // Cleared first, so that a reused record keeps nothing from an earlier line. When a later
    // field fails, frame and e may already be partly filled.
    e = InputEvent{};
    if (!number(w[1], frame) || !inputTypeFromName(w[2], e.type) || !decimal(w[3], x) ||
        !decimal(w[4], y) || !decimal(w[5], value) || !number(w[6], e.pointerId) ||
        !keyFromName(w[7], e.key) || !number(w[8], modifiers) || !number(w[9], repeat) ||
        !padButtonFromName(w[10], e.pad) || !unescapeText(w[11], e.text)) {
        return false;
    }
    e.position = {static_cast<float>(x), static_cast<float>(y)};
    e.value = static_cast<float>(value);
    // Masked while still an int, so bits other than these three are dropped before the value is
    // narrowed to a byte.
    e.modifiers = static_cast<std::uint8_t>(modifiers & (ShiftHeld | CtrlHeld | AltHeld));
    e.repeat = repeat != 0;
    return true;
}

Result<InputJournalWriter> InputJournalWriter::open(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    // errno is saved before close(), which may change it. When fdopen fails, the descriptor is
    // still ours to close.
    if (file == nullptr) {
        const int why = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        // Qualified, because inside this class the plain name finds the member fail(int).
        return engine::fail(path + ": " +
                                (why == ELOOP ? std::string("a link is not followed")
                                              : std::string(std::strerror(why))),
                            why);
    }
    InputJournalWriter writer(file, path);
    // A header that cannot be written does not fail open(): the writer is returned with its
    // failure already set, and failure() and finish() report it.
    if (std::fputs("# kelvane input journal: frame steps and input records\n", file) < 0) {
        writer.fail(errno);
    }
    return writer;
}

// The source loses its file pointer, so its destructor closes nothing and the file has a single
// owner.
InputJournalWriter::InputJournalWriter(InputJournalWriter&& other) noexcept
    : file_(other.file_), path_(std::move(other.path_)), failure_(std::move(other.failure_)) {
    other.file_ = nullptr;
}

InputJournalWriter::~InputJournalWriter() {
    (void)finish();  // a failed write was logged when it failed
}

// Only the first error is kept and logged; later ones, such as a failing close after a failed
// flush, leave the message as it is.
void InputJournalWriter::fail(int error) {
    if (failure_) {
        return;
    }
    failure_ = "the journal " + path_ + " could not be written: " + std::strerror(error) +
               "; it ends before this run did";
    EngineLog::error("--record: " + *failure_);
}

void InputJournalWriter::frame(std::int64_t frame, double step,
                               const std::vector<InputEvent>& events) {
    if (file_ == nullptr || failure_) {
        return;
    }
    // 17 significant digits are enough for a double to read back as exactly the same value.
    std::string text = fmt::format("frame {} {:.17g}\n", frame, step);
    for (const InputEvent& event : events) {
        text += formatJournalEvent(frame, event);
        text += '\n';
    }
    // The flush is made only for a frame that carries events; a bare frame line can wait in
    // stdio's buffer for a later flush or finish().
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() ||
        (!events.empty() && std::fflush(file_) != 0)) {
        fail(errno);
    }
}

// May be called again: once file_ is null it only repeats the stored outcome, which is also why
// the destructor can call it after an explicit finish().
Result<void> InputJournalWriter::finish() {
    if (file_ != nullptr) {
        const bool flushed = std::fflush(file_) == 0;
        // Taken before fclose, which can overwrite errno with its own error.
        const int why = errno;
        const bool closed = std::fclose(file_) == 0;
        const int closeWhy = errno;
        file_ = nullptr;
        if (!flushed) {
            fail(why);
        } else if (!closed) {
            fail(closeWhy);
        }
    }
    if (failure_) {
        return engine::fail(*failure_);
    }
    return {};
}

Result<InputJournal> InputJournal::load(const std::string& path) {
    const auto refuse = [&](const std::string& why) {
        return fail(path + ": " + why);
    };
    // Opened without waiting, so that a pipe named as the journal does not hold the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse("cannot be read");
    }
    struct stat info {};
    // The check is made on the open descriptor, not the path, so it describes the very file that
    // is read below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse("not a regular file; a journal is a file that --record wrote");
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxJournalBytes) {
        ::close(fd);
        return refuse(fmt::format("larger than {} MB, more than any journal holds",
                                  maxJournalBytes / (1024 * 1024)));
    }
    std::string text;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            const bool failed = n < 0;
            ::close(fd);
            if (failed) {
                return refuse("cannot be read");
            }
            break;
        }
        // A file that grows while it is read is held to the cap as well.
        if (text.size() + static_cast<std::size_t>(n) > maxJournalBytes) {
            ::close(fd);
            return refuse(fmt::format("larger than {} MB, more than any journal holds",
                                      maxJournalBytes / (1024 * 1024)));
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return parse(text, path);
}

Result<InputJournal> InputJournal::parse(std::string_view text, const std::string& source) {
    InputJournal journal;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a final newline find() gives npos, and min() turns that into the end of the
        // text. For "a\n", end is 1 and at becomes 2, the size, so no empty last line is read.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Comments and blank lines are counted as well, so that the number in an error matches
        // what an editor shows.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > maxJournalLineBytes) {
            return fail(fmt::format("{}:{}: a line of {} bytes; a journal line has at most {}",
                                    source, lineNumber, line.size(), maxJournalLineBytes));
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string_view> w = words(line);
        std::int64_t frame = 0;
        double step = 0;
        InputEvent event;
        // A NaN step fails "step >= 0". A frame line refused here goes on to parseJournalEvent,
        // which refuses it for its first word, so it ends as "not a journal line".
        if (w.size() == 3 && w[0] == "frame" && number(w[1], frame) && decimal(w[2], step) &&
            step >= 0 && step < 3600) {
            // operator[] creates the frame on first mention, so the lines of a frame may come in
            // either order. A repeated frame line replaces the step, while events add up in file
            // order.
            journal.frames_[frame].step = step;
        } else if (parseJournalEvent(line, frame, event)) {
            journal.frames_[frame].events.push_back(std::move(event));
        } else {
            return fail(fmt::format("{}:{}: not a journal line", source, lineNumber));
        }
    }
    return journal;
}

// A frame known only from event lines gives its default step of 0, not nullopt.
std::optional<double> InputJournal::stepOf(std::int64_t frame) const {
    const auto it = frames_.find(frame);
    if (it == frames_.end()) {
        return std::nullopt;
    }
    return it->second.step;
}

// Null means an unknown frame; a known frame without input gives an empty list. The pointer leads
// into the journal's own map, so it must not outlive the journal.
const std::vector<InputEvent>* InputJournal::eventsOf(std::int64_t frame) const {
    const auto it = frames_.find(frame);
    return it == frames_.end() ? nullptr : &it->second.events;
}

}  // namespace engine
