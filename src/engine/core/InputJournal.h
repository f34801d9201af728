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

namespace engine {

std::string formatJournalEvent(std::int64_t frame, const InputEvent& event);
// One "event" line back into its frame and record; false for a line that is not one.
bool parseJournalEvent(std::string_view line, std::int64_t& frame, InputEvent& event);

class InputJournalWriter {
public:
    // Opens (replacing) the file; none, with the reason, when it cannot be written.
    static std::optional<InputJournalWriter> open(const std::string& path, std::string* error);
    InputJournalWriter(InputJournalWriter&& other) noexcept;
    InputJournalWriter& operator=(InputJournalWriter&&) = delete;
    ~InputJournalWriter();

    // A frame's step and the records it took; written through at once, so a journal of a
    // run that crashed still holds every frame before the crash.
    void frame(std::int64_t frame, double step, const std::vector<InputEvent>& events);

private:
    explicit InputJournalWriter(std::FILE* file) : file_(file) {}
    std::FILE* file_ = nullptr;
};

class InputJournal {
public:
    struct Frame {
        double step = 0;
        std::vector<InputEvent> events;
    };

    // Reads a journal; none, with "file:line: why", when it cannot be read or a line is not
    // a journal line.
    static std::optional<InputJournal> load(const std::string& path, std::string* error);

    // The step frame n took, or none when the journal does not know the frame.
    std::optional<double> stepOf(std::int64_t frame) const;
    const std::vector<InputEvent>* eventsOf(std::int64_t frame) const;
    // The last frame the journal holds.
    std::int64_t lastFrame() const { return frames_.empty() ? 0 : frames_.rbegin()->first; }

private:
    std::map<std::int64_t, Frame> frames_;
};

}  // namespace engine
