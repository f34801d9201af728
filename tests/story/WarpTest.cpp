// A start at any line: what the lines before it set, what cannot be known, the lines that
// are refused, and a playthrough that begins there.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "PlayOptionsFor.h"
#include "game/StoryWarp.h"
#include "support/TempFolder.h"
#include "tools/story/StoryPlay.h"

namespace {

const std::string fixture = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/warp";
const std::string script = "MAIN/MainScript01.cMsg";

// Gives nullopt for a flag the save never set, which the tests keep apart from a flag set to 0. A
// save with no flag list at all counts as an empty one, and the first entry with the name wins.
std::optional<std::uint8_t> flagOf(const game::GameSave& save, const std::string& name) {
    for (const auto& flag : save.flags.value_or(decltype(save.flags)::value_type{})) {
        if (flag.Key == name) {
            return flag.Value;
        }
    }
    return std::nullopt;
}

// Refusals come at two stages. A target that parses but cannot be planned gives a plan with no
// save and the reason in its refusal; a malformed target already fails in parseWarpTarget, so no
// plan is made.
TEST(StoryWarp, RefusesWhatCannotBeReachedAsIfPlayed) {
    const struct {
        const char* file;
        int line;
        const char* refusal;
    } cases[] = {
        {"MAIN/MainScript01.cMsg", 7,
         "MAIN/MainScript01.cMsg:7 is inside the bracketed section that line 6 opens "
         "(\"GAME:FLAG_IFVALUE(\"met\", 1){\"): whether it runs depends on that test. Warp to "
         "line 6, where the test decides (set its flags with --flag), or past line 8"},
        {"MAIN/MainScript01.cMsg", 99, "MAIN/MainScript01.cMsg has 14 lines: there is no line 99"},
        {"MAIN/Gone.cMsg", 1, "no script \"MAIN/Gone.cMsg\" in CommandScripts/"},
        {"../outside.cMsg", 1, "\"../outside.cMsg\" leads out of CommandScripts/"},
    };
    for (const auto& c : cases) {
        const game::WarpPlan plan = game::planWarp(fixture, {c.file, c.line, {}});
        EXPECT_FALSE(plan.save) << c.line;
        EXPECT_EQ(plan.refusal, c.refusal);
    }
    for (const auto& [where, flags] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"MAIN/MainScript01.cMsg", {}},
             {"MAIN/MainScript01.cMsg:0", {}},
             {"MAIN/MainScript01.cMsg:3", {"brave"}},
             {"MAIN/MainScript01.cMsg:3", {"brave=256"}}}) {
        const engine::Result<game::WarpTarget> target = game::parseWarpTarget(where, flags);
        // An ASSERT, since the error read next exists only when parsing failed.
        ASSERT_FALSE(target) << where;
        EXPECT_FALSE(target.error().message.empty());
    }
}

TEST(StoryWarp, TakesWhatTheLinesBeforeSetAndSaysWhatItCannotKnow) {
    const auto target = game::parseWarpTarget(script + ":10", {"brave=2", "met=4"});
    ASSERT_TRUE(target) << target.error().message;
    const game::WarpPlan plan = game::planWarp(fixture, *target);
    ASSERT_TRUE(plan.save) << plan.refusal;
    const game::GameSave& save = *plan.save;
    EXPECT_EQ(save.info.currChapter, 2);
    EXPECT_EQ(flagOf(save, "met"), 4) << "the author's --flag wins";
    EXPECT_EQ(flagOf(save, "brave"), 2);
    EXPECT_EQ(flagOf(save, "isOffline_TAVIK"), 1);
    // Unset, not 0: the warp does not guess a value for a flag it cannot work out.
    EXPECT_EQ(flagOf(save, "inside"), std::nullopt) << "its section's test cannot be known";
    EXPECT_EQ(flagOf(save, "currNarrativeTime_day"), 1);
    EXPECT_EQ(save.currentlyOpenChatPanelTag, "VELKO");
    // The position counts: this must be the second note, and at() throws if there are fewer.
    EXPECT_EQ(plan.notes.at(1),
              "1 GAME line(s) inside bracketed sections before the warp, from line 7, are not "
              "applied (their tests cannot be known here): set what they set with --flag");
}

TEST(StoryWarp, APlaythroughBeginsAtTheLine) {
    testing_support::TempFolder folder;
    story::PlayOptions options = testing_support::playOptionsFor(fixture, folder);
    game::WarpPlan plan =
        game::planWarp(fixture, *game::parseWarpTarget(script + ":10", {"brave=2"}));
    ASSERT_TRUE(plan.save);
    // The playthrough gets its own read-only copy of the planned save.
    options.startFrom = std::make_shared<const game::GameSave>(*plan.save);
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    EXPECT_EQ(result.ending, "GAMEOVER") << out.str();
    std::string messages;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        // Only message lines are kept, so panel or flag events do not affect the comparison.
        if (line.find("] MSG ") != std::string::npos) {
            messages += line + "\n";
        }
    }
    EXPECT_EQ(messages,
              "[     0.13s | 2021-03-01 10:00] MSG VELKO <- VELKO: You are brave.\n"
              "[     0.15s | 2021-03-01 10:00] MSG VELKO <- VELKO: After.\n");
    EXPECT_EQ(flagOf(result.finalState, "isAlive_VELKO"), 1) << "a new game's base flags";
    // Only brave is given this time, so met ends at 1 and not at the 4 forced in the test above.
    EXPECT_EQ(flagOf(result.finalState, "met"), 1);
}

}  // namespace
