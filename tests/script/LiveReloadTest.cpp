// Live reload at the reader: an author's edit of the script being read, taken while the story
// stands on a line (a sleep on line 2). Lines after it play as they now are; an edit at or
// before it is told as behind, the story reading on after the lines it had read; a script
// still being written is read up to its last complete line and waited for at its end. And
// the line diff the reload stands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/RunnerHarness.h"
#include "script/ScriptEdits.h"
#include "support/CaseName.h"

namespace {

using Kind = script::CommandScriptReader::Reload::Kind;
using script::ScriptEdit;
using testing_support::RunnerHarness;
using Lines = std::vector<std::string>;

constexpr const char* mainScript = RunnerHarness::mainScript;

// Builds one script line: go("a") gives T:GO("a"); and the harness then lists "a" among what ran.
std::string go(const std::string& what) {
    return "T:GO(\"" + what + "\");";
}

// Ends each line with a line feed, the last one too, so the whole text counts as complete. The
// half-written cases append an unterminated tail to it.
std::string joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The story: "a", then a sleep of 5 s on line 2 (where the edits come), then "b" and "c".
const Lines story = {go("a"), "T:SLEEP(5000);", go("b"), go("c")};

// One edit of the story, what the reload must answer and what must have run. Lines count from 1,
// and a firstChangedLine of 0 means that nothing changed. With whole false the script's writer has
// not finished; ends is false where the story is left waiting for more.
struct ReloadCase {
    const char* name;
    std::string edited;  // the new text of the script
    bool whole;
    Kind kind;
    int firstChangedLine;
    Lines ran;  // everything the story ran, to its end (or to where it waits)
    bool ends = true;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ReloadCase& c) {
    return out << c.name;
}

class LiveReload : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(LiveReload, TakesTheEditWhereTheStoryStands) {
    const ReloadCase& c = GetParam();
    RunnerHarness h;
    const std::string path = h.writeScript(mainScript, story);
    h.start();
    h.ctrl->reader().watchForEdits();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->reader().lineInProgress() == 2; }));
    h.frames(5);
    h.folder.write(std::string("data/CommandScripts/") + mainScript, c.edited);
    const auto reload = h.ctrl->reader().reloadScript(path, c.edited, c.whole,
                                                      ScriptEdit::between(joined(story), c.edited));
    EXPECT_EQ(reload.kind, c.kind);
    EXPECT_EQ(reload.firstChangedLine, c.firstChangedLine);
    EXPECT_EQ(reload.storyLine, 2);
    // 5 s of sleep and more: a story that waits for the rest of its script waits on.
    h.runUntil([&] { return h.ctrl->hasEnded(); }, 2000);
    EXPECT_EQ(h.ctrl->hasEnded(), c.ends);
    EXPECT_EQ(h.ran(), c.ran);
}

const std::string sleepLine = "T:SLEEP(5000);";

INSTANTIATE_TEST_SUITE_P(
    Edits, LiveReload,
    ::testing::Values(ReloadCase{"AheadPlaysTheNewText",
                                 joined({go("a"), sleepLine, go("B"), go("c")}),
                                 true,
                                 Kind::Ahead,
                                 3,
                                 {"a", "sleep", "slept", "B", "c"}},
                      ReloadCase{"InsertedRightAfterThePresentLinePlays",
                                 joined({go("a"), sleepLine, go("new"), go("b"), go("c")}),
                                 true,
                                 Kind::Ahead,
                                 3,
                                 {"a", "sleep", "slept", "new", "b", "c"}},
                      ReloadCase{"BehindIsToldAndTheStoryReadsOnInTheNewText",
                                 joined({go("A"), sleepLine, go("B"), go("c")}),
                                 true,
                                 Kind::Behind,
                                 1,
                                 {"a", "sleep", "slept", "B", "c"}},
                      ReloadCase{"LinesInsertedBehindDoNotRunNorShiftTheStory",
                                 joined({go("x"), go("y"), go("a"), sleepLine, go("b"), go("c")}),
                                 true,
                                 Kind::Behind,
                                 1,
                                 {"a", "sleep", "slept", "b", "c"}},
                      ReloadCase{"ThePresentLineRewrittenIsTakenAsRead",
                                 joined({go("a"), "T:SLEEP(100);", go("z"), go("b"), go("c")}),
                                 true,
                                 Kind::Behind,
                                 2,
                                 {"a", "sleep", "slept", "b", "c"}},
                      ReloadCase{"HalfWrittenIsReadToItsLastCompleteLineAndWaitedFor",
                                 joined({go("a"), sleepLine, go("b")}) + "T:GO(\"c",
                                 false,
                                 Kind::Ahead,
                                 4,
                                 {"a", "sleep", "slept", "b"},
                                 false},
                      ReloadCase{"HalfWrittenBehindWaitsForItsWriter",
                                 joined({go("A"), sleepLine, go("b")}) + "T:GO",
                                 false,
                                 Kind::Waiting,
                                 1,
                                 {"a", "sleep", "slept", "b", "c"}},
                      ReloadCase{"HalfWrittenShortOfThePresentLineWaits",
                                 "T:GO(\"a\");\nT:SLE",
                                 false,
                                 Kind::Waiting,
                                 2,
                                 {"a", "sleep", "slept", "b", "c"}},
                      ReloadCase{"WrittenAgainAsItWasChangesNothing",
                                 joined(story),
                                 true,
                                 Kind::Unchanged,
                                 0,
                                 {"a", "sleep", "slept", "b", "c"}}),
    testing_support::CaseNamedBy<&ReloadCase::name>());

