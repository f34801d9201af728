// The story at a terminal.
#include "tools/story/StoryInteractive.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <thread>

#include "engine/core/Files.h"
#include "game/Game.h"
#include "save/GameSaveFiles.h"
#include "save/GameSaveXml.h"

namespace story {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* spinnerFrames[] = {"|", "/", "-", "\\"};

struct Style {
    bool on = false;
    std::string paint(std::string_view code, std::string_view text) const {
        return on ? fmt::format("\x1b[{}m{}\x1b[0m", code, text) : std::string(text);
    }
    std::string name(std::string_view text) const { return paint("1;36", text); }
    std::string you(std::string_view text) const { return paint("1;34", text); }
    std::string quiet(std::string_view text) const { return paint("2", text); }
    std::string warn(std::string_view text) const { return paint("33", text); }
    std::string strong(std::string_view text) const { return paint("1", text); }
};

// The player's side of the run: turns the playthrough's events into a chat, asks the
// choices, keeps pace with the wall clock. The transcript writes from both threads, the
// prompt from the frame loop; one lock keeps their lines whole.
// A stream that hands on each whole line it is written.
class LineSink final : public std::streambuf {
public:
    explicit LineSink(std::function<void(const std::string&)> take) : take_(std::move(take)) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) {
            return 0;
        }
        if (c != '\n') {
            line_.push_back(static_cast<char>(c));
            return c;
        }
        take_(line_);
        line_.clear();
        return c;
    }

private:
    std::function<void(const std::string&)> take_;
    std::string line_;
};

class Terminal {
public:
    explicit Terminal(const InteractiveOptions& o) : o_(o), style_{o.colour} {}

    void event(const std::string& stamped);
    // The engine's log: only its errors reach the player, as warnings between the lines.
    void logLine(const std::string& line) {
        if (line.starts_with("[Error]")) {
            say(style_.warn("  ! " + line));
        }
    }

    std::optional<int> ask(const std::string& panel, const std::vector<std::string>& options);
    void afterFrame(double storySeconds);
    // A save named by :load, to play on from once this run has stopped.
    std::optional<std::string> takeLoad() { return std::exchange(load_, std::nullopt); }
    void say(const std::string& text) {
        std::lock_guard lock(mutex_);
        clearSpinner();
        out() << text << "\n";
        out().flush();
    }

private:
    std::ostream& out() { return *o_.out; }
    void clearSpinner();
    // One of the player's commands; true when the prompt is asked again.
    bool command(const std::string& line);
    void resetPace() { paceOrigin_.reset(); }

    const InteractiveOptions& o_;
    Style style_;
    std::mutex mutex_;
    std::string panel_;   // the conversation the last message went to
    std::string typing_;  // who is typing, shown as a spinner until the message comes
    bool spinnerShown_ = false;
    std::size_t spinnerFrame_ = 0;
    Clock::time_point spinnerAt_;
    std::optional<std::pair<Clock::time_point, double>> paceOrigin_;
    std::optional<std::string> load_;
    std::atomic<bool> stopping_{
        false};  // :quit or the end of the input: the choice left is not taken
};

void Terminal::clearSpinner() {
    if (spinnerShown_) {
        out() << "\r\x1b[2K";
        spinnerShown_ = false;
    }
}

