// The headless playthrough of the demo story: the branches of its first choice, coverage
// over a few seeds, and a story that can never go on reported where it is stuck.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "engine/core/Files.h"
#include "support/TempFolder.h"
#include "tools/story/StoryPlay.h"
#include "tools/story/StoryStage.h"

namespace {

// The options the playthroughs here start from: the demo story, skip mode, and the player's files
// below the test's temporary folder. Tests with a story of their own replace dataDir afterwards.
// Runs given the same folder share one user folder unless userDir is changed too.
story::PlayOptions demo(const testing_support::TempFolder& folder) {
    story::PlayOptions o;
    o.dataDir = std::string(KELVANE_SOURCE_DIR) + "/data";
    o.resourcesDir = std::string(KELVANE_RESOURCES_DIR);
    o.userDir = folder / "user";
    o.skip = true;
    return o;
}

// The transcript writes its times without a general formatter: the same text as one, for
// frame steps, ties at the second decimal, the widths' edges and any other value.
TEST(StoryPlay, StoryTimesReadAsAFormatterWritesThem) {
    // 0.125 and 0.375 are exact in binary, so they are true ties and round to the even digit: 0.12
    // and 0.38. 0.015 and 2.675 only look like ties, as their stored values lie slightly to one
    // side. 999999.99 fills the nine columns exactly; 1e6 needs ten and must come out uncut.
    std::vector<double> times = {0,      0.005,     0.015, 0.125, 0.375,      2.675, 1e-9,
                                 99.995, 999999.99, 1e6,   1e8,   123456.785, 1e9,   5e9};
    // The sixtieths run up to 666.65. Of the eighths, every odd k ends in 125, 375, 625 or 875
    // thousandths, which gives 20000 exact ties.
    for (int k = 0; k < 40000; ++k) {
        times.push_back(k / 60.0);
        times.push_back(k / 8.0);
    }
    std::mt19937_64 random(7);
    // Half of this range lies above 1e6, so about half of the values are wider than the nine
    // columns.
    std::uniform_real_distribution<double> any(0, 2e6);
    for (int k = 0; k < 20000; ++k) {
        times.push_back(any(random));
    }
    for (const double t : times) {
        // appendStoryTime adds to what the string holds, so each time needs an empty one.
        std::string written;
        story::appendStoryTime(written, t);
        ASSERT_EQ(written, fmt::format("{:9.2f}", t)) << t;
    }
}

TEST(StoryPlay, EachAnswerOfTheFirstChoiceLeadsItsOwnWay) {
    // For each answer, a message of its own branch and a piece of the other branch's message.
    // Finding the first and missing the second shows that exactly one of the two branches ran.
    struct Case {
        int choice;
        const char* expected;
        const char* absent;
    };
    for (const Case& c : {Case{0, "MSG TAVIK <- TAVIK: Meet me at the boathouse. Come alone.",
                               "Ren types in lower case"},
                          Case{1, "MSG MIRRA <- MIRRA: You're not Ren. Ren types in lower case.",
                               "Meet me at the boathouse"}}) {
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        // Only the first choice is answered here. The later ones fall back to their first option,
        // so both branches can be held to the same ending.
        options.choices = {c.choice};
        std::ostringstream out;
        const story::PlayResult result = story::playStory(options, out);
        EXPECT_FALSE(result.stuck) << out.str();
        EXPECT_EQ(result.ending, "RUN_POSTCREDITS DEMO_END")
            << "then the first option of every choice";
        EXPECT_NE(out.str().find(c.expected), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find(c.absent), std::string::npos);
        EXPECT_NE(out.str().find("AUTOSAVE slot 0"), std::string::npos);
        // The text starts at the bar inside the stamp: what follows it is the narrative clock,
        // what stands before it the story time.
        EXPECT_NE(out.str().find("| 2021-02-13 08:00] MSG VELKO <- VELKO: Morning."),
                  std::string::npos)
            << "the fade moved the narrative clock";
    }
}

// The stage lets the story on by the game's own rules: an await for a conversation with no
// panel is refused where it stands; a Logic Storm run ends before its await, which then
// waits for nothing; an await with no run goes on.
TEST(StoryPlay, WaitsThatCannotEndLetTheStoryOn) {
    testing_support::TempFolder folder;
    const std::pair<const char*, const char*> files[] = {
        {"INTRO",
         "PLAYER:CHOICE(\"PLAYER\", \"a\", \"b\");\n"
         "PLAYER:AWAIT_SENDCOMMAND(\"GAME\");\n"
         "GAME:RUN_LOGIC_STORM(0);\n"
         "VELKO:SAYS(\"between the run and its await\");\n"
         "GAME:AWAIT_END_OF_LOGIC_STORM();\n"
         "GAME:AWAIT_END_OF_LOGIC_STORM();\n"
         "GAME:GAMEOVER(\"over\");\n"},
        {"MAIN", "GAME:SLEEP(1);\n"}};
    for (const auto& [name, text] : files) {
        const std::string dir = folder / ("story/CommandScripts/" + std::string(name));
        EXPECT_TRUE(engine::createFolder(dir));
        // name is a const char*, so it is turned into a string to compare the text and not the
        // pointers.
        const std::string file = std::string(name) == "MAIN" ? "/MainScript01.cMsg" : "/INTRO.cMsg";
        ASSERT_TRUE(engine::atomicWrite(dir + file, text));
    }
    story::PlayOptions options = demo(folder);
    options.dataDir = folder / "story";
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    // A wait that held on would end the run as stuck; the GAMEOVER ending shows that the last line
    // of INTRO was reached.
    EXPECT_FALSE(result.stuck) << out.str();
    EXPECT_EQ(result.ending, "GAMEOVER") << out.str();
    for (const char* line :
         {"REFUSED INTRO/INTRO.cMsg:1: PLAYER:CHOICE was refused: \"PLAYER\" has "
          "no conversation panel",
          "REFUSED INTRO/INTRO.cMsg:2: PLAYER:AWAIT_SENDCOMMAND was refused: "
          "\"GAME\" has no conversation panel",
          "LOGIC STORM ended"}) {
        EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
    }
}

TEST(StoryPlay, ALongChatPlaysTheSameEveryTime) {
    // Each line hands over between the script thread and the frame loop; virtual time may
    // move on only while the script thread waits, so every run stamps every line alike.
    testing_support::TempFolder folder;
    const std::string scripts = folder / "story/CommandScripts";
    EXPECT_TRUE(engine::createFolder(scripts + "/INTRO"));
    EXPECT_TRUE(engine::createFolder(scripts + "/MAIN"));
    // INTRO does nothing but jump, so the chat is played from MAIN.
    ASSERT_TRUE(engine::atomicWrite(scripts + "/INTRO/INTRO.cMsg",
                                    "GAME:JUMPTO_SCRIPT_FILE(\"MAIN/MainScript01.cMsg\");\n"));
    std::string chat = "GAME:CHANGECHATPANEL(\"VELKO\");\n";
    for (int i = 1; i <= 600; ++i) {
        chat += i % 2 == 0 ? "PLAYER:SAYS(\"VELKO\", \"Line " + std::to_string(i) + "\", 0.5);\n"
                           : "VELKO:SAYS(\"Line " + std::to_string(i) + "\");\n";
    }
    chat += "GAME:GAMEOVER(\"over\");\n";
    ASSERT_TRUE(engine::atomicWrite(scripts + "/MAIN/MainScript01.cMsg", chat));
    std::array<std::string, 2> transcripts;
    // Both runs use the same temporary folder, so the second one starts with whatever the first
    // left in the user folder and must still read the same.
    for (std::string& transcript : transcripts) {
        story::PlayOptions options = demo(folder);
        options.dataDir = folder / "story";
        std::ostringstream out;
        const story::PlayResult result = story::playStory(options, out);
        ASSERT_EQ(result.ending, "GAMEOVER") << out.str();
        // Only the run's own folder names differ.
        transcript = out.str();
        // Drops the first line of the transcript, where those names stand; the newline itself
        // stays, in both transcripts alike.
        transcript.erase(0, transcript.find('\n'));
    }
    EXPECT_EQ(transcripts[0], transcripts[1]);
}

TEST(StoryPlay, AFewSeedsCoverEveryCommandLine) {
    // The lines that no seed so far has run. Each seed reports the lines it missed, and only those
    // missed by all seeds stay: if one seed misses a and b and the next misses b and c, b is left.
    // One seed that runs a line is therefore enough to clear it.
    std::set<std::string> notRun;
    bool first = true;
    for (std::uint32_t seed = 1; seed <= 18; ++seed) {
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        options.randomSeed = seed;
        options.coverage = true;
        // Logic Storm's runs solved, failed and played at random, a third of the seeds each.
        options.logicStorm = std::array{"solve", "fail", "random"}[seed % 3];
        std::ostringstream out;
        // The result is not looked at, since the coverage report at the end of the text is all
        // this test needs.
        story::playStory(options, out);
        std::set<std::string> missing;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            // The prefix is 11 characters long, two spaces included, so substr(11) leaves just the
            // place of the line. The set keeps a place once, even if it is reported twice.
            if (line.starts_with("  not run: ")) {
                missing.insert(line.substr(11));
            }
        }
        // The first seed's list has to be taken whole. Intersecting with the empty set at the
        // start would leave it empty for good, and the test would pass whatever the seeds had
        // missed.
        if (first) {
            notRun = missing;
            first = false;
        } else {
            std::set<std::string> both;
            for (const auto& m : missing) {
                if (notRun.contains(m)) {
                    both.insert(m);
                }
            }
            notRun = both;
        }
    }
    // The message is evaluated only when the expectation fails, so begin() is never dereferenced
    // on an empty set.
    EXPECT_TRUE(notRun.empty()) << "never run: " << *notRun.begin();
}

