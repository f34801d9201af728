// The script runner in virtual time: positions through jumps, saves and loads, the three
// pause flags, sleeps with and without a wake, and killing the runner wherever it waits.
#include <gtest/gtest.h>

#include <atomic>

#include <filesystem>
#include <limits>
#include <ostream>
#include <sstream>

#include "engine/core/Log.h"
#include "script/RunnerHarness.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "support/Succeeded.h"

namespace {

using script::cmdScriptPosition;
using script::CommandScriptSavedState;
using testing_support::LogCapture;
using testing_support::RunnerHarness;
using Lines = std::vector<std::string>;

// Plays short scripts through a runner harness and checks which commands ran, at what virtual
// time, and what was saved or logged. A test writes its scripts, calls start() and then runs
// frames until a condition holds, since time moves on only with the frames. Save tests use two
// harnesses: the first is stopped at a known command and saved, the second loads that state over
// the same scripts and shows where reading goes on. The parameterized suites do this for saved
// positions and for sleep lengths.
constexpr const char* mainScript = RunnerHarness::mainScript;
// Saved paths begin at /CommandScripts/ and leave out the asset folder, so a save made under one
// temporary folder can be loaded under another.
const std::string savedMain = std::string("/CommandScripts/") + mainScript;

// Lines 1..n: the given lines at their numbers, comments elsewhere.
Lines numbered(int n, const std::map<int, std::string>& at) {
    Lines lines;
    for (int i = 1; i <= n; ++i) {
        auto it = at.find(i);
        lines.push_back(it != at.end() ? it->second : "// line " + std::to_string(i));
    }
    return lines;
}

// The recorded text is the line's own number, so ran() reads as the list of lines that were
// carried out.
std::string go(int line) {
    return "T:GO(\"" + std::to_string(line) + "\");";
}

TEST(Runner, JumpIntoAFileAndBackResumesAfterTheJumpLine) {
    RunnerHarness h;
    h.writeScript(
        mainScript,
        numbered(14,
                 {{11, go(11)}, {12, R"(T:JUMP("SUB/other.cMsg");)"}, {13, go(13)}, {14, go(14)}}));
    h.writeScript("SUB/other.cMsg", {R"(T:GO("o1");)", R"(T:GO("o2");)"});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), (Lines{"11", "o1", "o2", "13", "14"}));
}

TEST(Runner, JumpToLineFiveReadsLineSevenNext) {
    RunnerHarness h;
    h.writeScript(
        mainScript,
        numbered(8,
                 {{1, go(1)}, {2, "T:LINE(5);"}, {3, go(3)}, {6, go(6)}, {7, go(7)}, {8, go(8)}}));
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), (Lines{"1", "7", "8"}));
}

struct SaveCase {
    // Also used as the test's name, so it may hold only letters and digits and must differ from
    // case to case.
    const char* name;
    std::map<int, std::string> lines;
    const char* heldAfter;  // the command the runner waits after when the save is made
    bool autosave;
    cmdScriptPosition saved;  // the present position stored
    // The first text recorded after loading. For a command that runs again this is its own text,
    // for one that is done it is the text of the next command.
    const char* firstAfterLoad;
};

// Shown as its name where a case fails, not as its bytes.
void PrintTo(const SaveCase& c, std::ostream* out) {
    *out << c.name;
}

class RunnerSaves : public ::testing::TestWithParam<SaveCase> {};