TEST(LiveReloadWrite, TheRestOfAHalfWrittenScriptPlaysOnceItsWriterHasFinished) {
    RunnerHarness h;
    const std::string path = h.writeScript(mainScript, story);
    h.start();
    h.ctrl->reader().watchForEdits();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->reader().lineInProgress() == 2; }));
    const std::string half = joined({go("a"), sleepLine, go("b")}) + "T:GO(\"c";
    const ScriptEdit none;
    // A default-built edit is passed in place of a diff, and the reload still answers Ahead.
    EXPECT_EQ(h.ctrl->reader().reloadScript(path, half, false, none).kind, Kind::Ahead);
    ASSERT_TRUE(h.runUntil([&] { return h.ran().size() == 4; }));
    h.frames(600);  // 10 s at the end of what is written: waiting, not ended
    EXPECT_EQ(h.ran(), (Lines{"a", "sleep", "slept", "b"}));
    ASSERT_FALSE(h.ctrl->hasEnded());
    const std::string whole = half + "c\");\n" + go("d") + "\n";
    EXPECT_EQ(h.ctrl->reader()
                  .reloadScript(path, whole, true, ScriptEdit::between(joined(story), whole))
                  .kind,
              Kind::Ahead);
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), (Lines{"a", "sleep", "slept", "b", "cc", "d"}));
}

TEST(LiveReloadWrite, APlaceToReturnToFollowsItsLines) {
    RunnerHarness h;
    const Lines main = {go("a"), R"(T:JUMP("SUB/other.cMsg");)", go("after")};
    const std::string path = h.writeScript(mainScript, main);
    h.writeScript("SUB/other.cMsg", {"T:SLEEP(5000);", go("o")});
    h.start();
    h.ctrl->reader().watchForEdits();
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->reader().lineInProgress() == 1; }));
    h.frames(5);
    // Two lines before the jump: the story has passed them, and returns after the jump line.
    const std::string edited = joined({go("x"), go("y"), main[0], main[1], go("after")});
    h.folder.write(std::string("data/CommandScripts/") + mainScript, edited);
    const auto reload = h.ctrl->reader().reloadScript(path, edited, true,
                                                      ScriptEdit::between(joined(main), edited));
    EXPECT_EQ(reload.kind, Kind::Behind);
    EXPECT_EQ(reload.storyLine, 2) << "the story returns after line 2";
    ASSERT_TRUE(h.runUntil([&] { return h.ctrl->hasEnded(); }));
    EXPECT_EQ(h.ran(), (Lines{"a", "sleep", "slept", "o", "after"}));
}

// One diff, asked about the first read lines of the old text: touches says whether the change
// reaches into them, and readAfter is how many lines of the new text then count as read.
struct DiffCase {
    const char* name;
    Lines before;
    Lines after;
    int read;  // lines read of the old text
    bool touches;
    int readAfter;
};

std::ostream& operator<<(std::ostream& out, const DiffCase& c) {
    return out << c.name;
}

class ScriptEdits : public ::testing::TestWithParam<DiffCase> {};

// Checks the diff without a running story. A reload needs both answers: whether the edit is behind
// the story, and where to read on.
TEST_P(ScriptEdits, MapsTheLinesReadIntoTheNewText) {
    const DiffCase& c = GetParam();
    const ScriptEdit edit = ScriptEdit::between(joined(c.before), joined(c.after));
    EXPECT_EQ(edit.touchesFirst(c.read), c.touches);
    EXPECT_EQ(edit.linesReadAfter(c.read), c.readAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Diffs, ScriptEdits,
    ::testing::Values(
        DiffCase{"Nothing", {"1", "2", "3"}, {"1", "2", "3"}, 2, false, 2},
        DiffCase{"ChangedAhead", {"1", "2", "3"}, {"1", "2", "X"}, 2, false, 2},
        DiffCase{"InsertedRightAfter", {"1", "2", "3"}, {"1", "2", "N", "3"}, 2, false, 2},
        DiffCase{"InsertedBefore", {"1", "2", "3"}, {"N", "M", "1", "2", "3"}, 2, true, 4},
        DiffCase{"DeletedBefore", {"1", "2", "3", "4"}, {"2", "3", "4"}, 3, true, 2},
        DiffCase{"ReplacedAcrossThePresentLine",
                 {"1", "2", "3", "4"},
                 {"1", "X", "Y", "Z", "4"},
                 2,
                 true,
                 4},
        DiffCase{"TwoEditsApartBehindAndAhead",
                 {"1", "2", "3", "4", "5", "6"},
                 {"1", "N", "2", "3", "4", "X", "6"},
                 4,
                 true,
                 5}),
    testing_support::CaseNamedBy<&DiffCase::name>());

// A line feed, a carriage return or the pair of them ends a line. Text after the last of these is
// cut off, so "half" leaves nothing to read.
TEST(ScriptLines, CompleteLinesEndAtTheLastTerminator) {
    EXPECT_EQ(script::completeLines("a\nb\nc"), "a\nb\n");
    EXPECT_EQ(script::completeLines("a\r\nb"), "a\r\n");
    EXPECT_EQ(script::completeLines("a\rb"), "a\r");
    EXPECT_EQ(script::completeLines("half"), "");
    EXPECT_EQ(script::completeLines("a\n"), "a\n");
    // The pair \r\n is one end of line, or an empty line would appear between "a" and "b". Two
    // line feeds do make an empty line, which keeps the line numbers right, and the unterminated
    // "d" is still returned.
    EXPECT_EQ(script::scriptLines("a\r\nb\rc\n\nd"),
              (std::vector<std::string_view>{"a", "b", "c", "", "d"}));
}

}  // namespace
