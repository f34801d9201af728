// The text stage against the game's own screens: every fixture story and the demo, played by
// the real scene headless (the null host, nothing drawn, a player at the keys, virtual time)
// and by the stage with the same choices, tell the same story: the same messages in the
// same panels, choices, flags, jumps, refusals, problems and ending, and each conversation
// exported alike.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "tools/story/StoryPlay.h"
#include "tools/story/StoryRealScreens.h"

namespace {

struct Played {
    story::PlayResult result;
    std::vector<std::string> lines;
    std::string transcript;
    // Each conversation as exported where the run ended: file name and text.
    std::map<std::string, std::string> exports;
};

Played play(story::PlayOptions options, story::Screens screens) {
    testing_support::TempFolder folder;
    options.userDir = folder / "user";
    options.screens = screens;
    options.exportsDir = folder / "Exports";
    std::ostringstream out;
    std::ostringstream log;
    options.log = &log;
    Played played;
    played.result = story::playStory(options, out);
    played.transcript = out.str();
    played.lines = story::storyLevel(played.transcript);
    if (std::filesystem::is_directory(options.exportsDir)) {
        for (const auto& entry : std::filesystem::directory_iterator(options.exportsDir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            played.exports[entry.path().filename().string()] = text.str();
        }
    }
    return played;
}

// The first line where the two differ, with a few lines of context, for the failure message.
std::string firstDifference(const std::vector<std::string>& stage,
                            const std::vector<std::string>& real) {
    std::size_t i = 0;
    while (i < stage.size() && i < real.size() && stage[i] == real[i]) {
        ++i;
    }
    std::ostringstream text;
    text << "first difference at story line " << i + 1 << "\n";
    for (std::size_t k = i >= 2 ? i - 2 : 0; k < i + 3; ++k) {
        text << "  stage: " << (k < stage.size() ? stage[k] : "(nothing)") << "\n"
             << "  real:  " << (k < real.size() ? real[k] : "(nothing)") << "\n";
    }
    return text.str();
}

struct Story {
    std::string name;
    std::string dataDir;
    std::vector<int> choices;
    bool openingSeen = false;
};

// Named in the test's name, not as bytes.
void PrintTo(const Story& story, std::ostream* out) {
    *out << story.name;
}

std::vector<Story> stories() {
    std::vector<Story> all;
    const std::string fixtures = std::string(KELVANE_TESTS_DIR) + "/story/fixtures";
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (std::filesystem::exists(entry.path() / "CommandScripts")) {
            all.push_back({entry.path().filename().string(), entry.path().string(), {}, false});
        }
    }
    // The demo as a returning player plays it: the first visit to the home screen of a story
    // begun at once (as here) plays the opening cinematic, whose end starts a new game in
    // the game's screens and not on the stage. Down the first answers, and other ones.
    const std::string demo = std::string(KELVANE_SOURCE_DIR) + "/data";
    all.push_back({"demo_first_answers", demo, {0}, true});
    all.push_back({"demo_other_answers", demo, {1, 1, 3}, true});
    return all;
}

class ScreensAgree : public ::testing::TestWithParam<Story> {};

TEST_P(ScreensAgree, TheStageAndTheRealScreensTellTheSameStory) {
    const Story& s = GetParam();
    story::PlayOptions options;
    options.dataDir = s.dataDir;
    options.resourcesDir = KELVANE_RESOURCES_DIR;
    options.choices = s.choices;
    options.openingSeen = s.openingSeen;
    // The export of the game's button and of the tool: the same file from either.
    options.transcriptFormat = save::ExportFormat::Html;
    const Played stage = play(options, story::Screens::Stage);
    const Played real = play(options, story::Screens::Real);
    ASSERT_FALSE(stage.lines.empty());
    EXPECT_EQ(stage.lines, real.lines) << firstDifference(stage.lines, real.lines);
    EXPECT_EQ(stage.result.exitCode, real.result.exitCode);
    EXPECT_EQ(stage.result.refusals, real.result.refusals);
    EXPECT_EQ(stage.result.problems, real.result.problems);
    EXPECT_EQ(stage.exports, real.exports);
    if (s.name == "demo_first_answers") {
        EXPECT_EQ(stage.exports.size(), 3u) << "a group chat and two characters";
    }
}

INSTANTIATE_TEST_SUITE_P(FixturesAndDemo, ScreensAgree, ::testing::ValuesIn(stories()),
                         [](const ::testing::TestParamInfo<Story>& param) {
                             std::string name;
                             for (const char c : param.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The check sees a difference when there is one: the same demo down different answers.
TEST(ScreensAgreeCheck, APlantedDifferenceIsSeen) {
    story::PlayOptions options;
    options.dataDir = std::string(KELVANE_SOURCE_DIR) + "/data";
    options.resourcesDir = KELVANE_RESOURCES_DIR;
    options.openingSeen = true;
    options.choices = {0};
    const Played stage = play(options, story::Screens::Stage);
    options.choices = {1};
    const Played real = play(options, story::Screens::Real);
    EXPECT_NE(stage.lines, real.lines);
    const std::string difference = firstDifference(stage.lines, real.lines);
    EXPECT_NE(difference.find("-> 0: Tell them the truth"), std::string::npos) << difference;
    EXPECT_NE(difference.find("-> 1: Pretend to be Ren"), std::string::npos) << difference;
}

// Only the story's level is compared: stamps, typing and the stage's own notes are not.
TEST(ScreensAgreeCheck, TheStoryLevelLeavesOutStampsAndNotes) {
    const std::string transcript =
        "[     0.12s | 2021-02-12 09:03] PANEL VELKO\n"
        "[     1.50s | 2021-02-12 09:03] MSG VELKO <- VELKO: Hello?\n"
        "[Warning] a log line between two events\n"
        "[    71.80s | 2021-02-12 09:03] AWAIT tap on the message box in VELKO: tapped\n"
        "[    72.97s | 2021-02-12 09:03] GAME FLAG_SETVALUE \"metVelko\", 1\n"
        "[    72.98s | 2021-02-12 09:03] GAME SLEEP 60\n"
        "[    73.00s | 2021-02-12 09:03] END: end of the script\n";
    EXPECT_EQ(
        story::storyLevel(transcript),
        (std::vector<std::string>{"MSG VELKO <- VELKO: Hello?",
                                  "GAME FLAG_SETVALUE \"metVelko\", 1", "END: end of the script"}));
}

}  // namespace