TEST_P(RunnerSaves, StoreTheLineToResumeAndLoadingResumesThere) {
    const SaveCase& c = GetParam();
    CommandScriptSavedState saved;
    {
        // The first harness lives only in this block, so its runner and its folder are gone before
        // the save is loaded.
        RunnerHarness h;
        h.writeScript(mainScript, numbered(45, c.lines));
        h.start();
        if (c.autosave) {
            ASSERT_TRUE(h.runUntil([&] { return h.autosaved.has_value(); }));
            saved = *h.autosaved;
        } else {
            // The runner's first wait passes even without a release, so the holding command cannot
            // be the first of its script; the cases that hold put a plain GO before it.
            ASSERT_TRUE(
                h.runUntil([&] { return !h.ran().empty() && h.ran().back() == c.heldAfter; }));
            // The text is recorded while the command is still running. A few more frames let the
            // runner come to rest at its wait before the position is read.
            h.frames(3);
            h.ctrl->updateSaveFile(saved, false);
        }
    }
    // No case jumps to another file, so there is no position to return to, only the present one.
    ASSERT_EQ(saved.cmdScriptPositions.size(), 1u);
    EXPECT_EQ(saved.cmdScriptPositions.back(), c.saved);

    RunnerHarness loaded;
    loaded.writeScript(mainScript, numbered(45, c.lines));
    loaded.start(&saved);
    ASSERT_TRUE(loaded.runUntil([&] { return !loaded.ran().empty(); }));
    EXPECT_EQ(loaded.ran().front(), c.firstAfterLoad);
}

// Each save stores the first line that has not run yet; a command that had not finished (an
// awaitable one still waiting, one still sleeping) runs again, AUTOSAVE does not.
INSTANTIATE_TEST_SUITE_P(
    Positions, RunnerSaves,
    ::testing::Values(SaveCase{"PlainCommand",
                               {{28, go(28)}, {30, R"(T:HOLD("30");)"}, {31, go(31)}, {32, go(32)}},
                               "30",
                               false,
                               {savedMain, 29, 30},
                               "31"},
                      SaveCase{"ChoiceAfterTwoLinesGap",
                               {{28, go(28)}, {30, R"(T:CHOICE("30");)"}, {31, go(31)}},
                               "30",
                               false,
                               {savedMain, 28, 28},
                               "30"},
                      SaveCase{"ChoiceRightAfterACommand",
                               {{29, go(29)}, {30, R"(T:CHOICE("30");)"}, {31, go(31)}},
                               "30",
                               false,
                               {savedMain, 28, 29},
                               "30"},
                      SaveCase{"WhileSleeping",
                               {{10, go(10)}, {11, "T:SLEEP(5000);"}, {12, go(12)}},
                               "sleep",
                               false,
                               {savedMain, 9, 10},
                               "sleep"},
                      // A command whose effect is on screen is not owed again, its wait
                      // included; one whose effect never arrived is.
                      SaveCase{"WhileWaitingAfterWhatItShowed",
                               {{10, go(10)}, {11, "T:SHOW(5000);"}, {12, go(12)}},
                               "shown",
                               false,
                               {savedMain, 10, 10},
                               "12"},
                      SaveCase{"BeforeWhatItHandedOverShowed",
                               {{10, go(10)}, {11, "T:SHOWHELD();"}, {12, go(12)}},
                               "held",
                               false,
                               {savedMain, 9, 10},
                               "held"},
                      SaveCase{"Autosave",
                               {{40, go(40)}, {41, "T:AUTOSAVE();"}, {42, go(42)}, {43, go(43)}},
                               "",
                               true,
                               {savedMain, 40, 40},
                               "42"},
                      SaveCase{"RightAfterJumpToLine",
                               {{1, go(1)}, {2, "T:LINEHOLD(3);"}, {3, go(3)}, {5, go(5)}},
                               "jumped",
                               false,
                               {savedMain, 3, 4},
                               "5"},
                      // The opening rule reads line P + 2 for P of 1 or more and line 1 otherwise;
                      // line 2 is stored as (0, 1).
                      SaveCase{"ResumeAtLineOne",
                               {{1, go(1)}, {3, "T:LINEHOLD(0);"}},
                               "jumped",
                               false,
                               {savedMain, 0, 0},
                               "1"},
                      SaveCase{"ResumeAtLineTwo",
                               {{1, go(1)}, {2, R"(T:CHOICE("2");)"}, {3, go(3)}},
                               "2",
                               false,
                               {savedMain, 0, 1},
                               "2"},
                      SaveCase{"ResumeAtLineThree",
                               {{1, go(1)}, {2, R"(T:HOLD("2");)"}, {3, go(3)}},
                               "2",
                               false,
                               {savedMain, 1, 2},
                               "3"}),
    [](const auto& param) { return std::string(param.param.name); });