TEST(StoryPlay, EveryEndingEndsTheRun) {
    // The first two answers are the same in all cases, and the third picks one of four options.
    // The last of them ends the story by running out of script, with no ending command.
    struct Case {
        std::vector<int> choices;
        const char* ending;
    };
    for (const Case& c : {Case{{0, 0, 0}, "RUN_POSTCREDITS DEMO_END"}, Case{{0, 0, 1}, "GAMEOVER"},
                          Case{{0, 0, 2}, "FORCESHUTDOWN"}, Case{{0, 0, 3}, "end of the script"}}) {
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        options.choices = c.choices;
        std::ostringstream out;
        EXPECT_EQ(story::playStory(options, out).ending, c.ending) << out.str();
    }
}

TEST(StoryPlay, AStoryThatCannotGoOnIsReportedWhereItIsStuck) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/stuck";
    // Sixty seconds without progress are enough here to call the story stuck.
    options.stuckAfterSeconds = 60;
    options.skip = false;  // a skipped sleep would be over at once
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    EXPECT_TRUE(result.stuck);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // reason that follows the bracket is left open.
    EXPECT_EQ(result.ending.rfind("stuck at INTRO/INTRO.cMsg:2 (", 0), 0u) << result.ending;
    // What was said before the story got stuck must still stand in the transcript.
    EXPECT_NE(out.str().find("This line goes through."), std::string::npos);
}

