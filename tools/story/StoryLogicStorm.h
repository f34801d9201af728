// Logic Storm played headless: every stage of a run through the game's own rules, picks
// chosen by a strategy (solve, fail, random), the outcome left in the story's flags as the
// board would leave it.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "minigames/LogicStormRules.h"

namespace story {

enum class LogicStormPlay { Solve, Fail, Random };

// Which of the live pieces the player picks: an index into `live`, or -1 to let the
// countdown run out (in the tutorial, to press its skip button). `live` is in the board's
// order: as dealt, with a refused piece back at the end, as the board deals it again. Solve
// picks the first piece `accepts` takes, Fail the first it refuses, Random any. The stage's
// solver and the player at the real board's keys both ask it, so both play the same run.
int choosePiece(LogicStormPlay play, const std::vector<std::string>& live, bool tutorial,
                const std::function<bool(const std::string&)>& accepts, std::mt19937& random);

class LogicStormSolver {
public:
    LogicStormSolver(minigames::LogicStormFlags& flags, LogicStormPlay play, std::mt19937& random,
                     std::function<void(const std::string&)> say,
                     std::function<void(const std::string&)> postToGroupChat);
    // One run from `stage` to its end (won or lost). A countdown that runs out takes its
    // whole time of the story, as on the board; the rest takes none. The solver outlives
    // the routine (its owner stops it first).
    engine::Routine run(int stage);

    // As many hearts as the phone's board shows.
    static constexpr int kHearts = 3;

private:
    bool accepts(const std::string& pick) const;

    minigames::LogicStormFlags& flags_;
    minigames::LogicStormRules rules_;
    LogicStormPlay play_;
    std::mt19937& random_;
    std::function<void(const std::string&)> say_;
};

}  // namespace story