// JUMPHOLD leaves the runner between the jump and the first line of the new file, so the save has
// to hold both places: where to read now and where to return.
TEST(Runner, ASaveRightAfterAFileJumpResumesTheJumpedFileAndReturnsPastTheJump) {
    CommandScriptSavedState saved;
    const Lines main = numbered(4, {{1, go(1)}, {3, R"(T:JUMPHOLD("other.cMsg");)"}, {4, go(4)}});
    const Lines other = {R"(T:GO("o1");)"};
    {
        RunnerHarness h;
        h.writeScript(mainScript, main);
        h.writeScript("other.cMsg", other);
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return !h.ran().empty() && h.ran().back() == "jumped"; }));
        h.frames(3);
        h.ctrl->updateSaveFile(saved, false);
    }
    EXPECT_EQ(
        saved.cmdScriptPositions,
        (std::vector<cmdScriptPosition>{{savedMain, 2, 1}, {"/CommandScripts/other.cMsg", 0, 0}}));
    RunnerHarness loaded;
    loaded.writeScript(mainScript, main);
    loaded.writeScript("other.cMsg", other);
    loaded.start(&saved);
    ASSERT_TRUE(loaded.runUntil([&] { return loaded.ctrl->hasEnded(); }));
    EXPECT_EQ(loaded.ran(), (Lines{"o1", "4"})) << "the jump that ran is not taken again";
}

// A jump that does not follow its file's last accepted command at once (a comment, a blank,
// an opening brace between) returns after itself, not onto itself again; so does one on line 1.
TEST(Runner, AJumpReturnsPastItselfWhateverStandsBeforeIt) {
    for (const Lines& main :
         {numbered(4, {{1, go(1)}, {2, "// a comment"}, {3, R"(T:JUMP("o.cMsg");)"}, {4, go(4)}}),
          Lines{R"(T:JUMP("o.cMsg");)", go(2)}}) {
        RunnerHarness h;
        h.writeScript(mainScript, main);
        h.writeScript("o.cMsg", {R"(T:GO("o1");)"});
        h.start();
        // A jump that returned onto itself would go round without end, so the wait is bounded by
        // 600 frames and fails there.
        ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }, 600)) << main.front();
        // The short script records "o1" and "2"; the long one records "1", "o1" and "4".
        EXPECT_EQ(h.ran().size(), main.size() == 2 ? 2u : 3u) << main.front();
        EXPECT_EQ(h.ran().back(), main.size() == 2 ? "2" : "4");
    }
}