// What the game refuses, the transcript shows with the reason; the story goes on past it.
TEST(StoryPlay, RefusedLinesShowInTheTranscript) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/refusals";
    std::ostringstream out;
    story::playStory(options, out);
    const std::string text = out.str();
    for (const char* expected :
         {"REFUSED INTRO/INTRO.cMsg:2: GAME:FLAG_IFVALUE is a test",
          "REFUSED INTRO/INTRO.cMsg:3: missing ';' after the argument list",
          "REFUSED INTRO/INTRO.cMsg:4: no actor bears the tag \"NOBODY\"", "three",
          // Each refusal says what the command takes, what did not fit and why, and the tag
          // that was meant.
          "REFUSED INTRO/INTRO.cMsg:7: TAVIK:SAYZ was refused: TAVIK does not know the "
          "command SAYZ — did you mean SAYS?",
          "REFUSED INTRO/INTRO.cMsg:8: GAME:SET_ONLINE was refused: SET_ONLINE takes an actor "
          "tag or ALL; \"Tavik\" names none — did you mean TAVIK?",
          "REFUSED INTRO/INTRO.cMsg:9: VELKO:SAYS was refused: SAYS takes (text) or (text, "
          "number) or (text, text) or (text, text, number), not (integer, integer, integer): "
          "against the nearest, (text, text, number), argument 1, 1, is an integer where a "
          "text goes",
          "REFUSED INTRO/INTRO.cMsg:10: PLAYER:SAYS was refused: SAYS takes first the tag of a "
          "conversation; \"Velko\" names none — did you mean VELKO?",
          "REFUSED INTRO/INTRO.cMsg:13: PLAYER:CHOICE was refused: CHOICE takes (text, text, "
          "text, ...), not (text, text, integer): argument 3, 2, is an integer where a text "
          "goes",
          "PROBLEM INTRO/INTRO.cMsg:14: GAME:KILL takes an actor tag; \"Tavik\" names none — "
          "did you mean TAVIK? The line has no effect.",
          "REFUSED INTRO/INTRO.cMsg:16: SOUND:NOISE was refused: SOUND does not know the "
          "command NOISE (`kelvane-story commands` lists what it knows)"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Silence matters as much as the reports: these two lines must not appear in the transcript
    // with a place at all.
    EXPECT_EQ(text.find("INTRO.cMsg:5"), std::string::npos) << "free text says nothing";
    EXPECT_EQ(text.find("INTRO.cMsg:12"), std::string::npos)
        << "IGNORE_CHOICETYPEAWAIT is not valid on purpose, never a refusal";
}

// Stories and options that cannot be played say why and end with a non-zero code; a story
// that goes round for ever is stopped and says where.
TEST(StoryPlay, WhatCannotBePlayedSaysWhy) {
    const std::string intro = "CommandScripts/INTRO/INTRO.cMsg";
    const std::string main = "CommandScripts/MAIN/MainScript01.cMsg";
    // Offers two options, as the first argument is the tag of the conversation; answer 9 is out of
    // range for it.
    const std::string choice = R"(PLAYER:CHOICE("VELKO", "Stay", "Run");)";
    // One run that must fail. The files are written below the story folder, adjust may change the
    // options and can be left empty, and ending is only the start of the expected text, because
    // paths or line numbers may follow.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::function<void(story::PlayOptions&)> adjust;
        int exitCode;
        const char* ending;
    };
    // Code 1 stands for a story or an option that does not fit: a missing script, an answer out of
    // range, an unknown place to stop. Code 2 stands for a scene that is missing and for a run
    // stopped by one of its limits, lines read or story time.
    const std::vector<Case> cases{
        {"empty folder", {}, {}, 1, "no story in "},
        {"no MAIN",
         {{intro, "VELKO:SAYS(\"a\");\n"}},
         {},
         1,
         "new game: MAIN/MainScript01.cMsg not found"},
        {"no INTRO",
         {{main, "VELKO:SAYS(\"a\");\n"}},
         {},
         1,
         "new game: INTRO/INTRO.cMsg not found"},
        {"no scene",
         {{intro, "VELKO:SAYS(\"a\");\n"}, {main, ""}},
         [](story::PlayOptions& o) { o.resourcesDir = o.userDir; },
         2,
         "no scene to play in: "},
        {"answer out of range",
         {{intro, "VELKO:SAYS(\"a\");\n" + choice + "\n"}, {main, ""}},
         [](story::PlayOptions& o) { o.choices = {9}; },
         1,
         "--choices: answer 9 for the choice at INTRO/INTRO.cMsg:2, which offers 2 options"},
        {"until nowhere",
         {{intro, "VELKO:SAYS(\"a\");\n"}, {main, ""}},
         [](story::PlayOptions& o) { o.until = std::make_pair(std::string("MAIN/Nope.cMsg"), 3); },
         1,
         "--until: no script \"MAIN/Nope.cMsg\" in CommandScripts/"},
        {"jump to a missing script",
         {{intro, "VELKO:SAYS(\"a\");\nGAME:JUMPTO_SCRIPT_FILE(\"SIDE/Gone.cMsg\");\n"},
          {main, ""}},
         {},
         1,
         "INTRO/INTRO.cMsg:2: the script SIDE/Gone.cMsg does not exist; the game starts a new "
         "game"},
        {"the new game's own script jumps to a missing one",
         {{intro, "GAME:JUMPTO_SCRIPT_FILE(\"MAIN/MainScript01.cMsg\");\n"},
          {main, "GAME:JUMPTO_SCRIPT_FILE(\"MAIN/Gone.cMsg\");\n"}},
         {},
         1,
         "MAIN/MainScript01.cMsg:1: the script MAIN/Gone.cMsg does not exist; the game starts a "
         "new game"},
        {"loop",
         {{intro, "GAME:SLEEP(1);\nGAME:JUMP_CMDLINE(-2);\n"}, {main, ""}},
         [](story::PlayOptions& o) { o.maxLines = 200; },
         2,
         "looping at INTRO/INTRO.cMsg:"},
        {"story time",
         {{intro, "GAME:SLEEP(100);\nGAME:JUMP_CMDLINE(-2);\n"}, {main, ""}},
         [](story::PlayOptions& o) {
             // Sleeps must take their time here, or the story clock would hardly move. At 100 s a
             // round, the limit of 300 s is passed after about three rounds, so this case ends by
             // time and not by the number of lines.
             o.skip = false;
             o.maxStorySeconds = 300;
         },
         2,
         "the story time limit of 300 s passed at INTRO/INTRO.cMsg:"},
    };
    for (const Case& c : cases) {
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        options.dataDir = folder / "story";
        // Made for every case, so "empty folder" has a CommandScripts folder with no script in it.
        EXPECT_TRUE(engine::createFolder(options.dataDir + "/CommandScripts"));
        for (const auto& [name, text] : c.files) {
            folder.write("story/" + name, text);
        }
        // An empty function counts as false, and calling it would throw. The adjustment comes
        // last, so a case can override anything set above.
        if (c.adjust) {
            c.adjust(options);
        }
        std::ostringstream out;
        const story::PlayResult result = story::playStory(options, out);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << out.str();
        // Compares the start of the ending only.
        EXPECT_EQ(result.ending.rfind(c.ending, 0), 0u) << c.name << ": " << result.ending;
    }
}

