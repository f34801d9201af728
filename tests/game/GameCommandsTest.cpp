// The GAME commands: what each accepts and refuses, whether the story goes on after it,
// what it asks of the screens, and the timing of sleeps and the autosave.
#include <gtest/gtest.h>

#include <ostream>

#include "game/DirectorHarness.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"

namespace {

using testing_support::DirectorHarness;
using testing_support::LogCapture;

// Runs short scripts through a booted director and judges GAME commands by their results: messages
// said, screen calls recorded, flags, saves and time passed. The tests hand their lines to play,
// which stores them as the intro script, boots the harness and waits until the story is open. A
// closing message "next" usually marks that the runner got past the command, so saidNext serves
// both as the condition to wait for and as the result to check. One table covers acceptance and
// release, and the tests after it cover what a single row cannot show, such as holds, timing and
// stored state.
constexpr const char* intro = "INTRO/INTRO.cMsg";

// Boots a director on the lines and opens the story (the main menu hidden).
void play(DirectorHarness& h, const std::vector<std::string>& lines) {
    h.writeScript(intro, lines);
    h.boot();
    // A failed ASSERT leaves only play, not the test that called it, so the caller's own checks
    // still run and may fail as well.
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    h.hideMainMenu();
}

// Looks for a message that is exactly "next", so scripts must not use that text for anything but
// their last line.
bool saidNext(const DirectorHarness& h) {
    const auto said = h.said();
    return std::find(said.begin(), said.end(), "next") != said.end();
}

// Rows are filled by position, so the order of the fields matters. A row without a fourth value
// keeps the empty call, and the test then checks no screen call for it.
struct CommandCase {
    const char* line;
    bool accepted;
    bool goesOn;            // the line after it runs
    const char* call = "";  // a screen call it makes, if any
};

// Shown as its line where a case fails, not as its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.line;
}

class GameCommandCases : public ::testing::TestWithParam<CommandCase> {};

// Places the command between two messages and works out from the command counter whether it was
// accepted. Each row boots its own harness, so no flag or panel state passes from one row to
// another.
TEST_P(GameCommandCases, AcceptReleaseAndEffect) {
    const CommandCase& c = GetParam();
    LogCapture log;
    DirectorHarness h;
    // The target of the JUMPTO_SCRIPT_FILE rows holds only a comment, so the jump brings in no
    // command that would upset the count below.
    h.writeScript("SUB/next.cMsg", {"// jumped here"});
    play(h, {R"(VELKO:SAYS("start");)", std::string("GAME:") + c.line, R"(VELKO:SAYS("next");)"});
    // The result is not checked here because rows with goesOn false are meant to reach the limit.
    // The next line compares the outcome with the row.
    h.runUntil([&] { return saidNext(h); }, 1500);
    EXPECT_EQ(saidNext(h), c.goesOn) << c.line;
    // The counter takes in the "start" message and, if it ran, the "next" message, so both are
    // subtracted. An accepted command that goes on gives 3 - 1 - 1 = 1, one that holds the runner
    // gives 2 - 1 - 0 = 1, and a refused one gives 2 - 1 - 1 = 0.
    const int accepted =
        h.game().scriptController()->reader().interpreter().state().counter_InterpretedCommands -
        1 - (saidNext(h) ? 1 : 0);
    EXPECT_EQ(accepted, c.accepted ? 1 : 0) << c.line;
    if (*c.call != '\0') {
        EXPECT_TRUE(h.called(c.call)) << c.line << " should call " << c.call;
    }
}