// Every saved path stays below the story's script folder, or the save is refused whole.
TEST(Runner, ASavedPositionOutsideTheStoryFolderIsRefused) {
    struct Case {
        const char* what;
        std::string path;  // "@" stands for the player's folder, outside the story
    };
    for (const Case& c : {Case{"absolute after the folder", "/CommandScripts//etc/passwd"},
                          Case{"dot-dot", "/CommandScripts/../../secret.cMsg"},
                          Case{"a link leading out", "/CommandScripts/link.cMsg"},
                          Case{"no script folder", "@/secret.cMsg"},
                          Case{"a bare name", "MAIN/MainScript01.cMsg"}}) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        RunnerHarness h;
        h.writeScript(mainScript, {go(1)});
        // The file really exists one level above the asset folder, where the dot-dot path leads,
        // so a refusal rests on where the path goes and not on a missing file.
        const std::string secret = h.folder.write("secret.cMsg", "T:GO(\"secret\");\n");
        // The link's own path lies inside CommandScripts/; only following it shows that it ends
        // outside.
        std::filesystem::create_symlink(secret, h.asset + "/CommandScripts/link.cMsg");
        std::string path = c.path;
        if (path.starts_with('@')) {
            // The folder is made anew by each harness, so the full path can be put together only
            // here.
            path = h.folder.path() + path.substr(1);
        }
        CommandScriptSavedState save;
        // The good position comes first and the bad one last, as the present position. Keeping the
        // good one alone would leave it on the return stack, which is checked to be empty below.
        save.cmdScriptPositions = {{savedMain, 0, 0}, {path, 0, 0}};
        EXPECT_FALSE(script::checkSavedState(save, h.asset));
        h.start(&save);
        // With the save refused, the runner stands in the main script as for a new game.
        EXPECT_EQ(h.ctrl->reader().currentPosition().cmdScriptPath, h.asset + savedMain);
        EXPECT_TRUE(h.ctrl->reader().positionStack().empty()) << "nothing of the save is kept";
        EXPECT_TRUE(log.contains(engine::LogKind::Error, "leaves CommandScripts/"));
        ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
        // Had the outside file been read, "secret" would be in this list.
        EXPECT_EQ(h.ran(), (Lines{"1"}));
        // The same harness accepts a plain position in the main script, so the refusal above comes
        // from the path alone.
        EXPECT_TRUE(testing_support::succeeded(
            script::checkSavedState({{{savedMain, 0, 0}}, {}}, h.asset)));
    }
}

// A save that would end the story at once says why and is not taken: a position past the
// end of its file, a section to skip that nothing left in the file closes.
TEST(Runner, ASaveThatWouldEndTheStoryAtOnceIsRefused) {
    struct Case {
        const char* what;
        cmdScriptPosition position;
        script::CommandScriptInterpreter_STATE state;
        const char* says;
    };
    // A stored 40 resumes at 40 + 2 = 42, far beyond the three lines of the script. In the second
    // case the place is fine, but the section being skipped is deeper than the script's single
    // pair of braces could ever close, so skipping would run to the end.
    for (const Case& c : {Case{"past the end",
                               {savedMain, 40, 40},
                               {},
                               "line 42 is past the end of the file (3 lines)"},
                          Case{"a section no brace closes",
                               {savedMain, 0, 0},
                               {5, std::numeric_limits<std::int32_t>::max(), true},
                               "braces deep, which nothing left in"}}) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        RunnerHarness h;
        h.writeScript(mainScript, {go(1), "GAME:IF(){", "}"});
        const CommandScriptSavedState save{{c.position}, c.state};
        const engine::Result<void> takeable = script::checkSavedState(save, h.asset);
        ASSERT_FALSE(takeable);
        EXPECT_NE(takeable.error().message.find(c.says), std::string::npos) << takeable.error();
        h.start(&save);
        // Waits for the first command rather than for the end, since a runner that ended at once
        // would have recorded nothing.
        ASSERT_TRUE(h.runUntil([&] { return !h.ran().empty(); }));
        EXPECT_EQ(h.ran(), (Lines{"1"})) << "the story starts again instead";
        // start() logs the same reason that checkSavedState() returns, so whoever reads the log
        // learns why the save was not taken.
        EXPECT_TRUE(log.contains(engine::LogKind::Error, c.says));
    }
    RunnerHarness h;
    h.writeScript(mainScript, {go(1), "GAME:IF(){", "}"});
    // 1 + 2 = 3 is the last line of the script, the closest a position can come to the limit the
    // first case breaks.
    EXPECT_TRUE(
        testing_support::succeeded(script::checkSavedState({{{savedMain, 1, 1}}, {}}, h.asset)))
        << "the end of the file itself is a place to stand";
    // Skipping a section is no reason for refusal by itself: here the lines from 2 on still hold
    // the braces that the state needs.
    EXPECT_TRUE(testing_support::succeeded(
        script::checkSavedState({{{savedMain, 0, 1}}, {0, 1, true}}, h.asset)));
}

