// Logic Storm played headless: every stage of a run through the game's own rules, picks
// chosen by a strategy (solve, fail, random), the outcome left in the story's flags as the
// board would leave it.
#pragma once

#include <functional>
#include <random>
#include <string>

#include "engine/core/Routine.h"
#include "minigames/LogicStormRules.h"

namespace story {

enum class LogicStormPlay { Solve, Fail, Random };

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
    // The piece to pick (index into `live`), or -1 to let the countdown run out (or, in the
    // tutorial, to press its skip button).
    int choose(const std::vector<std::string>& live, bool tutorial);
    bool accepts(const std::string& pick) const;

    minigames::LogicStormFlags& flags_;
    minigames::LogicStormRules rules_;
    LogicStormPlay play_;
    std::mt19937& random_;
    std::function<void(const std::string&)> say_;
};

}  // namespace story
