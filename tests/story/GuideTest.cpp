// The writer's guide's worked example, played from the guide itself: its scripts are the
// fenced `cmsg FILE` blocks, the transcript it shows the `transcript --choices N` block.
#include <gtest/gtest.h>

#include <sstream>

#include "PlayOptionsFor.h"
#include "engine/core/Files.h"
#include "support/Succeeded.h"
#include "support/TempFolder.h"
#include "tools/story/StoryPlay.h"

namespace {

// Plays the story printed in the writer's guide and compares the result with the transcript
// printed beside it. One pass over the guide writes each script block into a temporary story
// folder and stops at the transcript block, so the scripts must come first. The story is then
// played with the transcript's choice, and the event lines, stripped of their stamps, must equal
// the block line for line.
TEST(WritersGuide, TheWorkedExamplePlaysAsTheGuideShows) {
    const engine::Result<std::string> guide =
        engine::readWholeFile(std::string(KELVANE_SOURCE_DIR) + "/docs/writing-stories.md");
    ASSERT_TRUE(testing_support::succeeded(guide));
    testing_support::TempFolder folder;
    const std::string story = folder / "story";
    std::vector<std::string> expected;
    std::vector<int> choices;
    int scripts = 0;
    std::istringstream lines(*guide);
    for (std::string line; std::getline(lines, line);) {
        const bool script = line.starts_with("```cmsg ");
        const bool transcript = line.starts_with("```transcript --choices ");
        if (!script && !transcript) {
            continue;
        }
        std::string block;
        // Reads from the same stream as the outer loop, which therefore resumes after the closing
        // fence.
        for (std::string inside; std::getline(lines, inside) && inside != "```";) {
            block += inside + "\n";
            expected.push_back(inside);
        }
        if (script) {
            const std::string file = story + "/CommandScripts/" + line.substr(8);
            ASSERT_TRUE(
                testing_support::succeeded(engine::createFolder(file.substr(0, file.rfind('/')))));
            ASSERT_TRUE(testing_support::succeeded(engine::atomicWrite(file, block)));
            // Lines are collected for both kinds of block, so a script's must be dropped or they
            // would be expected in the transcript.
            expected.clear();
            ++scripts;
        } else {
            // The opening marker is 24 characters long; stoi takes one number, so a list such as
            // `1,0` would give only 1.
            choices.push_back(std::stoi(line.substr(24)));
            break;
        }
    }
    ASSERT_EQ(scripts, 2);
    ASSERT_FALSE(expected.empty());
    story::PlayOptions options = testing_support::playOptionsFor(story, folder);
    options.skip = false;
    options.choices = choices;
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    EXPECT_EQ(result.exitCode, 0) << out.str();
    // The transcript without its time stamps and the start's points and heart rates.
    std::vector<std::string> played;
    std::istringstream events(out.str());
    for (std::string event; std::getline(events, event);) {
        const std::size_t stamp = event.find("] ");
        if (!event.starts_with("[") || stamp == std::string::npos) {
            continue;
        }
        // Skips the bracket and the blank: `[x] POINTS 5` becomes `POINTS 5`, which the next test
        // leaves out.
        event = event.substr(stamp + 2);
        if (!event.starts_with("POINTS ") && !event.starts_with("HEART ")) {
            played.push_back(event);
        }
    }
    EXPECT_EQ(played, expected) << out.str();
}

}  // namespace