// Every refused row still expects the next line to run: a bad command must not stop the story. An
// unknown name is treated differently by command: SET_ONLINE refuses "NOBODY", while KILL,
// CLEAR_CHATPANEL and CHANGECHATPANEL accept it. A panel await for "NOBODY" must go on, whereas
// the one for "TAVIK" holds. GLITCH passes on ten times its strength, so 1.5 becomes 15, up to the
// limit of 1000.
INSTANTIATE_TEST_SUITE_P(
    AllCommands, GameCommandCases,
    ::testing::Values(
        CommandCase{R"(FLAG_SETVALUE("f", 1);)", true, true},
        CommandCase{R"(FLAG_SETVALUE("f");)", false, true},
        CommandCase{R"(FLAG_SETVALUE("f", 1.5);)", false, true},
        // A conditional sent with ";" is accepted but clears no flag: only "{" suits it.
        // A test sent with ";" would hold the runner for ever: it is refused.
        CommandCase{R"(FLAG_IFVALUE("f", 1);)", false, true},
        CommandCase{R"(FLAG_IFNOTVALUE(1, 1);)", false, true},
        CommandCase{"NEWCHAPTER(2);", true, true}, CommandCase{R"(NEWCHAPTER("2");)", false, true},
        CommandCase{R"(SET_ONLINE("VELKO");)", true, true, "ChatApp.setOnline(VELKO)"},
        CommandCase{R"(SET_ONLINE("ALL");)", true, true, "ChatApp.setOnline(GROUPCHAT01)"},
        CommandCase{R"(SET_ONLINE("NOBODY");)", false, true},
        CommandCase{R"(SET_OFFLINE("TAVIK");)", true, true, "ChatApp.setOffline(TAVIK)"},
        CommandCase{"AUTOSAVE();", true, true, "LoadAndSaveMenu.Autosave()"},
        CommandCase{"AUTOSAVE(1);", false, true}, CommandCase{"SLEEP(0.5);", true, true},
        CommandCase{R"(SLEEP("soon");)", true, true}, CommandCase{"SLEEP();", false, true},
        CommandCase{R"(JUMPTO_SCRIPT_FILE("SUB/next.cMsg");)", true, true},
        CommandCase{R"(JUMPTO_SCRIPT_FILE("../INTRO/INTRO.cMsg");)", false, true},
        CommandCase{R"(JUMPTO_SCRIPT_FILE("/etc/hostname");)", false, true},
        CommandCase{"INSTALL_NPCOMPLETE_MINIGAME();", true, true,
                    "MiniGame4.setIsWaitingToLaunchMiniGame(true)"},
        CommandCase{"AWAIT_BACKTOMAINMENUCLICK();", true, false,
                    "ChatApp.triggerBackToMainMenuAwaitUIReaction()"},
        // With no run going there is no end to wait for: the story goes on at once.
        CommandCase{"AWAIT_END_OF_LOGIC_STORM();", true, true},
        CommandCase{R"(AWAIT_SPECIFIC_PANEL_OPEN("TAVIK");)", true, false,
                    "ChatApp.triggerPanelOpenAwaitUIReaction(TAVIK)"},
        CommandCase{R"(AWAIT_SPECIFIC_PANEL_OPEN("NOBODY");)", true, true},
        CommandCase{"RUN_LOGIC_STORM(3);", true, true, "LogicStorm.loadAndRun(3)"},
        CommandCase{"RUN_LOGIC_STORM(1.5);", false, true},
        CommandCase{"FADE_TO_BLACK(3);", true, true, "MainScreenFX.fadeToBlack(3)"},
        CommandCase{R"(FADE_TO_BLACK(3, "2021-02-13 08:00");)", true, true,
                    "MainScreenFX.fadeToBlack(3,2021-02-12 09:03,2021-02-13 08:00)"},
        CommandCase{R"(FADE_TO_BLACK(3, "13/02/2021 08:00");)", false, true},
        CommandCase{"FADE_TO_BLACK(3, 4, 5);", true, true, "MainScreenFX.fadeToBlack(3)"},
        CommandCase{R"(FADE_TO_BLACK("3");)", false, true},
        CommandCase{"FADE_TO_BLACK_GLITCH(2);", true, true,
                    "MainScreenFX.fadeToBlackWithGlitch(2)"},
        CommandCase{"GLITCH(1.5);", true, true, "MainScreenFX.playShortCurruptedVramGlitch(30,15)"},
        // A huge strength is kept to what a glitch plays, not overflowed.
        CommandCase{"GLITCH(99999999);", true, true,
                    "MainScreenFX.playShortCurruptedVramGlitch(30,1000)"},
        CommandCase{R"(CLEAR_CHATPANEL("ALL");)", true, true, "ChatApp.clearAllPanels()"},
        CommandCase{R"(CLEAR_CHATPANEL("TAVIK");)", true, true, "ChatApp.clearPanel(TAVIK)"},
        CommandCase{R"(CLEAR_CHATPANEL("NOBODY");)", true, true},
        CommandCase{R"(JUMP_CMDLINE("5");)", false, true},
        CommandCase{"CREDITS(1);", true, false, "CreditsPanel.creditsScript_MAIN()"},
        CommandCase{"CREDITS();", false, true},
        CommandCase{"TURNOFFLIGHTS();", true, true, "MainScreenFX.turnOffTheLights()"},
        CommandCase{R"(TURNOFFLIGHTS(1, "any");)", true, true},
        CommandCase{"TURNONLIGHTS();", true, true, "MainScreenFX.turnOnTheLights()"},
        CommandCase{R"(KILL("TAVIK");)", true, true, "PlayerDeathEffects.playerDeath(TAVIK)"},
        CommandCase{R"(KILL("NOBODY");)", true, true},
        CommandCase{R"(RESURRECT("TAVIK");)", true, true,
                    "PlayerDeathEffects.resurrectPlayer(TAVIK)"},
        CommandCase{"GAMEOVER();", true, false, "MainScreenFX.playGameOver(<none>)"},
        CommandCase{R"(GAMEOVER("The End");)", true, false, "MainScreenFX.playGameOver(The End)"},
        CommandCase{"GAMEOVER(1);", false, true},
        CommandCase{"OPEN_RIGHTCHATBAR();", true, true, "ChatApp.openRightBar()"},
        CommandCase{"CLOSE_RIGHTCHATBAR();", true, true, "ChatApp.closeRightBar()"},
        CommandCase{"OPEN_RIGHTCHATBAR(1);", false, true},
        CommandCase{R"(CHANGECHATPANEL("TAVIK");)", true, true, "ChatApp.showChatPanel(TAVIK)"},
        CommandCase{R"(CHANGECHATPANEL("NOBODY");)", true, true},
        CommandCase{R"(SET_CURRENTTIME("2099-12-31 23:59");)", true, true,
                    "MainMenu.setTimeOnFakeClock(2099-12-31 23:59)"},
        CommandCase{R"(SET_CURRENTTIME("2099-12-31");)", false, true},
        CommandCase{R"(SET_CURRENTTIME("2021-02-30 10:00");)", false, true},
        CommandCase{"FORCESHUTDOWN();", true, false, "ChatApp.displayFakeErroMsg(true)"},
        CommandCase{R"(SEPARATOR_NEWMSG("TAVIK");)", true, true,
                    "ChatApp.addChatNewMsgSeparator(TAVIK)"},
        CommandCase{R"(SEPARATOR_OLDMSG("TAVIK");)", true, true,
                    "ChatApp.addChatLoadOldMsgSeparator(TAVIK)"},
        CommandCase{R"(SEPARATOR_NEWMSG("NOBODY");)", true, true},
        CommandCase{R"(RUN_POSTCREDITS("MELTDOWN");)", true, false, "PostCredits.run(MELTDOWN)"},
        CommandCase{"ENDOFSCRIPT();", true, false}, CommandCase{"NOT_A_COMMAND();", false, true}),
    testing_support::CaseNamedBy<&CommandCase::line>());

