// Characters, the player and group chats on a running director: every command form, the
// typing and reading delays, skip mode, automatic messages, choices, points and pictures.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "game/ChatActors.h"
#include "game/DirectorHarness.h"
#include "host/sdl/SdlPictureDecoder.h"
#include "script/Utf8.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "support/TestPictures.h"

namespace {

using testing_support::DirectorHarness;

// Runs short command scripts on a booted director and checks the calls its screens receive, the
// flags it holds and the clock time that passes. Tests hand their lines to play, which boots the
// harness, waits for the loading screen to close and hides the main menu. They then set up the
// screen doubles or skip mode and step frames until an awaited call has been recorded. Many
// scripts end in a VELKO message whose text is "next": seeing it proves that the line before it
// released the story.
constexpr const char* intro = "INTRO/INTRO.cMsg";
// The recorded form is chat owner, message owner, text. A character who speaks in the own chat is
// both owners, hence VELKO twice.
const char* const nextCall = "ChatApp.addChatMessage(VELKO,VELKO,next)";

// With storyActors set, the harness builds real actors in place of ActorDouble: PLAYER becomes a
// game::Player, the two GROUPCHAT names become game::GroupChat and the other three game::NPC.
DirectorHarness::Options storyOptions() {
    DirectorHarness::Options o;
    o.storyActors = true;
    o.actors = {"PLAYER", "VELKO", "MIRRA", "TAVIK", "GROUPCHAT01", "GROUPCHAT"};
    return o;
}

// The picture is one pixel wide and high, so a decoded one ends its recorded call in "1x1".
const std::string& redPixelPng = testing_support::redPixelPng();

// Returns void because ASSERT_TRUE needs it. A failed wait leaves this helper alone, and the
// calling test carries on. The picture and the script are written before boot, so they are in
// place when the director looks for them.
void play(DirectorHarness& h, const std::vector<std::string>& lines) {
    host::installPictureDecoder();
    h.folder.write("data/CommandScriptsImages/red.png", redPixelPng);
    h.writeScript(intro, lines);
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    h.hideMainMenu();
}

// The count rises for a line the interpreter accepts and stays put for a refused one, which lets a
// test tell the two apart even when the story goes on in both cases.
int accepted(DirectorHarness& h) {
    return h.game().scriptController()->reader().interpreter().state().counter_InterpretedCommands;
}

TEST(ChatDelays, TypingAndReadingTimes) {
    DirectorHarness h(storyOptions());
    play(h, {});
    game::Game& g = h.game();
    const std::string forty(40, 'x');
    struct Case {
        float speed;
        std::string text;
        float typing, reading;
    };
    // Doubling the speed halves the reading time of the forty characters, 4 s to 2 s, but takes a
    // quarter off the typing time, 4 s to 3 s. The last text is as short as "hi" for the player
    // though it is six bytes long, so both give 0.6 s and 1 s.
    for (const Case& c :
         {Case{1, forty, 4.0f, 4.0f}, Case{1, "hi", 0.6f, 1.0f}, Case{2, forty, 3.0f, 2.0f},
          Case{1, "\xF0\x9F\x98\x80\xC3\xA9", 0.6f, 1.0f}}) {
        g.settings()->readTimeSpeed.store(c.speed);
        EXPECT_FLOAT_EQ(g.avgTypeTimeCalculator(c.text), c.typing) << c.text << " at " << c.speed;
        EXPECT_FLOAT_EQ(g.avgReadTimeCalculator(c.text), c.reading) << c.text << " at " << c.speed;
    }
    // Length is counted in UTF-16 units, not bytes: the four-byte sequence gives two units and the
    // two-byte one gives one, 3 in total.
    EXPECT_EQ(script::utf16Length("\xF0\x9F\x98\x80\xC3\xA9"), 3u)
        << "a surrogate pair and one unit";
}

struct ActorCase {
    const char* line;
    // Whether the interpreter counts the line as a command.
    bool accepted;
    // Whether the "next" line is reached with nobody acting as the player. A refused line still
    // goes on, while an accepted one that awaits the player does not.
    bool goesOn;
    // The exact call a screen must have recorded. A row that leaves it out checks acceptance and
    // release alone.
    const char* call = "";
};

// Shown as its line where a case fails, not as its bytes.
void PrintTo(const ActorCase& c, std::ostream* out) {
    *out << c.line;
}

class ActorCommandCases : public ::testing::TestWithParam<ActorCase> {};

// Puts the line under test between two plain messages: the first shows that the script runs, the
// second whether the line let go of it.
TEST_P(ActorCommandCases, AcceptReleaseAndEffect) {
    const ActorCase& c = GetParam();
    testing_support::LogCapture log;
    DirectorHarness h(storyOptions());
    play(h, {R"(VELKO:SAYS("start");)", c.line, R"(VELKO:SAYS("next");)"});
    // The result is not asserted, because rows with goesOn false are meant to use up the 1500
    // frames.
    h.runUntil([&] { return h.called(nextCall); }, 1500);
    EXPECT_EQ(h.called(nextCall), c.goesOn) << c.line;
    EXPECT_EQ(accepted(h) - 1 - (h.called(nextCall) ? 1 : 0), c.accepted ? 1 : 0) << c.line;
    if (*c.call != '\0') {
        EXPECT_TRUE(h.called(c.call)) << c.line << " should call " << c.call;
    }
}

// No row sets actAsPlayer, so the doubles leave awaits unanswered: that is why AWAIT_TYPECOMMAND,
// AWAIT_SENDCOMMAND, a full CHOICE and a character's AUTO_SAYS without times are accepted yet do
// not go on. A picture that is missing, or a path that leads to a script, is still accepted and
// must not hold the story up. CaseNamedBy takes the test names from the line field.
INSTANTIATE_TEST_SUITE_P(
    AllForms, ActorCommandCases,
    ::testing::Values(
        ActorCase{"MIRRA:TYPING(2);", true, true, "ChatApp.showIsTypingAMessage(MIRRA,MIRRA)"},
        ActorCase{R"(MIRRA:TYPING("GROUPCHAT01", 1.5);)", true, true,
                  "ChatApp.showIsTypingAMessage(GROUPCHAT01,MIRRA)"},
        ActorCase{R"(MIRRA:TYPING("x");)", false, true},
        ActorCase{R"(MIRRA:TYPING("GROUPCHAT01", "x");)", false, true},
        ActorCase{R"(MIRRA:TYPING("NOBODY", 2);)", false, true},
        ActorCase{R"(MIRRA:SAYS("Hi");)", true, true, "ChatApp.addChatMessage(MIRRA,MIRRA,Hi)"},
        ActorCase{R"(MIRRA:SAYS("Hi", 1);)", true, true},
        ActorCase{R"(MIRRA:SAYS("GROUPCHAT01", "Hi");)", true, true,
                  "ChatApp.addChatMessage(GROUPCHAT01,MIRRA,Hi)"},
        ActorCase{R"(MIRRA:SAYS("GROUPCHAT01", "Hi", 0.5);)", true, true},
        ActorCase{"MIRRA:SAYS();", false, true}, ActorCase{"MIRRA:SAYS(1);", false, true},
        ActorCase{R"(MIRRA:AUTO_SAYS("Hi", 1, 0);)", true, true,
                  "ChatApp.addChatMessage(MIRRA,MIRRA,Hi)"},
        ActorCase{R"(MIRRA:AUTO_SAYS("Hi");)", true, false,
                  "ChatApp.triggerPanelOpenAwaitUIReaction(MIRRA)"},
        ActorCase{R"(MIRRA:AUTO_SAYS("GROUPCHAT01", "Hi", 0);)", true, true},
        ActorCase{R"(MIRRA:AUTO_SAYS("Hi", "x");)", false, true},
        ActorCase{R"(MIRRA:IMAGE("pic", "red.png");)", true, true,
                  "ChatApp.addChatPicture(MIRRA,MIRRA,red.png,1x1)"},
        ActorCase{R"(MIRRA:IMAGE("pic", "missing.png");)", true, true},
        ActorCase{R"(MIRRA:IMAGE("GROUPCHAT01", "pic", "../INTRO/INTRO.cMsg");)", true, true},
        ActorCase{R"(MIRRA:IMAGE("pic");)", false, true},
        ActorCase{"MIRRA:SET_AP(50);", true, true, "ChatApp.setNPCAPCurrentValue(MIRRA,50)"},
        ActorCase{R"(MIRRA:ADD_AP("5");)", false, true},
        ActorCase{"MIRRA:SET_HEARTRATE(80);", true, true, "ChatApp.setNPCHeartRate(MIRRA,80)"},
        ActorCase{"MIRRA:SET_HEARTRATE(80.5);", false, true},
        ActorCase{"MIRRA:CHOICE();", false, true},
        ActorCase{R"(PLAYER:TYPING("MIRRA", "hello");)", true, true,
                  "ChatApp.playerTypingAMessage(MIRRA,hello)"},
        ActorCase{R"(PLAYER:SAYS("MIRRA", "yo");)", true, true,
                  "ChatApp.addChatMessage(MIRRA,PLAYER,yo)"},
        ActorCase{R"(PLAYER:SAYS("yo");)", false, true},
        ActorCase{R"(PLAYER:SAYS("NOBODY", "yo");)", false, true},
        ActorCase{R"(PLAYER:IMAGE("MIRRA", "pic", "red.png");)", true, true,
                  "ChatApp.addChatPicture(MIRRA,PLAYER,red.png,1x1)"},
        ActorCase{R"(PLAYER:AWAIT_TYPECOMMAND("MIRRA");)", true, false,
                  "ChatApp.triggerTypeAwaitUIReaction(MIRRA)"},
        ActorCase{R"(PLAYER:AWAIT_SENDCOMMAND("MIRRA");)", true, false,
                  "ChatApp.triggerSendAwaitUIReaction(MIRRA)"},
        ActorCase{R"(PLAYER:CHOICE("MIRRA", "Yes");)", false, true},
        ActorCase{R"(PLAYER:CHOICE("MIRRA", "Yes", 1);)", false, true},
        ActorCase{R"(PLAYER:CHOICE("MIRRA", "Yes", "No");)", true, false,
                  "ChatApp.playerTypingChoice(MIRRA,Yes,No)"},
        ActorCase{"PLAYER:CHOICE_IGNORERESULT();", true, true},
        ActorCase{"PLAYER:IGNORE_CHOICETYPEAWAIT(1, \"x\");", false, true},
        ActorCase{"PLAYER:SET_AP(-5);", true, true},
        ActorCase{"PLAYER:SET_AP(12);", true, true, "MainMenu.setAPCurrentValue(12)"},
        ActorCase{R"(GROUPCHAT:SAYS("x");)", false, true},
        ActorCase{R"(GROUPCHAT_ROOM1:SAYS("x");)", false, true}),
    testing_support::CaseNamedBy<&ActorCase::line>());

// A group chat takes messages as the target of another actor's command, but not as the speaker.
// The refusal has to leave a warning and still release the script, or "next" would not come.
TEST(Actors, GroupChatsRefuseCommandsWithANotice) {
    // Declared before the harness, so it is in place while the director boots and is destroyed
    // after it.
    testing_support::LogCapture log;
    DirectorHarness h(storyOptions());
    play(h, {R"(GROUPCHAT:SAYS("x");)", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    EXPECT_TRUE(log.contains(
        engine::LogKind::Warning,
        "NOTICE: GROUPCHAT is receving script commands even though it is of type GroupChat"));
}

// TAVIK starts at 35. Adding 80 gives 115, kept to 100, and hasLeft becomes 1. Taking 200 away
// gives -100, kept to 0, and hasLeft goes back to 0.
TEST(Actors, PointsClampAndLeave) {
    DirectorHarness h(storyOptions());
    play(h, {"TAVIK:ADD_AP(80);", R"(VELKO:SAYS("mid");)", "TAVIK:SUB_AP(200);",
             "PLAYER:SET_AP(-5);", R"(VELKO:SAYS("next");)"});
    // The flags are read as soon as "mid" shows, before SUB_AP on the following line changes them
    // again.
    ASSERT_TRUE(h.runUntil([&] { return h.called("ChatApp.addChatMessage(VELKO,VELKO,mid)"); }));
    EXPECT_EQ(h.game().getFlag("APPoints_TAVIK"), 100);
    EXPECT_EQ(h.game().getFlag("hasLeft_TAVIK"), 1);
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    EXPECT_EQ(h.game().getFlag("APPoints_TAVIK"), 0);
    EXPECT_EQ(h.game().getFlag("hasLeft_TAVIK"), 0);
    // A character set to a negative value ends at 0, but for the player the command has no effect,
    // so no flag appears.
    EXPECT_FALSE(h.game().getFlag("APPoints_PLAYER").has_value()) << "negative points are ignored";
    EXPECT_EQ(h.game().getFlag("HeartRate_MIRRA"), 60) << "characters start at 60 beats";
}

// Stats are saved as bytes: what a command sets is kept to 0..255, so it comes back from a
// save as it was, and no sum overflows.
TEST(Actors, StatsStayWhatASaveKeeps) {
    testing_support::LogCapture log;
    DirectorHarness h(storyOptions());
    // The two extreme values test the arithmetic: 35 + 2147483647 does not fit a 32-bit int, and
    // subtracting -2147483648 means adding 2147483648, which does not fit one either. TAVIK must
    // end at 255 and not wrap round.
    play(h, {"MIRRA:SET_AP(-5);", "TAVIK:ADD_AP(2147483647);", "TAVIK:SUB_AP(-2147483648);",
             "MIRRA:SET_HEARTRATE(300);", "VELKO:SET_AP(1000);", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    // Stored in a byte, -5 would turn into 256 - 5 = 251.
    EXPECT_EQ(h.game().getFlag("APPoints_MIRRA"), 0) << "not 251";
    EXPECT_EQ(h.game().getFlag("APPoints_TAVIK"), 255);
    EXPECT_EQ(h.game().getFlag("HeartRate_MIRRA"), 255);
    EXPECT_EQ(h.game().getFlag("APPoints_VELKO"), 255);
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "MIRRA:SET_AP: -5 is outside 0 to 255"));
}

// Measures the clock from the frame that shows "start" to the frame that shows "next". The seconds
// are the typing slices plus 1 s of reading plus the delay in the script: 0.75 + 1 + 1 = 2.75 for
// the first case and 0.75 + 1 + 0.5 = 2.25 for the last.
TEST(Actors, AutomaticMessagesWaitTheirTimes) {
    struct Case {
        const char* line;
        double seconds;  // from the line before to the line after
    };
    // "Hi" at read speed 1.25: typing 0.6 s, which sleeps three 250-ms slices, and reading
    // 1 s; the runner adds a frame or two per command.
    for (const Case& c : {Case{R"(MIRRA:AUTO_SAYS("Hi", 1, 0);)", 0.75 + 2.0},
                          Case{R"(MIRRA:AUTO_SAYS("GROUPCHAT01", "Hi", 0);)", 0.75 + 1.0},
                          Case{R"(MIRRA:AUTO_SAYS("GROUPCHAT01", "Hi", 0.5);)", 0.75 + 1.5}}) {
        DirectorHarness h(storyOptions());
        play(h, {R"(VELKO:SAYS("start");)", c.line, R"(VELKO:SAYS("next");)"});
        h.part("ChatApp").actAsPlayer = true;
        // Negative means not seen yet, so the time is taken once, in the first frame that has the
        // call.
        double start = -1;
        ASSERT_TRUE(h.runUntil([&] {
            if (start < 0 && h.called("ChatApp.addChatMessage(VELKO,VELKO,start)")) {
                start = h.now();
            }
            return h.called(nextCall);
        })) << c.line;
        // The 0.03 allows for the runner's own frames. The 2.75 s case passes from 2.74 to 2.82 s,
        // too narrow to hide a typing slice more or less.
        EXPECT_NEAR(h.now() - start, c.seconds + 0.03, 0.04) << c.line;
    }
}

// Here the double plays the player: asked to await the panel, it opens the chat and releases the
// await. In the table above the same line stands still, since nobody answers.
TEST(Actors, CharacterAutoSaysAwaitsItsPanelUntilThePlayerOpensIt) {
    DirectorHarness h(storyOptions());
    play(h, {R"(MIRRA:AUTO_SAYS("Hi");)", R"(VELKO:SAYS("next");)"});
    h.part("ChatApp").actAsPlayer = true;
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    EXPECT_TRUE(h.called("ChatApp.showChatPanel(MIRRA)"));
}

// Checks the order of the calls, not just their presence: type await, back button off, typing,
// send await, message, back button on.
TEST(Actors, PlayerAutoSaysWaitsForTapTypeAndSend) {
    DirectorHarness h(storyOptions());
    play(h, {R"(PLAYER:AUTO_SAYS("MIRRA", "on my way");)", R"(VELKO:SAYS("next");)"});
    h.part("ChatApp").actAsPlayer = true;
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    std::vector<std::string> order;
    for (const std::string& call : h.calls()) {
        // Points and heart rates set on the screen also carry the tag MIRRA, so they are left out
        // of the order. The back button calls carry no tag and are matched by name.
        const bool restore = call.find("setNPC") != std::string::npos;
        if (!restore &&
            (call.find("MIRRA") != std::string::npos || call.find("GoBack") != std::string::npos)) {
            order.push_back(call);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ChatApp.triggerTypeAwaitUIReaction(MIRRA)",
                                               "ChatApp.setGoBackBtnInteractable(false)",
                                               "ChatApp.playerTypingAMessage(MIRRA,on my way)",
                                               "ChatApp.triggerSendAwaitUIReaction(MIRRA)",
                                               "ChatApp.addChatMessage(MIRRA,PLAYER,on my way)",
                                               "ChatApp.setGoBackBtnInteractable(true)"}));
}

// A test that holds uses up the choice. With 1 picked, the block for 0 is passed over, the first
// block for 1 runs and the second one for 1 does not.
TEST(Actors, OnlyTheFirstMatchingChoiceTestHolds) {
    DirectorHarness h(storyOptions());
    play(h,
         {R"(PLAYER:CHOICE("MIRRA", "Stay", "Run");)", "PLAYER:CHOICE_IFRESULT(0){",
          R"(VELKO:SAYS("zero");)", "}", "PLAYER:CHOICE_IFRESULT(1){", R"(VELKO:SAYS("one");)", "}",
          "PLAYER:CHOICE_IFRESULT(1){", R"(VELKO:SAYS("again");)", "}", R"(VELKO:SAYS("next");)"});
    testing_support::ScreenDouble& chat = h.part("ChatApp");
    chat.actAsPlayer = true;
    // Set before the frames run, because the double reports its choice within the
    // playerTypingChoice call itself.
    chat.choiceToPick = 1;
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }));
    EXPECT_TRUE(h.called("ChatApp.addChatMessage(VELKO,VELKO,one)"));
    EXPECT_FALSE(h.called("ChatApp.addChatMessage(VELKO,VELKO,zero)"));
    EXPECT_FALSE(h.called("ChatApp.addChatMessage(VELKO,VELKO,again)"));
    EXPECT_TRUE(h.consoleHas("1 == 1"));
}