// The save is made two commands after the start, inside the second file, so the return position
// has to be the one noted when the jump was taken and not the place where the save happens.
TEST(Runner, SaveInsideAJumpedFileReturnsToTheFirstFileByItsFullPath) {
    CommandScriptSavedState saved;
    {
        RunnerHarness h;
        h.writeScript(mainScript,
                      numbered(4, {{2, go(2)}, {3, R"(T:JUMP("other.cMsg");)"}, {4, go(4)}}));
        h.writeScript("other.cMsg", {R"(T:HOLD("o1");)", "// gap", R"(T:GO("o2");)"});
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return !h.ran().empty() && h.ran().back() == "o1"; }));
        h.frames(3);
        h.ctrl->updateSaveFile(saved, false);
    }
    EXPECT_EQ(
        saved.cmdScriptPositions,
        (std::vector<cmdScriptPosition>{{savedMain, 2, 2}, {"/CommandScripts/other.cMsg", 0, 1}}));

    RunnerHarness loaded;
    loaded.writeScript(mainScript,
                       numbered(4, {{2, go(2)}, {3, R"(T:JUMP("other.cMsg");)"}, {4, go(4)}}));
    loaded.writeScript("other.cMsg", {R"(T:HOLD("o1");)", "// gap", R"(T:GO("o2");)"});
    loaded.start(&saved);
    // Loading puts the asset folder back in front of the stored path. The stack holds only the
    // places to return to; the present position is kept apart from it.
    EXPECT_EQ(loaded.ctrl->reader().positionStack().back().cmdScriptPath, loaded.asset + savedMain);
    ASSERT_TRUE(loaded.runUntil([&] { return loaded.ctrl->hasEnded(); }));
    EXPECT_EQ(loaded.ran(), (Lines{"o2", "4"}));
}

// No script is written here, because only the restored paths are looked at, right after start()
// and before a frame has run.
TEST(Runner, RestoredPathsAndTheLegacyMessage) {
    LogCapture log;
    {
        RunnerHarness h;
        CommandScriptSavedState save;
        save.cmdScriptPositions = {{savedMain, 0, 0}};
        h.start(&save);
        EXPECT_EQ(h.ctrl->reader().currentPosition().cmdScriptPath, h.asset + savedMain);
        EXPECT_FALSE(log.contains(engine::LogKind::Log, "legacy"));
    }
    {
        RunnerHarness h;
        CommandScriptSavedState save;
        // Older saves hold full paths from the device that wrote them. What stands before
        // /CommandScripts/ is replaced by the present asset folder, for the return position as
        // well as for the present one, and a drive letter makes no difference.
        save.cmdScriptPositions = {{"/old/device/CommandScripts/a.cMsg", 1, 0},
                                   {"C:/games/CommandScripts/MAIN/MainScript01.cMsg", 0, 0}};
        h.start(&save);
        EXPECT_EQ(h.ctrl->reader().currentPosition().cmdScriptPath, h.asset + savedMain);
        EXPECT_EQ(h.ctrl->reader().positionStack().back().cmdScriptPath,
                  h.asset + "/CommandScripts/a.cMsg");
        EXPECT_TRUE(
            log.contains(engine::LogKind::Log, "loading a legacy (v1.05 or lower) save..."));
    }
}

TEST(Runner, NextLineFlagHoldsFromTheSecondCommandOn) {
    RunnerHarness h;
    h.writeScript(mainScript, {R"(T:HOLD("a");)", R"(T:HOLD("b");)", R"(T:GO("c");)"});
    h.start();
    // Far more frames than the third command would need, so its absence shows that the runner is
    // held and not merely slow.
    h.frames(60);
    EXPECT_EQ(h.ran(), (Lines{"a", "b"})) << "N starts clear, so the first wait passes";
    h.ctrl->unlockScript_NEXTLINE();
    ASSERT_TRUE(h.runUntil([&] { return h.ran().size() == 3; }));
    // The three values are the next-line, main-menu and await flags in that order; the pause test
    // below shows the second and the third set by their own calls. Here the one that held is clear
    // again after the release.
    EXPECT_TRUE(h.consoleHas("N:False|False|False"));
    EXPECT_TRUE(h.consoleHas("L0:False|False|False"));
    EXPECT_TRUE(h.consoleHas("L1:False|False|False"));
}