TEST(GameCommands, FlagValuesAreTakenModulo256) {
    DirectorHarness h;
    play(h, {R"(GAME:FLAG_SETVALUE("x", 300);)", R"(GAME:FLAG_SETVALUE("y", -1);)",
             R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }));
    // 300 - 256 = 44.
    EXPECT_EQ(h.game().getFlag("x"), 44);
    // -1 + 256 = 255, so a negative value is wrapped and not refused.
    EXPECT_EQ(h.game().getFlag("y"), 255);
}

TEST(GameCommands, AnAbsentFlagIsNotZero) {
    DirectorHarness h;
    // Three separate blocks, each saying its own text, so the list of messages shows which
    // conditions held.
    const std::vector<std::string> checks{
        R"(GAME:FLAG_IFVALUE("f", 0){)",    R"(VELKO:SAYS("is 0");)",   "}",
        R"(GAME:FLAG_IFNOTVALUE("f", 0){)", R"(VELKO:SAYS("not 0");)",  "}",
        R"(GAME:FLAG_IFVALUE("f", 256){)",  R"(VELKO:SAYS("is 256");)", "}"};
    std::vector<std::string> script = checks;
    // The same checks run once before this line, with the flag absent, and once after it, with the
    // flag at 0.
    script.push_back(R"(GAME:FLAG_SETVALUE("f", 0);)");
    script.insert(script.end(), checks.begin(), checks.end());
    script.push_back(R"(VELKO:SAYS("next");)");
    play(h, script);
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }));
    // In the first pass only "not 0" is said, since an absent flag equals neither 0 nor 256. In
    // the second pass the flag is 0, so "is 0" is said, and "is 256" too, because the compared
    // value is also reduced: 256 - 256 = 0.
    EXPECT_EQ(h.said(), (std::vector<std::string>{"not 0", "is 0", "is 256", "next"}));
}

TEST(GameCommands, SleepsAndTheAutosaveHoldTheRunner) {
    struct Case {
        const char* line;
        bool skipping;
        double seconds;
    };
    // Skipping shortens a sleep of 2 seconds to 0.03 but leaves the autosave at its full 2
    // seconds.
    for (const Case& c : {Case{"GAME:SLEEP(2);", false, 2.0}, Case{"GAME:SLEEP(2);", true, 0.03},
                          Case{"GAME:AUTOSAVE();", true, 2.0}}) {
        DirectorHarness h;
        play(h, {R"(VELKO:SAYS("start");)", c.line, R"(VELKO:SAYS("next");)"});
        h.game().settings()->isSkipping.store(c.skipping);
        // Stopping as soon as "next" is said makes it the last entry of saidAt, so back minus
        // front is the time between the two messages. For 2.0 seconds the accepted span is 1.99 to
        // 2.11, and for 0.03 it is 0.02 to 0.14.
        ASSERT_TRUE(h.runUntil([&] { return saidNext(h); })) << c.line;
        // The runner takes a frame or two per command besides the sleep.
        EXPECT_NEAR(h.saidAt.back() - h.saidAt.front(), c.seconds + 0.05, 0.06) << c.line;
    }
}