// Nobody acts as the player here, so without skip mode AWAIT_SENDCOMMAND would hold the script for
// good. Reaching "next" shows that the await was passed over, and the missing trigger call shows
// that the screen was not even asked.
TEST(Actors, SkipModeRunsTheChatAsFastAsItCan) {
    DirectorHarness h(storyOptions());
    play(h, {R"(VELKO:SAYS("start");)", "MIRRA:TYPING(2);", R"(PLAYER:AWAIT_SENDCOMMAND("MIRRA");)",
             R"(MIRRA:SAYS("Hi", 3);)", R"(VELKO:SAYS("next");)"});
    h.game().settings()->isSkipping.store(true);
    double start = -1;
    ASSERT_TRUE(h.runUntil([&] {
        if (start < 0 && h.called("ChatApp.addChatMessage(VELKO,VELKO,start)")) {
            start = h.now();
        }
        return h.called(nextCall);
    }));
    EXPECT_LT(h.now() - start, 0.3) << "sleeps last 30 ms and awaits do not wait";
    EXPECT_FALSE(h.called("ChatApp.showIsTypingAMessage(MIRRA,MIRRA)"));
    EXPECT_FALSE(h.called("ChatApp.triggerSendAwaitUIReaction(MIRRA)"));
    EXPECT_TRUE(h.called("ChatApp.showChatPanel(MIRRA)")) << "the panel follows the message";
}