// Kept at namespace scope because the hook is a plain function that captures nothing, and atomic
// so that it can be raised from either thread.
std::atomic<int> frameLoopWakes{0};
void countWake() {
    ++frameLoopWakes;
}

// While the runner is held, the release check asks the frame loop for no frame of its own (a
// screen waiting for the player may rest in real time); clearing a flag wakes the loop.
TEST(Runner, MainMenuAndAwaitFlagsHoldTheRunnerUntilCleared) {
    for (const bool mainMenu : {true, false}) {
        RunnerHarness h;
        h.loop.queue().setWakeUp(&countWake);
        h.writeScript(mainScript, {go(1), go(2)});
        h.start();
        // Set before the first frame runs, yet command 1 still goes through: these flags are
        // waited on between commands, so it is command 2 that is held.
        mainMenu ? h.ctrl->pauseScript_MAINMENU() : h.ctrl->pauseScript_AWAITCMD();
        EXPECT_TRUE(h.consoleHas(mainMenu ? "M:False|True|False" : "A:False|False|True"));
        h.frames(60);
        EXPECT_EQ(h.ran(), Lines{"1"});
        EXPECT_FALSE(h.loop.routines().secondsUntilNextWake().has_value())
            << "the held runner asks for no frame";
        // The counter is shared by both passes and never reset, so only its growth from this point
        // on says something.
        const int wakes = frameLoopWakes.load();
        mainMenu ? h.ctrl->unlockScript_MAINMENU() : h.ctrl->unlockScript_AWAITCMD();
        EXPECT_GT(frameLoopWakes.load(), wakes) << "clearing the flag wakes the frame loop";
        // Five frames are enough when the release is noticed at once; the default limit would let
        // a late one pass.
        ASSERT_TRUE(h.runUntil([&] { return h.ran().size() == 2; }, 5));
        // Unhooked here so that wakes made while the harness is torn down are not counted.
        h.loop.queue().setWakeUp(nullptr);
    }
}

struct SleepCase {
    float milliseconds;
    double wakeAfter;  // seconds into the sleep; negative: no wake
    double expected;   // seconds slept
};

// "1000 ms, woken after 0.3 s": what the case is, as a failure and the test's name show it.
std::string describe(const SleepCase& c) {
    std::ostringstream text;
    text << c.milliseconds << " ms, ";
    if (c.wakeAfter < 0) {
        text << "never woken";
    } else {
        text << "woken after " << c.wakeAfter << " s";
    }
    return text.str();
}

void PrintTo(const SleepCase& c, std::ostream* out) {
    *out << describe(c);
}

class RunnerSleeps : public ::testing::TestWithParam<SleepCase> {};

// The script is one SLEEP command, which records "sleep" just before it waits and "slept" just
// after. The difference between the two recorded times is therefore the sleep itself, without the
// frames needed to start the runner.
TEST_P(RunnerSleeps, SleepInSlicesThatAWakeEnds) {
    const SleepCase& c = GetParam();
    RunnerHarness h;
    // A frame is worth 0.01 s, much less than the shortest sleep that is not zero, so rounding to
    // whole frames cannot hide which length was slept.
    h.loop.clock().setVirtualStep(0.01);
    h.writeScript(mainScript,
                  {"T:SLEEP(" + std::to_string(static_cast<int>(c.milliseconds)) + ");"});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return !h.ran().empty(); }));
    const double began = h.ranAt.front();
    // Zero would be a wake at the very start, so only a negative value stands for no wake.
    if (c.wakeAfter >= 0) {
        ASSERT_TRUE(h.runUntil([&] { return h.now() >= began + c.wakeAfter; }));
        h.ctrl->threadSleep_releaseThread();
    }
    ASSERT_TRUE(h.runUntil([&] { return h.ran().size() == 2; }, 20000));
    // The margin is just over two frames, as a sleep can begin and end between frame times.
    EXPECT_NEAR(h.ranAt.back() - began, c.expected, 0.021);
}

