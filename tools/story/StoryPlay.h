// The headless playthrough: the game's own director, actors and sound manager in virtual
// time, with a text stage in place of the screens that plays the player's part and
// prints what happens.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/GameSave.h"
#include "save/ConversationExport.h"

namespace story {

// What plays the phone's part: the text stage (fast; it stands in for every screen), or the
// game's own screens, headless, played by keys.
enum class Screens { Stage, Real };

struct PlayOptions {
    std::string dataDir;
    std::string resourcesDir;
    std::string userDir;  // saves and preferences of the run
    std::vector<int> choices;
    std::optional<std::uint32_t> randomSeed;
    bool skip = false;
    bool coverage = false;
    // How the runs of Logic Storm are played: "solve", "fail" or "random" (the --random seed).
    std::string logicStorm = "solve";
    std::optional<std::pair<std::string, int>> until;  // file (below CommandScripts/), line
    double stuckAfterSeconds = 600;
    // A story that loops for ever is stopped: after this many lines read (none: ten times
    // the lines of all the story's scripts), or this much story time.
    std::optional<std::int64_t> maxLines;
    double maxStorySeconds = 24 * 3600;
    // Saves taken at these frames, as the game's save menu takes them (page 1, one slot a
    // save, in order); and a save to resume from instead of starting the story.
    std::vector<std::int64_t> saveAtFrames;
    std::optional<std::string> resumeFrom;
    // Or a record to start from, as if loaded (a warp to a line).
    std::shared_ptr<const game::GameSave> startFrom;
    // Every refusal and every problem a line meets (a missing picture or sound) fails the run.
    bool werror = false;
    Screens screens = Screens::Stage;
    // The player has seen the opening cinematic: a new game starts with MAIN/MainScript01.cMsg
    // and no cinematic, as for a returning player (otherwise the first start: INTRO/ with the
    // cinematic, whose end starts a new game in the game's own screens).
    bool openingSeen = false;
    // Where the engine's log lines go (none: the error stream), each whole between two
    // lines of the transcript.
    std::ostream* log = nullptr;
    // Each transcript line reaches the stream as soon as it is made (a player at the
    // terminal); otherwise the lines are written in large pieces, and in full before the run
    // returns, whatever ended it, and before each log line.
    bool immediateTranscript = false;
    // The terminal player: answers each choice (no answer stops the run), and hears the story
    // time after every frame (to keep pace with the clock on the wall).
    std::function<std::optional<int>(const std::string& panel,
                                     const std::vector<std::string>& options)>
        askChoice;
    std::function<void(double storySeconds)> afterFrame;
    // Where the run ends, each conversation that holds messages is exported in this format
    // into `exportsDir`, as the game's export button writes it.
    std::optional<save::ExportFormat> transcriptFormat;
    std::string exportsDir;
};

struct PlayResult {
    // 0: the story ended; 1: the story or the options are wrong (a first script missing, a
    // choice out of range, a jump to a script that does not exist, and with werror any
    // refusal or problem); 2: it could not go on (stuck, looping, no scene to play in).
    int exitCode = 0;
    bool stuck = false;
    std::string ending;  // what ended the story
    double storySeconds = 0;
    double realSeconds = 0;
    std::int64_t linesRead = 0;
    int commandLines = 0;
    int commandLinesRun = 0;
    std::int64_t frames = 0;
    // The story's state where the run ended, as a save holds it.
    game::GameSave finalState;
    // Lines refused, and problems met (pictures and sounds that cannot be had, GAME lines
    // that cannot do what they say).
    int refusals = 0;
    int problems = 0;
    // With coverage: the command lines not run, and whether each test's section ran, by
    // file (below CommandScripts/) and line.
    std::map<std::string, std::set<int>> notRun;
    std::map<std::string, std::map<int, bool>> sections;
};

PlayResult playStory(const PlayOptions& options, std::ostream& out);

// Why the story cannot be played with these options (its exit code in `exitCode`), or none.
std::optional<std::string> cannotPlay(const PlayOptions& options, int& exitCode);

}  // namespace story