TEST(GameCommands, TheAutosaveRecordsThePositionBeforeItsLine) {
    DirectorHarness h;
    // Two lines stand ahead of AUTOSAVE but only one is a command; the empty line keeps the two
    // numbers of the expected position, 2 and 1, apart.
    play(h, {R"(VELKO:SAYS("1");)", "", "GAME:AUTOSAVE();", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }));
    // Has to come before the lookup by key, which would otherwise add an empty save and hide that
    // none was made.
    ASSERT_TRUE(h.shelf.saves.contains("autosave"));
    const game::GameSave& save = h.shelf.saves["autosave"];
    ASSERT_TRUE(save.cmdScriptPositions.has_value());
    EXPECT_EQ(save.cmdScriptPositions->back(),
              (script::cmdScriptPosition{"/CommandScripts/INTRO/INTRO.cMsg", 2, 1}));
    EXPECT_TRUE(h.consoleHas("(Autosaving...)"));
    EXPECT_TRUE(h.called("ChatApp.blinkAutosaveIcon()"));
}

TEST(GameCommands, CreditsHoldTheRunnerUntilTheyEnd) {
    DirectorHarness h;
    play(h, {"GAME:CREDITS(1);", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return h.called("CreditsPanel.creditsScript_MAIN()"); }));
    // A long run of frames with no release shows that the runner is really held and not just slow
    // to reach the message.
    h.frames(300);
    EXPECT_FALSE(saidNext(h));
    EXPECT_TRUE(h.consoleHas("A:False|False|True"));
    // The test releases the await itself, and the small limit that follows requires the runner to
    // go on almost at once.
    h.game().scriptController()->unlockScript_AWAITCMD();
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }, 5));
}

TEST(GameCommands, PanelAwaitWhileSkippingBringsThePanelAndGoesOn) {
    DirectorHarness h;
    play(h, {R"(GAME:AWAIT_SPECIFIC_PANEL_OPEN("TAVIK");)", R"(VELKO:SAYS("next");)"});
    h.game().settings()->isSkipping.store(true);
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }));
    EXPECT_TRUE(h.called("ChatApp.showChatPanel(TAVIK)"));
    // Without skipping, the table expects this trigger call and a held runner. While skipping, the
    // panel is shown directly and no await may be set up.
    EXPECT_FALSE(h.called("ChatApp.triggerPanelOpenAwaitUIReaction(TAVIK)"));
}

TEST(GameCommands, FadeWithADateMovesTheNarrativeClock) {
    DirectorHarness h;
    play(h, {R"(GAME:FADE_TO_BLACK(3, "2021-02-13 08:00");)", R"(VELKO:SAYS("next");)"});
    ASSERT_TRUE(h.runUntil([&] { return saidNext(h); }));
    // The script's date has no seconds, so they are expected to be 0.
    EXPECT_EQ(h.game().getCurrentNarrativeTime(), (game::NarrativeDateTime{2021, 2, 13, 8, 0, 0}));
}

TEST(GameCommands, ForcedShutdownEndsTheProcessAfterItsSequence) {
    DirectorHarness h;
    play(h, {"GAME:FORCESHUTDOWN();"});
    ASSERT_TRUE(h.runUntil([&] { return h.loop.quitRequested(); }, 60 * 30));
    EXPECT_TRUE(h.called("SoundManager.addChannel_UI(ErrorMsgDialogShutdownGlitch,UIMain)"));
    EXPECT_TRUE(h.called(
        "SoundManager.playChannel_UI(ErrorMsgDialogShutdownGlitch,ErrorMsgDialogShutdownGlitch)"));
    EXPECT_TRUE(h.called("MainScreenFX.glitch(6)"));
    // The script holds no AUTOSAVE line, so this save comes from the shutdown sequence itself.
    // These checks show that the calls were made, not their order.
    EXPECT_TRUE(h.called("LoadAndSaveMenu.Autosave()"));
    EXPECT_TRUE(h.called("MainScreenFX.fadeToBlack(60)"));
    // This is a plain reading of the harness's time, not a difference between two messages as in
    // the sleep test.
    EXPECT_NEAR(h.now(), 14.0, 0.5);
    EXPECT_TRUE(h.game().scriptController()->isKilled());
}

}  // namespace