// The expected times follow from slices of half a second, with a wake looked at only between them.
// Woken after 0.3 s, a sleep of 1000 ms ends with its first slice at 0.5 s; 300 ms takes up one
// whole slice, again 0.5 s. A sleep of 200 ms is taken in one piece of its own length, so a wake
// at 0.05 s does not shorten it.
INSTANTIATE_TEST_SUITE_P(Sleeps, RunnerSleeps,
                         ::testing::Values(SleepCase{1000, -1, 1.0}, SleepCase{1000, 0.3, 0.5},
                                           SleepCase{200, 0.05, 0.2}, SleepCase{300, -1, 0.5},
                                           SleepCase{0, -1, 0.0}),
                         [](const ::testing::TestParamInfo<SleepCase>& p) {
                             // The description has spaces, commas and points, which a test name
                             // may not contain, so it is turned into a name first, with the index
                             // at hand.
                             return testing_support::caseName(describe(p.param), p.index);
                         });

TEST(Runner, KilledWhereverItWaitsItRunsNoFurtherCommand) {
    struct KillCase {
        const char* where;
        Lines script;
        std::size_t ranBeforeKill;
    };
    // In the first script the wait after "a" passes and the one after "b" holds, so the runner
    // stands at the lock with two entries. In the second, "a" and "sleep" make two and the runner
    // is 100 s away from its next step.
    const std::vector<KillCase> cases{
        {"lock", {R"(T:HOLD("a");)", R"(T:HOLD("b");)", go(3)}, 2},
        {"sleep", {R"(T:GO("a");)", "T:SLEEP(100000);", go(3)}, 2},
    };
    for (const KillCase& c : cases) {
        LogCapture log;
        RunnerHarness h;
        h.writeScript(mainScript, c.script);
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return h.ran().size() == c.ranBeforeKill; })) << c.where;
        // The last entry is recorded before the runner begins to wait; these frames let it get
        // there, so the kill meets a waiting runner.
        h.frames(5);
        h.ctrl->killScript();
        // Ten frames are far too few for the long sleep to run out, so the thread can only have
        // ended because of the kill.
        ASSERT_TRUE(h.runUntil([&] { return !h.ctrl->isThreadAlive(); }, 10)) << c.where;
        EXPECT_TRUE(h.ctrl->hasEnded());
        EXPECT_EQ(h.ran().size(), c.ranBeforeKill + (std::string(c.where) == "sleep" ? 1 : 0))
            << c.where << ": only the sleeping command finishes";
        EXPECT_TRUE(log.contains(engine::LogKind::Log, "...End of CMDScript Thread"));
        EXPECT_LT(h.now(), 5.0) << c.where;
        // The lock's release routine, waiting or parked for the next command, ends with it.
        h.frames(2);
        for (const engine::RoutineInfo& routine : h.loop.routines().liveRoutines()) {
            EXPECT_NE(routine.name, "CMDScript_MasterLock.blockUntilAllFlagsAreClear") << c.where;
        }
    }
}

TEST(Runner, EndOfScriptFromTheScriptThread) {
    RunnerHarness h;
    h.writeScript(mainScript, {go(1), "T:END();", go(3)});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), Lines{"1"});
}

