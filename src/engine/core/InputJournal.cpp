// InputJournal: writing and reading the input journal's lines.
#include "engine/core/InputJournal.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace engine {

namespace {

// Converts input records and frame steps to lines of space-separated words and back, and keeps the
// files that hold them. The writer puts down a frame line followed by that frame's event lines.
// Loading splits each line into words, parses them strictly and gathers the results in a map by
// frame number, which the lookups then search. Formatting and parsing must agree on the order and
// number of fields, and no field may be empty or contain a space.
std::string escapeText(std::string_view text) {
    // Empty text still needs a word of its own, because words() drops empty ones and the line
    // would then come up one field short.
    if (text.empty()) {
        return "-";
    }
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A text that is just "-" becomes "%2D", so it cannot be read back as the empty text.
        // Within a longer text the dash stays as it is: "a-b c" becomes "a-b%20c".
        if (c <= 0x20 || c >= 0x7F || c == '%' || (c == '-' && text.size() == 1)) {
            out += fmt::format("%{:02X}", c);
        } else {
            out += ch;
        }
    }
    return out;
}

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
        // Both hex digits must lie inside the word; "%4" at its end is refused before from_chars
        // could be given a range past it.
        if (i + 2 >= in.size()) {
            return false;
        }
        const auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, value, 16);
        // Parsing must use up both digits. "%4G" stops after the 4, so end falls short and the
        // word is refused.
        if (ec != std::errc() || end != in.data() + i + 3) {
            return false;
        }
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// Runs of spaces count as one separator, and leading or trailing ones yield nothing. The views
// point into line, so its characters must outlive the result.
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

// The whole word must be a number in range: "12x", an empty word or an overflowing value gives
// false. For "12x", out has already been set to 12, so callers must not use it after a failure.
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

std::string formatJournalEvent(std::int64_t frame, const InputEvent& e) {
    // Space pressed in frame 12 with no modifiers gives "event 12 KeyDown 0 0 0 0 Space 0 0 A -".
    // Fields the kind does not use are written with their defaults, which keeps the count at 12
    // words.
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
    // Starting from a default record keeps values of an earlier event out of this one. If a later
    // field fails, the record is left partly filled.
    e = InputEvent{};
    if (!number(w[1], frame) || !inputTypeFromName(w[2], e.type) || !decimal(w[3], x) ||
        !decimal(w[4], y) || !decimal(w[5], value) || !number(w[6], e.pointerId) ||
        !keyFromName(w[7], e.key) || !number(w[8], modifiers) || !number(w[9], repeat) ||
        !padButtonFromName(w[10], e.pad) || !unescapeText(w[11], e.text)) {
        return false;
    }
    e.position = {static_cast<float>(x), static_cast<float>(y)};
    e.value = static_cast<float>(value);
    // Keeps only the three known modifier bits: 9 is stored as 1, which is ShiftHeld.
    e.modifiers = static_cast<std::uint8_t>(modifiers & (ShiftHeld | CtrlHeld | AltHeld));
    e.repeat = repeat != 0;
    return true;
}

std::optional<InputJournalWriter> InputJournalWriter::open(const std::string& path,
                                                           std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    // The leading '#' makes load() skip this line.
    std::fputs("# kelvane input journal: frame steps and input records\n", file);
    return InputJournalWriter(file);
}

// Taking the handle away from other leaves exactly one owner to close the file. open() relies on
// this, since its temporary writer is destroyed after being moved into the optional.
InputJournalWriter::InputJournalWriter(InputJournalWriter&& other) noexcept : file_(other.file_) {
    other.file_ = nullptr;
}

InputJournalWriter::~InputJournalWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void InputJournalWriter::frame(std::int64_t frame, double step,
                               const std::vector<InputEvent>& events) {
    // Seventeen significant digits are enough for a double to read back as exactly the same value.
    std::string text = fmt::format("frame {} {:.17g}\n", frame, step);
    for (const InputEvent& event : events) {
        text += formatJournalEvent(frame, event);
        text += '\n';
    }
    std::fputs(text.c_str(), file_);
    if (!events.empty()) {
        std::fflush(file_);
    }
}

std::optional<InputJournal> InputJournal::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return std::nullopt;
    }
    InputJournal journal;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string_view> w = words(line);
        std::int64_t frame = 0;
        double step = 0;
        InputEvent event;
        // The range test also turns away NaN, for which both comparisons are false, and infinity.
        // A frame line that fails here is refused by parseJournalEvent too, as its first word is
        // not "event".
        if (w.size() == 3 && w[0] == "frame" && number(w[1], frame) && decimal(w[2], step) &&
            step >= 0 && step < 3600) {
            journal.frames_[frame].step = step;
        } else if (parseJournalEvent(line, frame, event)) {
            // Indexing creates the frame if it has no entry yet, with a step of 0, so an event
            // line may come before its frame line. Events keep the order of the file.
            journal.frames_[frame].events.push_back(std::move(event));
        } else {
            if (error != nullptr) {
                *error = fmt::format("{}:{}: not a journal line", path, lineNumber);
            }
            return std::nullopt;
        }
    }
    return journal;
}

std::optional<double> InputJournal::stepOf(std::int64_t frame) const {
    const auto it = frames_.find(frame);
    if (it == frames_.end()) {
        return std::nullopt;
    }
    return it->second.step;
}

// The pointer refers to the journal's own storage and must not outlive it. Null means the frame is
// unknown, while a known frame without input gives an empty list.
const std::vector<InputEvent>* InputJournal::eventsOf(std::int64_t frame) const {
    const auto it = frames_.find(frame);
    return it == frames_.end() ? nullptr : &it->second.events;
}

}  // namespace engine