// Pictures and sounds the story names but the folder lacks show in the transcript with the
// line that names them; refusals and such problems fail a run with werror; and the engine's
// log, sent to the same stream, stands between the transcript's lines, never inside one.
TEST(StoryPlay, MissingPicturesAndSoundsShowWhereTheyAreNamed) {
    // A story given as its INTRO script, with the number of problems and of refusals it must be
    // counted for. The two are counted apart: a missing file is a problem, an unknown command a
    // refusal.
    struct Case {
        const char* name;
        const char* intro;
        int problems;
        int refusals;
    };
    const std::vector<Case> cases{
        {"missing picture and sound",
         "VELKO:SAYS(\"a\");\nVELKO:IMAGE(\"VELKO\", \"gone.png\");\n"
         "SOUND:PLAY(\"Sounds/gone.ogg\", \"Rain\", \"SFX\", 1);\nVELKO:SAYS(\"b\");\n",
         2, 0},
        {"refused line", "VELKO:SAYS(\"a\");\nVELKO:NO_SUCH_COMMAND();\n", 0, 1},
        {"clean", "VELKO:SAYS(\"a\");\n", 0, 0},
    };
    for (const Case& c : cases) {
        // Each story is played with and without werror; the counts must be the same both times,
        // and only the exit code may differ.
        for (const bool werror : {false, true}) {
            testing_support::TempFolder folder;
            story::PlayOptions options = demo(folder);
            options.dataDir = folder / "story";
            folder.write("story/CommandScripts/INTRO/INTRO.cMsg", c.intro);
            folder.write("story/CommandScripts/MAIN/MainScript01.cMsg", "");
            options.werror = werror;
            std::ostringstream out;
            // The log and the transcript share one stream, which is what makes their order and
            // their line breaks testable below.
            options.log = &out;
            const story::PlayResult result = story::playStory(options, out);
            const std::string text = out.str();
            EXPECT_EQ(result.problems, c.problems) << c.name << "\n" << text;
            EXPECT_EQ(result.refusals, c.refusals) << c.name << "\n" << text;
            // The condition is the whole of werror and a sum above 0. The refused line has 0 + 1 =
            // 1, so it gives 1 with werror and 0 without; the clean story gives 0 both times.
            EXPECT_EQ(result.exitCode, werror && c.problems + c.refusals > 0 ? 1 : 0)
                << c.name << " werror " << werror << "\n"
                << text;
            if (c.problems > 0) {
                // The leading bracket closes the stamp of a transcript line, so this cannot be met
                // by the log's line about the same picture.
                EXPECT_NE(text.find("] PROBLEM INTRO/INTRO.cMsg:2: Picture \"gone.png\" not "
                                    "shown: no such file"),
                          std::string::npos)
                    << text;
                EXPECT_NE(text.find("] PROBLEM INTRO/INTRO.cMsg:3: StreamingAssets Audio File "
                                    "could not be found: "),
                          std::string::npos)
                    << text;
                EXPECT_NE(text.find("[Error] INTRO/INTRO.cMsg:2: Picture"), std::string::npos)
                    << "the log names the place too\n"
                    << text;
                // Held transcript lines are written before each log line: the log line of
                // line 2 stands after the message of line 1 and before that of line 4.
                const std::size_t logged = text.find("[Error] INTRO/INTRO.cMsg:2: Picture");
                EXPECT_GT(logged, text.find("MSG VELKO <- VELKO: a\n")) << text;
                EXPECT_LT(logged, text.find("MSG VELKO <- VELKO: b\n")) << text;
            }
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // A transcript line opens with a bracket and a time padded to nine columns, so a
                // space follows the bracket as long as the time is below 100000 s. If a log line
                // broke into a transcript line, the remainder would begin in neither way.
                const bool event = line.starts_with("[ ") && line.find("s | ") != std::string::npos;
                const bool logged = line.starts_with("[Log] ") || line.starts_with("[Warning] ") ||
                                    line.starts_with("[Error] ");
                EXPECT_TRUE(event || logged) << "a line cut or run together: " << line;
            }
        }
    }
}

