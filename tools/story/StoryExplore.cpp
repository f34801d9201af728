// The explorer of every combination of choices.
#include "tools/story/StoryExplore.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/Game.h"
#include "save/GameSaveFiles.h"
#include "save/GameSaveXml.h"

namespace story {

namespace {

// One stretch of story to play: from the start (no record), or from the record kept at a
// choice, answering it with `answer`.
struct Task {
    // Empty means from the start, which playStretch reads as having nothing to load.
    std::string record;  // the save file's text
    // -1 means no answer is owed; an option's number, counted from 0, is the reply to the choice
    // the record was kept at.
    int answer = -1;
};

// Where a stretch ended: at the next choice (its record and options) or at an ending.
struct Stretch {
    // Also holds the reason when the stretch got stuck.
    std::string ending;  // empty at a choice
    bool stuck = false;
    std::string record;
    // The record without the parts that differ between equal states; exploreStory compares this
    // text, while `record` is what gets played on.
    std::string stateKey;
    // 0 marks an ending, anything above it a choice, and take in exploreStory branches on that
    // alone.
    int options = 0;
    int commandLines = 0;
    // Lines this stretch left unrun, by file. take intersects these sets, so a line counts as
    // never run only if no stretch ran it.
    std::map<std::string, std::set<int>> notRun;
    // By file, each section's test line with whether the section was entered; a false entry
    // matters, as it is how an unentered section becomes known at all.
    std::map<std::string, std::map<int, bool>> sections;
};

// Output nobody reads: the transcripts of the stretches.
class Discard final : public std::streambuf {
protected:
    // No buffer is ever set, so characters written end up here. Any result but eof means success,
    // which is why eof itself is answered with 0: returning it would put the stream into a failed
    // state.
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
};

// What makes two states the same for the rest of the story: everything the record holds
// but when it was taken, for how long the game had been played, and which clips the sound
// manager happened to have loaded by then (its loader keeps its own time).
std::string stateKeyOf(game::GameSave record) {
    // The record came by value, so clearing it here leaves the caller's own record whole.
    record.info = {};
    record.loadedAudio.reset();
    engine::Result<std::string> text = save::serializeGameSaveXml(record);
    return text ? std::move(*text) : text.error().message;
}

// Plays from the task's starting point to the next unanswered choice or to an ending. The
// askChoice callback does the cutting: it hands over the owed answer once, and at the following
// choice it saves the state and gives no answer. With a record kept at choice A and answer 1, the
// first call returns 1 and the second, at choice B, fills in record, key and option count.
Stretch playStretch(const PlayOptions& base, const Task& task) {
    PlayOptions options = base;
    // take needs notRun and sections from each stretch, whatever the caller asked for.
    options.coverage = true;
    options.skip = true;
    Discard discard;
    std::ostream quiet(&discard);
    options.log = &quiet;
    Stretch stretch;
    if (!task.record.empty()) {
        engine::Result<game::GameSave> record = save::parseGameSaveXml(task.record);
        if (!record) {
            // A record that cannot be read becomes a stuck path, so it appears in the report with
            // its answers and the exploration goes on.
            stretch.ending = "the kept record did not read back: " + record.error().message;
            stretch.stuck = true;
            return stretch;
        }
        options.startFrom = std::make_shared<const game::GameSave>(std::move(*record));
    }
    // With -1 this starts out true, so a stretch from the beginning already ends at its first
    // choice.
    bool answered = task.answer < 0;
    options.askChoice = [&](const std::string&,
                            const std::vector<std::string>& offered) -> std::optional<int> {
        // A stretch from a record meets its choice again first: the answer goes there.
        if (!answered) {
            answered = true;
            return task.answer;
        }
        game::Game* director = game::Game::Instance();
        // The director must write its present state into this record before the two texts below
        // are made from it.
        game::GameSave record = save::newGameSave(*director, false, 1, 0);
        director->updateSaveFile(record);
        stretch.record = save::serializeGameSaveXml(record).value_or("");
        stretch.stateKey = stateKeyOf(record);
        // Set only here, so it stays 0 when the story ran on to an ending without meeting another
        // choice.
        stretch.options = static_cast<int>(offered.size());
        return std::nullopt;
    };
    const PlayResult result = playStory(options, quiet);
    // The whole folder goes after each stretch, so the next one starts with no files from this
    // one. userDir must therefore belong to the playthroughs alone.
    std::filesystem::remove_all(options.userDir);
    stretch.commandLines = result.commandLines;
    stretch.notRun = result.notRun;
    stretch.sections = result.sections;
    // At a choice the play stopped because it got no answer, so what it says about its end is
    // ignored. Only a real ending is named, and a non-zero exit code counts as stuck too.
    if (stretch.options == 0) {
        stretch.ending = result.ending;
        stretch.stuck = result.stuck || result.exitCode != 0;
    }
    return stretch;
}

// ---- the stretches as bytes, between the explorer and its worker processes ----

void put(std::string& out, std::string_view text) {
    // Eight bytes of length in the machine's own byte order, then the bytes themselves, so the
    // text may hold newlines or zeros. "abc" takes 11 bytes. Both ends are forks of one program,
    // so the order agrees.
    const std::uint64_t size = text.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}
// Numbers travel as decimal text in the same frame: 12 is a length of 2 followed by "12".
void put(std::string& out, std::int64_t value) {
    put(out, std::to_string(value));
}

// Takes put's fields off the front of a view, so the bytes must outlive it. Short input is no
// error: texts come out empty or cut, and numbers come out 0.
struct Reader {
    std::string_view in;
    std::string text() {
        std::uint64_t size = 0;
        if (in.size() < sizeof size) {
            in = {};
            return {};
        }
        std::memcpy(&size, in.data(), sizeof size);
        in.remove_prefix(sizeof size);
        // A length longer than what is left is cut down to it, so neither substr nor remove_prefix
        // runs past the end.
        const std::size_t n = std::min<std::size_t>(size, in.size());
        std::string out(in.substr(0, n));
        in.remove_prefix(n);
        return out;
    }
    std::int64_t number() { return std::atoll(text().c_str()); }
};

// The order of the fields is the whole format, as nothing is tagged: a field added here must be
// read at the same place in decode. Each map or set is preceded by its count.
std::string encode(const Stretch& s) {
    std::string out;
    put(out, s.ending);
    put(out, std::int64_t{s.stuck});
    put(out, s.record);
    put(out, s.stateKey);
    put(out, std::int64_t{s.options});
    put(out, std::int64_t{s.commandLines});
    put(out, static_cast<std::int64_t>(s.notRun.size()));
    for (const auto& [file, lines] : s.notRun) {
        put(out, file);
        put(out, static_cast<std::int64_t>(lines.size()));
        for (const int line : lines) {
            put(out, std::int64_t{line});
        }
    }
    put(out, static_cast<std::int64_t>(s.sections.size()));
    for (const auto& [file, tests] : s.sections) {
        put(out, file);
        put(out, static_cast<std::int64_t>(tests.size()));
        for (const auto& [line, ran] : tests) {
            put(out, std::int64_t{line});
            put(out, std::int64_t{ran});
        }
    }
    return out;
}

// Mirrors encode field by field; the counts drive the loops, and each is read once, before its
// loop begins.
Stretch decode(std::string_view bytes) {
    Reader r{bytes};
    Stretch s;
    s.ending = r.text();
    s.stuck = r.number() != 0;
    s.record = r.text();
    s.stateKey = r.text();
    s.options = static_cast<int>(r.number());
    s.commandLines = static_cast<int>(r.number());
    for (std::int64_t files = r.number(); files > 0; --files) {
        auto& lines = s.notRun[r.text()];
        for (std::int64_t n = r.number(); n > 0; --n) {
            lines.insert(static_cast<int>(r.number()));
        }
    }
    for (std::int64_t files = r.number(); files > 0; --files) {
        auto& tests = s.sections[r.text()];
        for (std::int64_t n = r.number(); n > 0; --n) {
            // Read into a variable first: an assignment evaluates its right side before its left,
            // so reading both in one statement would swap the line and the flag.
            const int line = static_cast<int>(r.number());
            tests[line] = r.number() != 0;
        }
    }
    return s;
}

// A further length goes around the whole message, so the reader knows where it ends. A pipe may
// take only part of a write, hence the loop from `done`; false means the message did not get
// through whole.
bool writeAll(int fd, const std::string& message) {
    std::string framed;
    put(framed, message);
    std::size_t done = 0;
    while (done < framed.size()) {
        const ssize_t n = ::write(fd, framed.data() + done, framed.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Gives nothing at the end of the pipe, on a read error, or for a length above 2 GiB. A worker
// takes that as the sign to finish, and the explorer as the loss of a worker.
std::optional<std::string> readMessage(int fd) {
    const auto readExactly = [fd](char* to, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, to + done, size - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    std::uint64_t size = 0;
    // The size is checked before it is used to allocate the message.
    if (!readExactly(reinterpret_cast<char*>(&size), sizeof size) || size > (1ull << 31)) {
        return std::nullopt;
    }
    std::string message(size, '\0');
    if (!readExactly(message.data(), size)) {
        return std::nullopt;
    }
    return message;
}

// A process of its own that plays stretches: the game's director is one per process, so
// stretches run side by side only in processes side by side.
struct Worker {
    pid_t pid = -1;
    int tasks = -1;    // the explorer writes tasks here
    int results = -1;  // and reads the stretches back here
    bool busy = false;
    // Kept on the explorer's side: the worker is sent only the record and the answer.
    std::vector<int> answers;  // of the task it plays
    // The key under which the finished stretch waits its turn in exploreStory.
    std::int64_t serial = 0;   // the task's place in the order they were handed out
};

// Makes a pipe each way and forks. The child plays tasks until its task pipe ends and never
// returns from here; the explorer gets the Worker with its two ends. If a pipe or the fork fails,
// what was opened is closed again and nothing is returned.
std::optional<Worker> startWorker(const PlayOptions& base, int index,
                                  const std::vector<Worker>& others) {
    // In each pair, [0] is the end to read and [1] the end to write.
    int toWorker[2];
    int fromWorker[2];
    if (::pipe(toWorker) != 0) {
        return std::nullopt;
    }
    if (::pipe(fromWorker) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (const int fd : {toWorker[0], toWorker[1], fromWorker[0], fromWorker[1]}) {
            ::close(fd);
        }
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        // The other workers' pipes stay the explorer's alone, or they would never close.
        for (const Worker& other : others) {
            ::close(other.tasks);
            ::close(other.results);
        }
        PlayOptions options = base;
        // Each worker has a folder of its own because playStretch deletes it after each stretch:
        // with base "/tmp/x", worker 2 uses "/tmp/x-worker2".
        options.userDir += fmt::format("-worker{}", index);
        // The loop ends when the explorer closes its end of the task pipe.
        while (const std::optional<std::string> message = readMessage(toWorker[0])) {
            Reader r{*message};
            Task task;
            task.record = r.text();
            task.answer = static_cast<int>(r.number());
            if (!writeAll(fromWorker[1], encode(playStretch(options, task)))) {
                break;
            }
        }
        ::_exit(0);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    // The explorer has given up its copies of the child's ends; holding the results' write end
    // would keep a dead worker's pipe from ever reading as ended.
    return Worker{pid, toWorker[1], fromWorker[0], false, {}, 0};
}

// A task still to play, with the full list of answers from the start; the last of them is the
// task's own answer.
struct Pending {
    Task task;
    std::vector<int> answers;
};

}  // namespace

// Plays stretches from a queue, in this process or in workers, and hands each result to take,
// which merges the coverage, records endings and queues the options of new states. Nothing but
// take changes the results while stretches are played, and it must see them in queue order for the
// shortest paths and the joined states to come out the same.
ExploreResult exploreStory(const ExploreOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    ExploreResult result;
    std::deque<Pending> queue{{Task{}, {}}};
    // Keys of the choices already branched from; endings are not entered.
    std::set<std::string> seen;
    bool first = true;
    std::map<std::string, std::set<int>> neverRun;
    std::map<std::string, std::map<int, bool>> sectionsRan;
    // Breadth first: the first path to an ending is a shortest one.
    const auto take = [&](const Stretch& stretch, const std::vector<int>& answers) {
        ++result.statesPlayed;
        result.commandLines = stretch.commandLines;
        if (first) {
            neverRun = stretch.notRun;
            first = false;
        } else {
            for (auto& [file, lines] : neverRun) {
                const auto other = stretch.notRun.find(file);
                std::set<int> both;
                for (const int line : lines) {
                    if (other != stretch.notRun.end() && other->second.contains(line)) {
                        both.insert(line);
                    }
                }
                lines = std::move(both);
            }
        }
        for (const auto& [file, tests] : stretch.sections) {
            for (const auto& [line, ran] : tests) {
                // One stretch that enters the section is enough. The entry is made even when none
                // has, so unentered sections are still listed at the end.
                sectionsRan[file][line] = sectionsRan[file][line] || ran;
            }
        }
        if (stretch.options == 0) {
            if (stretch.stuck) {
                result.stuck.emplace_back(stretch.ending, answers);
            } else if (const auto known = result.endings.find(stretch.ending);
                       known == result.endings.end() || answers.size() < known->second.size() ||
                       (answers.size() == known->second.size() && answers < known->second)) {
                // Side by side, a longer path may end first: the shortest (then the lowest)
                // list is kept, so every run reports the same.
                result.endings[stretch.ending] = answers;
            }
            return;
        }
        // The first arrival keeps the state, and its options are already queued, so a later one is
        // counted and dropped.
        if (!seen.insert(stretch.stateKey).second) {
            ++result.statesJoined;
            return;
        }
        // With answers 0,2 and three options, this queues 0,2,0 then 0,2,1 then 0,2,2, each
        // starting from the same record. They go to the back, behind the shorter lists.
        for (int option = 0; option < stretch.options; ++option) {
            std::vector<int> next = answers;
            next.push_back(option);
            queue.push_back({Task{stretch.record, option}, std::move(next)});
        }
    };
    std::vector<Worker> workers;
    // One job or fewer starts no workers. A worker that fails to start is passed over, and if none
    // starts the stretches are played in this process.
    for (int i = 0; options.jobs > 1 && i < options.jobs; ++i) {
        if (std::optional<Worker> worker = startWorker(options.play, i, workers)) {
            workers.push_back(*worker);
        }
    }
    if (workers.empty()) {
        while (!queue.empty() && result.statesPlayed < options.budget) {
            // Moved out of the queue before playing, because take adds to the queue while it still
            // reads these answers.
            Pending next = std::move(queue.front());
            queue.pop_front();
            take(playStretch(options.play, next.task), next.answers);
        }
    } else {
        // Stretches are taken in the order they were handed out, whichever ends first: the
        // states met first, and so every result, are those of one process playing alone.
        std::int64_t handedOut = 0;
        std::int64_t nextTaken = 0;
        // Stretches that finished before their turn. If 3, 4 and 5 are out and 5 ends first, it
        // waits here until 3 and 4 have been taken.
        std::map<std::int64_t, std::pair<Stretch, std::vector<int>>> ended;
        for (;;) {
            for (Worker& worker : workers) {
                // The budget counts stretches handed out here, since those still being played are
                // not in statesPlayed yet.
                if (!worker.busy && !queue.empty() && handedOut < options.budget) {
                    Pending next = std::move(queue.front());
                    queue.pop_front();
                    std::string message;
                    put(message, next.task.record);
                    put(message, std::int64_t{next.task.answer});
                    worker.busy = writeAll(worker.tasks, message);
                    worker.answers = std::move(next.answers);
                    // Serials run 0, 1, 2 without gaps, which the taking loop relies on: it stops
                    // at the first one not yet there.
                    worker.serial = handedOut;
                    handedOut += worker.busy ? 1 : 0;
                }
            }
            std::vector<pollfd> waiting;
            for (const Worker& worker : workers) {
                if (worker.busy) {
                    waiting.push_back({worker.results, POLLIN, 0});
                }
            }
            // Tasks were handed out just above, so with nobody busy there is nothing more to wait
            // for.
            if (waiting.empty()) {
                break;
            }
            ::poll(waiting.data(), waiting.size(), -1);
            for (Worker& worker : workers) {
                const bool ready =
                    std::any_of(waiting.begin(), waiting.end(), [&](const pollfd& p) {
                        // A hang-up counts as ready as well: the pipe of a worker that died has
                        // nothing to read, and readMessage must run to find that out.
                        return p.fd == worker.results && (p.revents & (POLLIN | POLLHUP)) != 0;
                    });
                if (!worker.busy || !ready) {
                    continue;
                }
                worker.busy = false;
                if (const std::optional<std::string> message = readMessage(worker.results)) {
                    ended.emplace(worker.serial, std::pair{decode(*message), worker.answers});
                } else {
                    // The lost stretch still fills its serial; otherwise the later ones would wait
                    // in `ended` and never be taken.
                    Stretch lost;
                    lost.ending = "a worker process ended unexpectedly";
                    lost.stuck = true;
                    ended.emplace(worker.serial, std::pair{std::move(lost), worker.answers});
                }
            }
            // Takes as many in a row as have arrived. What take queues here is handed out on the
            // next round.
            for (auto due = ended.find(nextTaken); due != ended.end();
                 due = ended.find(++nextTaken)) {
                take(due->second.first, due->second.second);
                ended.erase(due);
            }
        }
        // The task pipe is closed before the wait: its end is what makes the worker leave its
        // loop, and waiting first would never return.
        for (Worker& worker : workers) {
            ::close(worker.tasks);
            ::close(worker.results);
            int status = 0;
            ::waitpid(worker.pid, &status, 0);
        }
    }
    // Above 0 only when the budget stopped the exploration with options still queued.
    result.statesLeft = static_cast<std::int64_t>(queue.size());
    std::sort(result.stuck.begin(), result.stuck.end());
    for (const auto& [file, lines] : neverRun) {
        if (!lines.empty()) {
            result.neverRun[file] = lines;
        }
        // Goes below zero for now: with 5 and 3 lines unrun in two files it reaches -8, and adding
        // a total of 120 afterwards gives 112.
        result.commandLinesRun -= static_cast<int>(lines.size());
    }
    result.commandLinesRun += result.commandLines;
    for (const auto& [file, tests] : sectionsRan) {
        for (const auto& [line, ran] : tests) {
            if (!ran) {
                result.sectionsNeverRan[file].insert(line);
            }
        }
    }
    result.realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void printExploreReport(const ExploreResult& result, int jobs, std::ostream& out) {
    // Writes the answers as an option to paste: 0, 2 and 1 become "--choices 0,2,1". An empty list
    // belongs to a path that met no choice.
    const auto answers = [](const std::vector<int>& list) {
        if (list.empty()) {
            return std::string("(no choice)");
        }
        std::string text = "--choices ";
        for (std::size_t i = 0; i < list.size(); ++i) {
            text += (i > 0 ? "," : "") + std::to_string(list[i]);
        }
        return text;
    };
    out << fmt::format("{} ending(s):\n", result.endings.size());
    for (const auto& [ending, list] : result.endings) {
        out << fmt::format("  {}: {}\n", ending, answers(list));
    }
    out << fmt::format("{} stuck or looping path(s){}\n", result.stuck.size(),
                       result.stuck.empty() ? "" : ":");
    for (const auto& [why, list] : result.stuck) {
        out << fmt::format("  {}: {}\n", why, answers(list));
    }
    for (const auto& [file, lines] : result.neverRun) {
        for (const int line : lines) {
            out << fmt::format("no combination runs {}:{}\n", file, line);
        }
    }
    for (const auto& [file, tests] : result.sectionsNeverRan) {
        for (const int line : tests) {
            out << fmt::format("no combination enters the section at {}:{}\n", file, line);
        }
    }
    // A story without command lines counts as fully covered, which also avoids dividing by zero.
    // The percentage is rounded, so 399 of 400 prints as 100%; the counts beside it are exact.
    out << fmt::format(
        "coverage: {}/{} command lines ({:.0f}%)\n", result.commandLinesRun, result.commandLines,
        result.commandLines == 0 ? 100.0 : 100.0 * result.commandLinesRun / result.commandLines);
    // The lower bound on the seconds keeps the rate from dividing by zero.
    out << fmt::format(
        "{} state(s) played, {} reached again and not replayed{}, in {:.2f} s: {:.1f} states/s "
        "with {} job(s)\n",
        result.statesPlayed, result.statesJoined,
        result.statesLeft > 0 ? fmt::format(", {} left by the budget", result.statesLeft) : "",
        result.realSeconds,
        static_cast<double>(result.statesPlayed) / std::max(result.realSeconds, 1e-9), jobs);
}

}  // namespace story
