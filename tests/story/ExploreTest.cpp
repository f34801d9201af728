// The explorer: every combination of choices from the states kept at each choice, on a small
// story (a path that loops, two answers that meet again, a section nothing enters) and on the
// demo, whose four endings it must find.
#include <gtest/gtest.h>

#include <sstream>

#include "PlayOptionsFor.h"
#include "support/TempFolder.h"
#include "tools/story/StoryExplore.h"

namespace {

using Answers = std::vector<int>;

story::ExploreResult explore(const std::string& dataDir, int jobs) {
    testing_support::TempFolder folder;
    return story::exploreStory({testing_support::playOptionsFor(dataDir, folder), 10000, jobs});
}

TEST(StoryExplore, FindsEachEndingByItsShortestAnswersAndWhatNothingReaches) {
    const story::ExploreResult result =
        explore(std::string(KELVANE_TESTS_DIR) + "/story/fixtures/explore", 2);
    EXPECT_EQ(result.endings, (std::map<std::string, Answers>{
                                  {"GAMEOVER", {0, 1}}, {"RUN_POSTCREDITS DEMO_END", {0, 0}}}));
    ASSERT_EQ(result.stuck.size(), 1u);
    EXPECT_EQ(result.stuck[0].first.rfind("looping at MAIN/MainScript01.cMsg:4 (", 0), 0u)
        << result.stuck[0].first;
    EXPECT_EQ(result.stuck[0].second, Answers{2});
    EXPECT_EQ(result.neverRun,
              (std::map<std::string, std::set<int>>{{"MAIN/MainScript01.cMsg", {11}}}));
    EXPECT_EQ(result.sectionsNeverRan,
              (std::map<std::string, std::set<int>>{{"MAIN/MainScript01.cMsg", {10}}}));
    // "Right" leaves the story as "Left" does: its second choice is not played again.
    EXPECT_EQ(result.statesJoined, 1);
    EXPECT_EQ(result.statesPlayed, 6);
    EXPECT_EQ(result.commandLinesRun, 10);
    EXPECT_EQ(result.commandLines, 11);
}

TEST(StoryExplore, TheDemoHasFourEndings) {
    const story::ExploreResult result = explore(std::string(KELVANE_SOURCE_DIR) + "/data", 4);
    EXPECT_EQ(result.endings, (std::map<std::string, Answers>{
                                  {"RUN_POSTCREDITS DEMO_END", {0, 0, 0}},
                                  {"GAMEOVER", {0, 0, 1}},
                                  {"FORCESHUTDOWN", {0, 0, 2}},
                                  {"end of the script", {0, 0, 3}},
                              }));
    EXPECT_TRUE(result.stuck.empty());
    // Logic Storm's runs are solved: their failure branches, and the installer left
    // unsolved, are what no combination of answers reaches.
    EXPECT_EQ(result.neverRun, (std::map<std::string, std::set<int>>{
                                   {"MAIN/MainScript01.cMsg", {108}},
                                   {"MAIN/Room1.cMsg", {14, 26, 44}},
                               }));
    EXPECT_EQ(result.commandLinesRun, 146);
    EXPECT_EQ(result.commandLines, 150);
    std::ostringstream report;
    story::printExploreReport(result, 4, report);
    EXPECT_NE(report.str().find("4 ending(s):\n  FORCESHUTDOWN: --choices 0,0,2\n"),
              std::string::npos)
        << report.str();
}

}  // namespace