// A countdown that runs out takes its whole time of the story, as on the board: three
// hearts lost to it take three times its 300 s.
TEST(StoryPlay, CountdownLossesTakeTheirStoryTime) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = folder / "story";
    folder.write("story/CommandScripts/INTRO/INTRO.cMsg",
                 "GAME:RUN_LOGIC_STORM(35);\nGAME:AWAIT_END_OF_LOGIC_STORM();\n"
                 "VELKO:SAYS(\"after\");\n");
    folder.write("story/CommandScripts/MAIN/MainScript01.cMsg", "");
    // Each run of Logic Storm is played to be lost, here by letting the countdown of stage 35 run
    // out.
    options.logicStorm = "fail";
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    const std::string text = out.str();
    EXPECT_EQ(result.exitCode, 0) << result.ending << "\n" << text;
    // Three times 300 s makes 900 s, and the upper bound leaves less than a minute for all the
    // rest. Skip mode is still on, so it must not shorten the countdown.
    EXPECT_GE(result.storySeconds, 900) << text;
    EXPECT_LT(result.storySeconds, 960) << text;
    const std::size_t lost = text.find("LOGIC STORM lost at stage 35");
    ASSERT_NE(lost, std::string::npos) << text;
    EXPECT_GT(text.find("MSG VELKO <- VELKO: after"), lost) << "the story waited for the run";
    // The time is padded to nine columns: 900 and two decimals take six, which leaves the three
    // spaces.
    EXPECT_NE(text.find("[   900."), std::string::npos) << text;
}

