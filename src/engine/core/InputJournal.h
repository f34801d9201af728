// InputJournal: a run's input and frame steps kept in a text file, one line per record, so
// that a replay runs the same frames with the same input:
//   frame <n> <seconds>           the time step frame n measured
//   event <n> <kind> <fields...>  an input record that frame n took
// Text is written with %XX escapes for spaces, '%' and bytes outside printable ASCII.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/InputEvent.h"
#include "engine/core/Result.h"

namespace engine {

std::string formatJournalEvent(std::int64_t frame, const InputEvent& event);
// One "event" line back into its frame and record; false for a line that is not one.
bool parseJournalEvent(std::string_view line, std::int64_t& frame, InputEvent& event);

// What a journal may hold: a line longer than this is damage, and so is a journal larger
// than this (a few hours of frames), so that a wrong file (a device, a huge file) is
// refused instead of read without end.
inline constexpr std::size_t maxJournalLineBytes = 16 * 1024;
inline constexpr std::size_t maxJournalBytes = 256 * 1024 * 1024;

class InputJournalWriter {
public:
    // Opens (replacing) the file, or says why it cannot be written. A link in the file's
    // place is not followed: the journal never lands elsewhere.
    static Result<InputJournalWriter> open(const std::string& path);
    InputJournalWriter(InputJournalWriter&& other) noexcept;
    InputJournalWriter& operator=(InputJournalWriter&&) = delete;
    ~InputJournalWriter();

    // A frame's step and the records it took; written through at once, so a journal of a
    // run that crashed still holds every frame before the crash. The first write that fails
    // is logged as an error; the journal takes nothing more after it.
    void frame(std::int64_t frame, double step, const std::vector<InputEvent>& events);
    // Flushes and closes the file; the reason when the journal is not whole on disk (a write
    // failed now or before).
    Result<void> finish();
    // Why the journal is not whole, once a write has failed.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    InputJournalWriter(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void fail(int error);
    std::FILE* file_ = nullptr;
    std::string path_;
    std::optional<std::string> failure_;
};

class InputJournal {
public:
    struct Frame {
        double step = 0;
        std::vector<InputEvent> events;
    };

    // Reads a journal, or says "file:line: why" when it cannot be read or a line is not a
    // journal line. Only a regular file is read (a device or a pipe is refused), and only
    // up to the caps above.
    static Result<InputJournal> load(const std::string& path);
    // The same from a journal's text; `source` names it in errors.
    static Result<InputJournal> parse(std::string_view text, const std::string& source);

    // The step frame n took, or none when the journal does not know the frame.
    std::optional<double> stepOf(std::int64_t frame) const;
    const std::vector<InputEvent>* eventsOf(std::int64_t frame) const;
    // The last frame the journal holds.
    std::int64_t lastFrame() const { return frames_.empty() ? 0 : frames_.rbegin()->first; }

private:
    std::map<std::int64_t, Frame> frames_;
};

}  // namespace engine