// Covers an await that is already pending when skipping starts, unlike the test above, where
// skipping is on from the first line.
TEST(Actors, PressingSkipWhileASendAwaitPendsLetsTheStoryGoOn) {
    DirectorHarness h(storyOptions());
    play(h, {R"(PLAYER:AWAIT_SENDCOMMAND("MIRRA");)", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return h.called("ChatApp.triggerSendAwaitUIReaction(MIRRA)"); }));
    // Sixty frames without "next" prove that the await really holds before skip is pressed.
    h.frames(60);
    EXPECT_FALSE(h.called(nextCall));
    h.game().settings()->isSkipping.store(true);
    // The flag by itself is no release: this call makes the screen resume its await. The limit of
    // 10 frames then checks that the story moves on promptly.
    h.game().firstSkipAction_unlockSpecificAwaits();
    ASSERT_TRUE(h.runUntil([&] { return h.called(nextCall); }, 10));
    EXPECT_TRUE(h.called("ChatApp.resumeSendAwaitUIReaction(false)"));
}

// The save and the path that names it have to be in place before play, since the director loads
// during boot. What the save lacks falls back to starting values: 35 points for MIRRA and a heart
// rate of 55 for the player.
TEST(Actors, CharactersTakeTheirPointsBackFromASave) {
    DirectorHarness h(storyOptions());
    game::GameSave save;
    save.flags = {{{"APPoints_TAVIK", 77}, {"HeartRate_TAVIK", 90}, {"APPoints_PLAYER", 20}}};
    save.currentResultPlayerChoice = 2;
    h.shelf.saves["/s/x.save"] = save;
    h.preferences.setString("latestSavePath", "/s/x.save");
    play(h, {});
    EXPECT_TRUE(h.called("ChatApp.setNPCAPCurrentValue(TAVIK,77)"));
    EXPECT_TRUE(h.called("ChatApp.setNPCHeartRate(TAVIK,90)"));
    EXPECT_TRUE(h.called("ChatApp.setNPCAPCurrentValue(MIRRA,35)"))
        << "a character without flags starts at 35";
    EXPECT_TRUE(h.called("MainMenu.setAPCurrentValue(20)"));
    EXPECT_TRUE(h.called("MainMenu.setHeartRate(55)"))
        << "the player without a saved heart rate has 55";
    // Writing into a fresh save shows that the director took over the loaded choice result, 2, and
    // passes it on.
    game::GameSave again;
    h.game().updateSaveFile(again);
    EXPECT_EQ(again.currentResultPlayerChoice, 2);
}