// A jump inside a section, not right after a command, comes back past itself once.
TEST(StoryPlay, AJumpInsideASectionReturnsPastItself) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/jump-return";
    // A low cap, so that a jump that came back onto itself would end soon as a loop, with code 2,
    // and fail the expectation below.
    options.maxLines = 100;
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    EXPECT_EQ(result.exitCode, 0) << result.ending << "\n" << out.str();
    const std::string text = out.str();
    const std::size_t side = text.find("in the side file");
    ASSERT_NE(side, std::string::npos) << text;
    // Searching from one character behind the first hit finds a second one, if there is any.
    EXPECT_EQ(text.find("in the side file", side + 1), std::string::npos) << "once only";
    EXPECT_GT(text.find("after"), side) << text;
}

TEST(StoryPlay, ALoopingStoryIsStoppedWhereItGoesRound) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = std::string(KELVANE_TESTS_DIR) + "/story/fixtures/loops";
    std::ostringstream out;
    const story::PlayResult result = story::playStory(options, out);
    // No maxLines is set here, unlike in the cases above, so the run is stopped by the default
    // cap.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.ending.rfind("looping at INTRO/INTRO.cMsg:", 0), 0u) << result.ending;
    // The bound is 1001 and not 1000, which leaves room for one line read beyond the cap.
    EXPECT_LE(result.linesRead, 1001)
        << "the default cap: ten times the story's lines, at least 1000";
}

