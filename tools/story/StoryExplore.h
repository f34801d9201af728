// The explorer: every combination of the story's choices, breadth first. At each choice
// the story's state is kept as a save record (the same record a save file holds) and each
// option is played on from it, instead of playing again from the start; a state met before
// (the same position, flags and conversations) is not explored twice. It reports each
// ending with the shortest list of answers that reaches it, the lines and sections no
// combination reaches, and the paths that get stuck or loop.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/story/StoryPlay.h"

namespace story {

struct ExploreOptions {
    PlayOptions play;             // the story, its resources, the playthroughs' own folder
    std::int64_t budget = 10000;  // stretches of story played at most
    int jobs = 1;                 // playthroughs at once, each in a process of its own
};

struct ExploreResult {
    // Each ending (as `play` names it) with the shortest answers reaching it, for --choices.
    std::map<std::string, std::vector<int>> endings;
    // Stuck or looping paths: what `play` said, with the answers that lead there.
    std::vector<std::pair<std::string, std::vector<int>>> stuck;
    std::map<std::string, std::set<int>> neverRun;          // command lines, by file
    std::map<std::string, std::set<int>> sectionsNeverRan;  // test lines, by file
    int commandLines = 0;
    int commandLinesRun = 0;
    std::int64_t statesPlayed = 0;  // stretches played, from the start or a choice
    std::int64_t statesJoined = 0;  // choices reached again in a state already explored
    std::int64_t statesLeft = 0;    // left when the budget ran out
    double realSeconds = 0;
};

ExploreResult exploreStory(const ExploreOptions& options);

// The report as `kelvane-story explore` prints it.
void printExploreReport(const ExploreResult& result, int jobs, std::ostream& out);

}  // namespace story
