// The headless Logic Storm.
#include "tools/story/StoryLogicStorm.h"

#include <fmt/format.h>

namespace story {

// The rules work on the caller's own flags, so what a run decides is written straight to the
// story. `flags` and `random` are held by reference and must outlive the solver.
LogicStormSolver::LogicStormSolver(minigames::LogicStormFlags& flags, LogicStormPlay play,
                                   std::mt19937& random,
                                   std::function<void(const std::string&)> say,
                                   std::function<void(const std::string&)> postToGroupChat)
    : flags_(flags), rules_(flags), play_(play), random_(random), say_(std::move(say)) {
    rules_.postToGroupChat = std::move(postToGroupChat);
}

bool LogicStormSolver::accepts(const std::string& pick) const {
    // A trial on a copy: the story's flags and the record stay as they are.
    minigames::LogicStormFlagMap scratch(&flags_);
    // `setAnswer` applies a pick as well as judging it, so a question about a piece needs its own
    // copy of the rules. `run` plays the chosen piece on `rules_` afterwards.
    minigames::LogicStormRules trial = rules_.copyOn(scratch);
    return trial.setAnswer(pick);
}

int choosePiece(LogicStormPlay play, const std::vector<std::string>& live, bool tutorial,
                const std::function<bool(const std::string&)>& accepts, std::mt19937& random) {
    const int n = static_cast<int>(live.size());
    switch (play) {
        case LogicStormPlay::Solve:
            if (tutorial) {
                return -1;  // skip it
            }
            for (int i = 0; i < n; ++i) {
                if (accepts(live[static_cast<std::size_t>(i)])) {
                    return i;
                }
            }
            // No live piece fits: `run` lets the countdown take a heart.
            return -1;
        case LogicStormPlay::Fail:
            for (int i = 0; i < n; ++i) {
                if (!accepts(live[static_cast<std::size_t>(i)])) {
                    return i;
                }
            }
            // Every piece would be accepted, so the only way left to lose a heart is to wait.
            return -1;
        case LogicStormPlay::Random:
            // The empty check comes first: it keeps the modulo below from dividing by zero and
            // draws no number. In the tutorial one draw decides between skipping and playing, and
            // a second one picks the piece.
            if (n == 0 || (tutorial && random() % 2 == 0)) {
                return -1;
            }
            // With 4 live pieces, a draw of 10 picks index 2.
            return static_cast<int>(random() % static_cast<unsigned>(n));
    }
    return -1;
}

engine::Routine LogicStormSolver::run(int stage) {
    rules_.selectedGameScript = stage;
    if (!minigames::isStage(stage)) {
        say_(
            fmt::format("LOGIC STORM: there is no stage {} (stages are -1 to 35); the run ends "
                        "as a failure",
                        stage));
        co_return;
    }
    // Declared outside the stage loop: the hearts last for the whole run and are not refilled by a
    // win.
    int hearts = kHearts;
    bool won = false;
    // The picking loop below ends through this flag, which only this callback and the tutorial's
    // skip raise.
    rules_.onWin = [&won] {
        won = true;
    };
    // Bounded: a strategy that neither wins nor loses (random on an accepting stage) still
    // ends once the hearts are gone to the countdown.
    for (int steps = 0; steps < 10000; ++steps) {
        const minigames::StageSetup setup = rules_.load(true);
        // A copy, since picks take pieces out of it while `setup` stays as dealt.
        std::vector<std::string> live = setup.pieces;
        say_(fmt::format("LOGIC STORM stage {}: {} ({} pieces, {} s)", setup.stage, setup.question,
                         live.size(), setup.seconds));
        won = false;
        while (!won && hearts > 0) {
            const int pick = choosePiece(
                play_, live, setup.tutorial,
                [this](const std::string& piece) { return accepts(piece); }, random_);
            // Reached by every strategy that returns -1 in the tutorial, so Fail skips it too when
            // no piece is refused.
            if (pick < 0 && setup.tutorial) {
                say_("LOGIC STORM tutorial skipped");
                rules_.skip();
                won = true;
                break;
            }
            // Waiting leaves the pieces as they are, so the same choice comes up again. A Solve
            // run with no fitting piece loses after three countdowns.
            if (pick < 0 || live.empty()) {
                co_await engine::seconds(minigames::countdownSeconds(setup));
                --hearts;
                say_(fmt::format("LOGIC STORM countdown ran out: {} {} left", hearts,
                                 hearts == 1 ? "heart" : "hearts"));
                continue;
            }
            // Copied, because the erase below destroys the element while the text is still needed.
            const std::string text = live[static_cast<std::size_t>(pick)];
            if (rules_.setAnswer(text)) {
                live.erase(live.begin() + pick);
                say_(fmt::format("LOGIC STORM pick \"{}\": accepted, the bar shows \"{}\"", text,
                                 rules_.answerBar.text));
            } else {
                // The board deals a refused piece again, after the others.
                live.erase(live.begin() + pick);
                // With A, B, C live and A refused, the order becomes B, C, A, so Fail tries B
                // next.
                live.push_back(text);
                --hearts;
                say_(fmt::format("LOGIC STORM pick \"{}\": refused, {} {} left", text, hearts,
                                 hearts == 1 ? "heart" : "hearts"));
            }
        }
        if (hearts <= 0) {
            rules_.gameOver();
            say_(fmt::format("LOGIC STORM lost at stage {}", rules_.selectedGameScript));
            co_return;
        }
        if (setup.tutorial && rules_.selectedGameScript != setup.stage) {
            continue;  // skipped: on to the first question
        }
        // Read before `win()` so that the message names the stage just solved.
        const int solved = rules_.selectedGameScript;
        const minigames::Advance next = rules_.win();
        say_(fmt::format("LOGIC STORM stage {} won", solved));
        if (next.runEnds) {
            co_return;
        }
    }
}

}  // namespace story