TEST(Runner, MissingFileStartsANewGameAndReadsNoMore) {
    LogCapture log;
    RunnerHarness h;
    h.writeScript(mainScript, {R"(T:JUMP("nowhere.cMsg");)", go(2)});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.newGameRequests.load(), 1);
    EXPECT_TRUE(h.ran().empty());
    EXPECT_TRUE(
        log.contains(engine::LogKind::Error,
                     "CommandScriptReader: path of the commandScript file does not exist: "));
}

TEST(Runner, BadNumberIsReportedWithFileAndLine) {
    RunnerHarness h;
    const std::string path = h.writeScript(mainScript, {"", "T:GO(1-2);", go(3)});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), Lines{"3"});
    // The console text ends with "the line was not sent", while the engine log words the same
    // refusal as "the line sends nothing".
    EXPECT_TRUE(h.consoleHas(h.asset + "/CommandScripts/" + mainScript +
                             R"(:2: "1-2" is not a valid 32-bit integer; the line was not sent)"));
    (void)path;
}

// Every command line that is not valid is written to the engine log with its file and line,
// once a run however often it is read; free text says nothing.
TEST(Runner, RefusedLinesAreLoggedOnceWithFileAndLine) {
    LogCapture log;
    RunnerHarness h;
    const std::string path = h.asset + "/CommandScripts/twice.cMsg";
    // The file is read twice, so its five bad lines are met ten times in one run; only five
    // warnings may come of it.
    h.writeScript(mainScript, {R"(T:JUMP("twice.cMsg");)", R"(T:JUMP("twice.cMsg");)", go(3)});
    h.writeScript("twice.cMsg", {
                                    R"(NOBODY:GO("x");)",
                                    R"(T:DANCE("x");)",
                                    R"(T:GO("x"))",
                                    "T:GO(1-2);",
                                    R"(T:FLAG_IFVALUE("f", 1);)",
                                    "Free text: nobody sends this.",
                                    go(7),
                                });
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), (Lines{"7", "7", "3"})) << "no refused line holds the story";
    const struct {
        int line;
        const char* reason;
    } cases[] = {
        {1, R"(no actor bears the tag "NOBODY")"},
        {2, "T:DANCE was refused"},
        {3, "missing ';' after the argument list; the line sends nothing"},
        {4, R"("1-2" is not a valid 32-bit integer; the line sends nothing)"},
        {5, "T:FLAG_IFVALUE is a test: it opens a section with '{', not ';'"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(log.contains(engine::LogKind::Warning,
                                 path + ":" + std::to_string(c.line) + ": refused: " + c.reason))
            << c.line;
    }
    EXPECT_EQ(log.count(engine::LogKind::Warning), 5u) << "once a line, and not for free text";
}

TEST(Runner, ABadByteInAScriptReachesTheStoryAsTheReplacementCharacter) {
    RunnerHarness h;
    // E9 opens a sequence of several bytes in UTF-8, but a quotation mark follows it, so the byte
    // is not valid by itself.
    h.writeScript(mainScript, {"T:GO(\"caf\xE9\");"});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    // EF BF BD is the UTF-8 form of U+FFFD. Only the bad byte is replaced; the letters before it
    // and the command around it stay as they were.
    EXPECT_EQ(h.ran(), Lines{"caf\xEF\xBF\xBD"}) << "a save of it stays valid XML for any reader";
}

// A line just over 64 KB is refused whole and reported; the story goes on after it.
TEST(Runner, ALineLongerThanTheCapIsRefused) {
    LogCapture log;
    RunnerHarness h;
    // The text alone fills the cap, and the command around it adds 6 bytes before and 3 after, so
    // the line is 9 bytes too long. Were it cut instead of refused, a long run of x could turn up
    // in the list before "2".
    const std::string longLine =
        "T:GO(\"" + std::string(script::CommandScriptReader::maxLineBytes, 'x') + "\");";
    h.writeScript(mainScript, {longLine, go(2)});
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), Lines{"2"});
    EXPECT_TRUE(
        log.contains(engine::LogKind::Warning, ":1: refused: the line is longer than 64 KB"));
}

}  // namespace
