// The interpreter: dispatch to actors, conditional sections in running and skipped parts,
// the saved skip state, the command counter and the awaitable test.
#include <gtest/gtest.h>

#include <limits>

#include <map>
#include <string>
#include <vector>

#include "script/CommandScriptInterpreter.h"
#include "script/CommandScript_cmdNames.h"
#include "support/TaggedActor.h"

namespace {

using namespace script;

// An actor that accepts every command except "NO", answers "IF" with its first argument
// (an integer, 0 or 1), and records what it ran.
class RecordingActor final : public testing_support::TaggedActor {
public:
    using TaggedActor::TaggedActor;
    // Commands are recorded in ran as the name, a colon and the first argument as text, such as
    // SAYS:x, or as the bare name when there is no argument. IF and NOBOOL return earlier and
    // leave no entry.
    bool command(std::string_view cmd, const ScriptArgs& in, ScriptOutput& out) override {
        if (cmd == "IF") {
            // The answer travels through out while the return value is false. ConditionalSections
            // still expects A:IF(1){ to run its section, so the boolean decides and not the return
            // value.
            out.emplace_back(asInteger(in.at(0)) == 1);
            return false;
        }
        // The opposite case: the command is accepted, but its answer is an integer. The section
        // behind it is expected to be skipped, since 1 does not stand in for true.
        if (cmd == "NOBOOL") {
            out.emplace_back(std::int32_t{1});
            return true;
        }
        // The entry is made before the refusal is returned, so NO shows up in ran as well.
        ran.push_back(std::string(cmd) + (in.empty() ? "" : ":" + asText(in[0])));
        return cmd != "NO";
    }
    std::vector<std::string> ran;
};

class Directory final : public ActorDirectory {
public:
    // The first actor with the tag wins. An unknown tag such as NOBODY gives null, which is how
    // the tests reach the case without an actor.
    I_CommandActor* getActor(std::string_view tag) override {
        for (auto* a : actors) {
            if (a->getCmdNameTag() == tag) {
                return a;
            }
        }
        return nullptr;
    }
    std::vector<I_CommandActor*> actors;
};

class Interpreter : public ::testing::Test {
protected:
    Interpreter() { directory.actors = {&a, &player}; }
    // Returns a copy of all that actor A has run since the fixture was built, not just in this
    // call. What PLAYER ran is left out.
    std::vector<std::string> run(const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            interpreter.processTextLine(line);
        }
        return a.ran;
    }
    RecordingActor a{"A"};
    RecordingActor player{"PLAYER"};
    Directory directory;
    CommandScriptInterpreter interpreter{directory};
};

TEST_F(Interpreter, ResultOfACommandLine) {
    auto r = interpreter.processTextLine(R"(A:SAYS("x");)");
    EXPECT_TRUE(r.isValid);
    EXPECT_FALSE(r.isAnAwaitableType);
    r = interpreter.processTextLine(R"(A:NO("x");)");
    EXPECT_FALSE(r.isValid);
    r = interpreter.processTextLine(R"(NOBODY:CHOICE("x");)");
    EXPECT_FALSE(r.isValid);
    EXPECT_TRUE(r.isAnAwaitableType) << "the awaitable test looks at the tag alone";
    r = interpreter.processTextLine(R"(A:SAYS("x"))");
    EXPECT_FALSE(r.isValid);
    // Four lines went in and one counts: the refused NO, the absent actor and the missing
    // semicolon leave the counter alone.
    EXPECT_EQ(interpreter.state().counter_InterpretedCommands, 1);
}

TEST_F(Interpreter, AutoSaysIsAwaitableForThePlayerOnly) {
    EXPECT_TRUE(interpreter.processTextLine(R"(PLAYER:AUTO_SAYS("x");)").isAnAwaitableType);
    EXPECT_FALSE(interpreter.processTextLine(R"(A:AUTO_SAYS("x");)").isAnAwaitableType);
    EXPECT_TRUE(CommandScript_cmdNames::checkIfCmdIsAwaitableType("NEWCHAPTER", false));
    EXPECT_FALSE(CommandScript_cmdNames::checkIfCmdIsAwaitableType("SAYS", true));
}