// "[   12.34s | 2021-02-12 09:03] MSG VELKO <- VELKO: Morning." as the chat shows it.
void Terminal::event(const std::string& stamped) {
    const std::size_t close = stamped.find("] ");
    const std::string_view e = close == std::string::npos
                                   ? std::string_view(stamped)
                                   : std::string_view(stamped).substr(close + 2);
    std::lock_guard lock(mutex_);
    if (load_) {
        return;  // the run stops for a save to be loaded: what it says on the way is no story
    }
    const auto starts = [&](std::string_view head) {
        return e.starts_with(head);
    };
    std::string shown;
    if (starts("MSG ") || starts("PICTURE ")) {
        const bool picture = starts("PICTURE ");
        const std::string_view rest = e.substr(picture ? 8 : 4);
        const std::size_t arrow = rest.find(" <- ");
        const std::size_t colon = rest.find(": ", arrow == std::string_view::npos ? 0 : arrow);
        if (arrow == std::string_view::npos || colon == std::string_view::npos) {
            return;
        }
        const std::string panel(rest.substr(0, arrow));
        const std::string_view from = rest.substr(arrow + 4, colon - arrow - 4);
        const std::string_view text = rest.substr(colon + 2);
        if (panel != panel_) {
            shown += style_.quiet(fmt::format("-- {} --", panel)) + "\n";
            panel_ = panel;
        }
        const std::string who = from == "PLAYER" ? style_.you("you") : style_.name(from);
        shown += picture ? fmt::format("  {} sent a picture: {}", who, text)
                         : fmt::format("  {}: {}", who, text);
        typing_.clear();
    } else if (starts("TYPING ")) {
        // "TYPING VELKO in VELKO": a spinner on a terminal, nothing in a pipe.
        const std::string_view rest = e.substr(7);
        typing_ = std::string(rest.substr(0, rest.find(" in ")));
        return;
    } else if (starts("CHOICE ") && !stopping_) {
        const std::size_t arrow = e.rfind("] -> ");
        const std::size_t colon = arrow == std::string_view::npos ? arrow : e.find(": ", arrow);
        if (colon == std::string_view::npos) {
            return;
        }
        shown = style_.quiet(fmt::format("  (you chose: {})", e.substr(colon + 2)));
    } else if (starts("REFUSED ") || starts("PROBLEM ")) {
        shown = style_.warn(fmt::format("  ! {}", e));
    } else if (starts("FADE ") || starts("LIGHTS ") || starts("DEATH ") ||
               starts("RESURRECTION ") || starts("GAME OVER") || starts("ENDING ") ||
               starts("LOGIC STORM ended") || starts("INSTALLER ")) {
        shown = style_.quiet(fmt::format("  * {} *", e));
    } else if (starts("GAME NEWCHAPTER ")) {
        shown = style_.strong(fmt::format("== chapter {} ==", e.substr(16)));
    } else if (starts("AUTOSAVE ")) {
        shown = style_.quiet("  (autosaved)");
    } else if (starts("END: ")) {
        shown = style_.strong(fmt::format("== the end: {} ==", e.substr(5)));
    } else {
        return;  // points, heart rates, awaits, sounds: the phone's business, not the chat's
    }
    clearSpinner();
    out() << shown << "\n";
    out().flush();
}

void Terminal::afterFrame(double storySeconds) {
    const Clock::time_point now = Clock::now();
    if (o_.colour && !typing_.empty() && now - spinnerAt_ > std::chrono::milliseconds(100)) {
        std::lock_guard lock(mutex_);
        spinnerAt_ = now;
        out() << "\r\x1b[2K  " << style_.quiet(typing_ + " is typing ")
              << spinnerFrames[spinnerFrame_++ % std::size(spinnerFrames)];
        out().flush();
        spinnerShown_ = true;
    }
    const game::Game* director = game::Game::Instance();
    const bool skipping =
        director != nullptr && director->settings() && director->settings()->isSkipping.load();
    if (o_.pace != Pace::Real || skipping) {
        resetPace();
        return;
    }
    // The story may run ahead of the wall clock only by a frame.
    if (!paceOrigin_) {
        paceOrigin_.emplace(now, storySeconds);
        return;
    }
    const auto due =
        paceOrigin_->first + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(storySeconds - paceOrigin_->second));
    if (due > now) {
        std::this_thread::sleep_until(due);
    }
}