// A story's autosaves follow the game's rotation: twelve slots, each replaced in turn.
TEST(StoryPlay, AutosavesRotateThroughTwelveSlots) {
    testing_support::TempFolder folder;
    story::PlayOptions options = demo(folder);
    options.dataDir = folder / "story";
    // A minute between them, so each autosave's name (which holds the play time) differs.
    options.skip = false;
    std::string intro;
    // Fifteen autosaves are three more than there are slots, so the last three must replace the
    // first three.
    for (int i = 0; i < 15; ++i) {
        intro += "GAME:AUTOSAVE();\nGAME:SLEEP(61);\n";
    }
    folder.write("story/CommandScripts/INTRO/INTRO.cMsg", intro);
    folder.write("story/CommandScripts/MAIN/MainScript01.cMsg", "");
    std::ostringstream out;
    story::playStory(options, out);
    // The names differ, so a new autosave does not simply overwrite an old file. Without the
    // removal of the replaced ones, 15 files would be left instead of 12.
    EXPECT_EQ(engine::listFiles(options.userDir + "/Saves", "*.save").size(), 12u) << out.str();
}

}  // namespace

namespace {

// Logic Storm's runs are played through the game's rules: solved, every room is won and the
// story hears it; failed, each room is lost, its counter raised, and the story's failure
// branches run. The suspect named by "solve" is the first offered.
TEST(StoryPlay, LogicStormIsSolvedOrFailedThroughTheGamesRules) {
    // A way of playing and the lines it must leave in the transcript, both from the runs
    // themselves and from the story's reaction to them.
    struct Case {
        const char* play;
        std::vector<const char*> expected;
    };
    // When solving, the bar fills pick by pick: "C" opens a word of five as "C____", and "2"
    // completes "472". When failing, the refused "H" leaves 2 hearts, and a run is also lost by
    // its countdown. Both ways must still lead to the same ending.
    for (const Case& c : {Case{"solve",
                               {"LOGIC STORM pick \"C\": accepted, the bar shows \"C____\"",
                                "LOGIC STORM stage 23 won",
                                "LOGIC STORM pick \"2\": accepted, the bar shows \"472\"",
                                "Nobody gets more than the others", "Sivanne is here",
                                "LOGIC STORM pick \"Isobra\": accepted, the bar shows \"ISOBRA\"",
                                "Of course it's me"}},
                          Case{"fail",
                               {"LOGIC STORM pick \"H\": refused, 2 hearts left",
                                "LOGIC STORM lost at stage 21", "Then we guess the doses",
                                "The dial jammed", "LOGIC STORM countdown ran out: 1 heart left",
                                "LOGIC STORM lost at stage 35", "The phone has gone quiet"}}}) {
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        options.logicStorm = c.play;
        std::ostringstream out;
        const story::PlayResult result = story::playStory(options, out);
        EXPECT_EQ(result.ending, "RUN_POSTCREDITS DEMO_END") << out.str();
        for (const char* line : c.expected) {
            EXPECT_NE(out.str().find(line), std::string::npos) << c.play << ": " << line;
        }
    }
}

// The stage resumes a save as the game does: saves taken at frames drawn with a fixed seed,
// each resumed in a fresh run, end with every conversation and flag as the run never
// interrupted does.
TEST(StoryPlay, ASaveTakenAtAnyFrameResumesAsIfNeverLeft) {
    // A story and the number of saves to take from it; every save costs one more playthrough.
    struct Case {
        const char* name;
        std::string dataDir;
        int saves;
    };
    for (const Case& c :
         {Case{"repeats", std::string(KELVANE_TESTS_DIR) + "/fixtures/stories/repeats", 12},
          Case{"demo", std::string(KELVANE_SOURCE_DIR) + "/data", 12}}) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        story::PlayOptions options = demo(folder);
        options.dataDir = c.dataDir;
        // Without skip mode the waits last their frames, so the drawn frames can fall inside a
        // wait and not only between lines.
        options.skip = false;
        std::ostringstream straightOut;
        // The uninterrupted run is the reference for the ending, the flags and the conversations,
        // and its frame count sets the range the saves are drawn from.
        const story::PlayResult straight = story::playStory(options, straightOut);
        ASSERT_FALSE(straight.stuck) << straightOut.str();
        // Turns the saved list into a map, so two saves are compared by key and value and not by
        // the order of their entries. A save without flags counts as one with none.
        const auto flagsOf = [](const game::GameSave& s) {
            std::map<std::string, int> flags;
            for (const auto& f : s.flags.value_or(decltype(s.flags)::value_type{})) {
                flags[f.Key] = f.Value;
            }
            return flags;
        };
        // The same for the conversations, but the messages inside each stay a list, so their order
        // and their owners do count.
        const auto panelsOf = [](const game::GameSave& s) {
            std::map<std::string, std::vector<game::KeyValuePair<std::string, std::string>>> out;
            for (const auto& p : s.dialog.value_or(decltype(s.dialog)::value_type{})) {
                out[p.Key] = p.Value.ownerAndMessage.value_or(
                    std::vector<game::KeyValuePair<std::string, std::string>>{});
            }
            return out;
        };

        std::mt19937 seed(33);
        // The last frame is left out, so each save is taken while the story is still running. The
        // range needs a run of at least two frames.
        std::uniform_int_distribution<std::int64_t> draw(1, straight.frames - 1);
        story::PlayOptions saving = options;
        // A user folder of its own, so the saves listed below come from this run and not from the
        // reference run.
        saving.userDir = folder / "saver";
        for (int i = 0; i < c.saves; ++i) {
            saving.saveAtFrames.push_back(draw(seed));
        }
        // The frames are drawn in any order and handed over in ascending order.
        std::sort(saving.saveAtFrames.begin(), saving.saveAtFrames.end());
        std::ostringstream savingOut;
        ASSERT_FALSE(story::playStory(saving, savingOut).stuck) << savingOut.str();
        std::vector<std::string> files;
        for (const std::string& file : engine::listFiles(saving.userDir + "/Saves", "*.save")) {
            // The story's own autosaves stand beside them.
            const auto text = engine::readWholeFile(file);
            // A file that cannot be read is passed over here and then shows up as a wrong count
            // below.
            if (text && text->find("<autosave>false</autosave>") != std::string::npos) {
                files.push_back(file);
            }
        }
        // Every requested frame must have left its own file. Otherwise the loop below would check
        // fewer saves than intended and could pass without checking any.
        ASSERT_EQ(files.size(), saving.saveAtFrames.size());
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            story::PlayOptions resuming = options;
            // The resumed runs write to a third folder, so the saver's files stay as they are
            // while the loop goes through them.
            resuming.userDir = folder / "resumer";
            resuming.resumeFrom = file;
            std::ostringstream out;
            const story::PlayResult resumed = story::playStory(resuming, out);
            ASSERT_FALSE(resumed.stuck) << out.str();
            // A resumed run reads only what is left of the story, so its count must be below that
            // of the full run. A new game would match the ending and the final state just as well,
            // and only this count would tell it apart.
            EXPECT_LT(resumed.linesRead, straight.linesRead)
                << "the save was taken, not a new game begun";
            EXPECT_EQ(resumed.ending, straight.ending);
            EXPECT_EQ(flagsOf(resumed.finalState), flagsOf(straight.finalState)) << out.str();
            EXPECT_EQ(panelsOf(resumed.finalState), panelsOf(straight.finalState)) << out.str();
        }
    }
}

}  // namespace