TEST_F(Interpreter, ConditionalSections) {
    // The inner IF(0) starts a skip at depth 1, and the quoted brace takes it to 0, so "runs
    // again" is sent. In the second block IF(0) gives 1, the skipped IF(1) is not asked but its
    // brace gives 2, and the two closing braces lead back to 0 before "end".
    const std::vector<std::string> script{
        "A:IF(1){",
        R"(  A:SAYS("in");)",
        "  A:IF(0){",
        R"(    A:SAYS("skipped");)",
        R"(    A:SAYS("also skipped"); "}" inside quotes closes the section)",
        R"(  A:SAYS("runs again");)",
        "}",
        R"(A:SAYS("after");)",
        "A:IF(0){",
        "  A:IF(1){",
        R"(    A:SAYS("nested in skipped");)",
        "  }",
        "} trailing",
        R"(A:SAYS("end");)",
        "NOBODY:IF(1){",
        R"(A:SAYS("no actor");)",
        "}",
        "A:NOBOOL(){",
        R"(A:SAYS("no boolean");)",
        "}",
    };
    EXPECT_EQ(run(script),
              (std::vector<std::string>{"SAYS:in", "SAYS:runs again", "SAYS:after", "SAYS:end"}));
    EXPECT_FALSE(interpreter.state().jumpBracketedSection);
}

TEST_F(Interpreter, SkipStateSurvivesASave) {
    // The opening line leaves a depth of 1 and the lone brace makes it 2. Two closing braces are
    // therefore needed after the load: the line between them is still skipped, and "back" is the
    // first to run.
    run({"A:IF(0){", "{", R"(A:SAYS("x");)"});
    CommandScriptInterpreter_STATE saved;
    interpreter.updateSaveFile(saved);
    EXPECT_TRUE(saved.jumpBracketedSection);
    EXPECT_EQ(saved.curlyBracketsPairCounter, 2);

    RecordingActor b{"A"};
    Directory other;
    other.actors = {&b};
    CommandScriptInterpreter resumed(other, saved);
    for (const char* line : {"}", R"(A:SAYS("still out");)", "}", R"(A:SAYS("back");)"}) {
        resumed.processTextLine(line);
    }
    EXPECT_EQ(b.ran, std::vector<std::string>{"SAYS:back"});
}

// A save may bring its counters at their limits: they stay there instead of overflowing.
TEST_F(Interpreter, CountersFromASaveAtTheirLimitsDoNotOverflow) {
    CommandScriptInterpreter_STATE saved;
    saved.counter_InterpretedCommands = std::numeric_limits<std::int32_t>::max();
    saved.curlyBracketsPairCounter = std::numeric_limits<std::int32_t>::max();
    // The skip flag is set so that the two braces below fall in a skipped part, where the depth is
    // being counted.
    saved.jumpBracketedSection = true;
    CommandScriptInterpreter resumed(directory, saved);
    resumed.processTextLine("{ {");
    CommandScriptInterpreter_STATE after;
    resumed.updateSaveFile(after);
    EXPECT_EQ(after.curlyBracketsPairCounter, std::numeric_limits<std::int32_t>::max());
    // A fresh state keeps the skip flag of the first case out of this one, where a command has to
    // run to move the counter.
    CommandScriptInterpreter_STATE counting;
    counting.counter_InterpretedCommands = std::numeric_limits<std::int32_t>::max();
    CommandScriptInterpreter running(directory, counting);
    running.processTextLine(R"(A:SAYS("x");)");
    running.updateSaveFile(after);
    EXPECT_EQ(after.counter_InterpretedCommands, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