bool Terminal::command(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string name = space == std::string::npos ? "" : line.substr(space + 1);
    game::Game* director = game::Game::Instance();
    const auto say_ = [&](const std::string& text) {
        out() << "  " << text << "\n";
    };
    if (verb == ":flags") {
        // The flags the director keeps for itself (who is alive, points, the clock) only
        // with ":flags all".
        static constexpr std::string_view own[] = {"isAlive_", "hasLeft_", "APPoints_",
                                                   "HeartRate_", "currNarrativeTime_"};
        game::GameSave record;
        director->updateSaveFile(record);
        int shown = 0;
        for (const auto& flag : record.flags.value_or(decltype(record.flags)::value_type{})) {
            const bool director_ = std::any_of(std::begin(own), std::end(own), [&](auto head) {
                return std::string_view(flag.Key).starts_with(head);
            });
            if (name == "all" || !director_) {
                say_(fmt::format("{} = {}", flag.Key, flag.Value));
                ++shown;
            }
        }
        if (shown == 0) {
            say_(name == "all" ? "no flag is set"
                               : "no story flag is set (:flags all shows the game's own)");
        }
        return true;
    }
    if (verb == ":skip") {
        const bool skipping = !director->settings()->isSkipping.load();
        director->settings()->isSkipping.store(skipping);
        say_(skipping ? "skipping: no typing, no reading time" : "skipping stopped");
        return true;
    }
    if (verb == ":save" || verb == ":load") {
        if (!isSaveName(name)) {
            say_(verb + " takes a NAME of letters, digits, '-' and '_' (up to 64)");
            return true;
        }
        // NAME is a folder holding one save under the game's own file name, which the game
        // reads its date and slot from.
        const std::string folder = o_.savesDir + "/" + name;
        if (verb == ":load") {
            const std::vector<std::string> found = engine::listFiles(folder, "*.save");
            if (found.empty()) {
                say_("no save \"" + name + "\" in " + o_.savesDir);
                return true;
            }
            load_ = found.front();
            return false;
        }
        game::GameSave record = save::newGameSave(*director, false, 1, 0);
        director->updateSaveFile(record);
        const std::string path =
            folder + "/" + std::filesystem::path(record.info.path.value_or("")).filename().string();
        record.info.path = path;
        const engine::Result<std::string> text = save::serializeGameSaveXml(record);
        const engine::Result<void> written =
            text ? save::writeSaveFileText(path, *text) : engine::Unexpected(text.error());
        // The new save stands before the one it replaces goes.
        for (const std::string& old : engine::listFiles(folder, "*.save")) {
            if (written && old != path) {
                if (const engine::Result<void> gone = engine::deleteFile(old); !gone) {
                    say_("the older save stays: " + gone.error().message);
                }
            }
        }
        say_(written ? "saved \"" + name + "\"" : "not saved: " + written.error().message);
        return true;
    }
    say_("pick an option by its number, or :save NAME, :load NAME, :flags, :skip, :quit");
    return true;
}

std::optional<int> Terminal::ask(const std::string& panel,
                                 const std::vector<std::string>& options) {
    {
        std::lock_guard lock(mutex_);
        clearSpinner();
        out() << style_.strong(fmt::format("  choose, in {}:", panel)) << "\n";
        for (std::size_t i = 0; i < options.size(); ++i) {
            out() << fmt::format("    {}) {}\n", i + 1, options[i]);
        }
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            out() << "> ";
            out().flush();
        }
        std::string line;
        if (!std::getline(*o_.in, line)) {
            stopping_ = true;
            say("(end of input)");
            return std::nullopt;
        }
        if (o_.echo) {
            std::lock_guard lock(mutex_);
            out() << line << "\n";
        }
        line.erase(0, line.find_first_not_of(" \t"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        // Time spent at the prompt is not the story's.
        resetPace();
        if (line == ":quit") {
            stopping_ = true;
            return std::nullopt;
        }
        if (!line.empty() && line.front() == ':') {
            std::lock_guard lock(mutex_);
            if (!command(line)) {
                return std::nullopt;
            }
            continue;
        }
        char* end = nullptr;
        const long picked = std::strtol(line.c_str(), &end, 10);
        if (!line.empty() && *end == '\0' && picked >= 1 &&
            picked <= static_cast<long>(options.size())) {
            return static_cast<int>(picked - 1);
        }
        std::lock_guard lock(mutex_);
        out() << fmt::format("  pick 1 to {}, or :save NAME, :load NAME, :flags, :skip, :quit\n",
                             options.size());
    }
}

}  // namespace

bool isSaveName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

int playInteractive(PlayOptions options, const InteractiveOptions& terminal) {
    Terminal player(terminal);
    LineSink events([&player](const std::string& line) { player.event(line); });
    LineSink logLines([&player](const std::string& line) { player.logLine(line); });
    std::ostream chat(&events);
    std::ostream log(&logLines);
    options.log = &log;
    options.immediateTranscript = true;  // each line as it comes, at the story's pace
    options.askChoice = [&player](const std::string& panel,
                                  const std::vector<std::string>& choices) {
        return player.ask(panel, choices);
    };
    options.afterFrame = [&player](double storySeconds) {
        player.afterFrame(storySeconds);
    };
    for (;;) {
        const PlayResult result = playStory(options, chat);
        if (std::optional<std::string> load = player.takeLoad()) {
            player.say("(playing on from " + *load + ")");
            options.resumeFrom = *load;
            continue;
        }
        return result.exitCode;
    }
}

}  // namespace story