// A character without points (below 0) keeps none through a save: no points flag, so it
// comes back without points, not as one with 255 who has left.
TEST(Actors, ACharacterWithoutPointsKeepsNoneThroughASave) {
    DirectorHarness::Options options = storyOptions();
    // The harness gives an actor with this tag -1 points and no conversation.
    options.actors.push_back("RULE_BOT");
    game::GameSave saved;
    {
        // The block destroys the first harness before the second one is made, because the platform
        // and the running director are reached through static members of game::Game. The save is
        // declared outside and outlives it.
        DirectorHarness h(options);
        play(h, {});
        EXPECT_FALSE(h.game().getFlag("APPoints_RULE_BOT").has_value());
        EXPECT_EQ(h.game().getFlag("hasLeft_RULE_BOT"), 0);
        h.game().updateSaveFile(saved);
    }
    DirectorHarness h(options);
    h.shelf.saves["/s/x.save"] = saved;
    h.preferences.setString("latestSavePath", "/s/x.save");
    play(h, {});
    EXPECT_FALSE(h.game().getFlag("APPoints_RULE_BOT").has_value());
    EXPECT_EQ(h.game().getFlag("hasLeft_RULE_BOT"), 0) << "has not left";
    // The value is still the character's own -1 after loading; read back from a byte it would have
    // been 255.
    EXPECT_TRUE(h.called("ChatApp.setNPCAPCurrentValue(RULE_BOT,-1)"));
}

}  // namespace
