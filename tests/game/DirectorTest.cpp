// The director: start-up with and without a save, base flags, the narrative clock, play
// time, reloads and a scene without its screen parts.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/UiComponents.h"
#include "engine/ui/Text.h"
#include "game/DirectorHarness.h"
#include "game/GameComponents.h"
#include "support/LogCapture.h"

namespace {

using testing_support::DirectorHarness;
using testing_support::LogCapture;
using Lines = std::vector<std::string>;

// Start-up plays this script when shouldRunIntroOnStartUp is 1. Tests that leave the preference
// unset also write this one, since the intro is then what a new game plays.
constexpr const char* intro = "INTRO/INTRO.cMsg";
// Played when the intro is switched off. The saves below name the same script with
// "/CommandScripts/" in front.
constexpr const char* mainScript = "MAIN/MainScript01.cMsg";

// Runs a start without a save once with the intro and once without. The preference decides both
// the script and the panel opened first: VELKO for the intro, GROUPCHAT01 for the main script.
TEST(Director, NewGameStartsBehindTheMainMenu) {
    struct Case {
        bool introPreference;
        const char* firstPanel;
        const char* script;
    };
    for (const Case& c : {Case{true, "VELKO", intro}, Case{false, "GROUPCHAT01", mainScript}}) {
        // A new harness for each case, so that no records, flags or preferences of the first case
        // can satisfy the checks of the second.
        DirectorHarness h;
        h.preferences.setInt("shouldRunIntroOnStartUp", c.introPreference ? 1 : 0);
        h.writeScript(c.script, {R"(VELKO:SAYS("first");)", R"(VELKO:SAYS("second");)"});
        h.boot();
        ASSERT_TRUE(h.runUntil([&] { return h.called("MainMenu.show(noSlide)"); }));
        EXPECT_TRUE(h.called(std::string("ChatApp.showChatPanel(") + c.firstPanel + ")"));
        // The same moment that getCurrentNarrativeTime() falls back to when no time flags are
        // stored.
        EXPECT_TRUE(h.called("MainMenu.setTimeOnFakeClock(2021-02-12 09:03)"));
        ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
        // Two seconds of virtual time in which "second" could wrongly appear. The first line is
        // said behind the menu, and the story stops before the next one.
        h.frames(120);
        EXPECT_EQ(h.said(), Lines{"first"}) << "the open menu holds the story";
        h.hideMainMenu();
        ASSERT_TRUE(h.runUntil([&] { return h.said().size() == 2; }));

        for (const std::string& tag : testing_support::defaultActorTags) {
            EXPECT_EQ(h.game().getFlag("isAlive_" + tag), 1) << tag;
            EXPECT_EQ(h.game().getFlag("hasLeft_" + tag), 0) << tag;
        }
        EXPECT_TRUE(h.consoleHas("Actors Load Health Check***********************"));
        EXPECT_TRUE(h.consoleHas("VELKO........PASSED"));
        // With no latestSavePath set, start-up must not even try to read a save.
        EXPECT_EQ(h.shelf.reads, 0);
    }
}

// Puts a save on the shelf, names it as the latest, and checks that its chapter, play time, flags,
// panel and script position are taken over.
TEST(Director, StartUpResumesTheLatestSave) {
    DirectorHarness h;
    game::GameSave save;
    save.info.currChapter = 3;
    save.info.playtime_minutes = 125;
    save.flags = {{{"x", 44}}};
    save.currentlyOpenChatPanelTag = "TAVIK";
    // The first number is the zero-based line already done. With 1, the lines at index 0 and 1 are
    // passed over and the story goes on at index 2, which says "3".
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 1, 0}}};
    save.cmdScriptInterpreterState.counter_InterpretedCommands = 7;
    h.shelf.saves["/saves/latest.save"] = save;
    h.preferences.setString("latestSavePath", "/saves/latest.save");
    // Asks for the intro on purpose: the save has to win over this preference, and no intro script
    // is written.
    h.preferences.setInt("shouldRunIntroOnStartUp", 1);
    h.writeScript(mainScript,
                  {R"(VELKO:SAYS("1");)", R"(VELKO:SAYS("2");)", R"(VELKO:SAYS("3");)"});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    EXPECT_TRUE(h.called("ChatApp.showChatPanel(TAVIK)"));
    EXPECT_EQ(h.game().chapter(), 3);
    // Can be compared without a tolerance for added time, because play time stands still while the
    // menu is open.
    EXPECT_FLOAT_EQ(h.game().playTimeInMinutes(), 125.0f);
    EXPECT_EQ(h.game().getFlag("x"), 44);
    EXPECT_FALSE(h.game().getFlag("isAlive_VELKO").has_value())
        << "a loaded game gets no base flags";
    h.hideMainMenu();
    ASSERT_TRUE(h.runUntil([&] { return !h.said().empty(); }));
    EXPECT_EQ(h.said(), Lines{"3"});
    // The saved count of 7 plus the one command run since, the line that says "3". A higher number
    // would mean that lines before the saved position were run again.
    EXPECT_EQ(
        h.game().scriptController()->reader().interpreter().state().counter_InterpretedCommands, 8);
}

// The preference names a path the shelf does not hold. The director tries it once, then starts a
// new game with base flags instead of stopping.
TEST(Director, UnreadableLatestSaveStartsANewGame) {
    DirectorHarness h;
    h.preferences.setString("latestSavePath", "/saves/gone.save");
    h.writeScript(intro, {R"(VELKO:SAYS("new");)"});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    EXPECT_EQ(h.shelf.reads, 1);
    EXPECT_EQ(h.game().getFlag("isAlive_PLAYER"), 1);
    h.hideMainMenu();
    ASSERT_TRUE(h.runUntil([&] { return !h.said().empty(); }));
}

TEST(Director, NarrativeTimeRoundTripAndFallback) {
    DirectorHarness h;
    // An empty script, so no story command changes the clock or the flags while the test sets
    // them.
    h.writeScript(intro, {});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    game::Game& g = h.game();
    g.setCurrentNarrativeTime({2099, 12, 31, 23, 59, 0});
    EXPECT_EQ(g.getFlag("currNarrativeTime_hour"), 23);
    EXPECT_EQ(g.getFlag("currNarrativeTime_min"), 59);
    EXPECT_EQ(g.getFlag("currNarrativeTime_day"), 31);
    EXPECT_EQ(g.getFlag("currNarrativeTime_mon"), 12);
    // The year is kept in two flags, the century and the rest: 2099 gives 20 and 99.
    EXPECT_EQ(g.getFlag("currNarrativeTime_year_1"), 20);
    EXPECT_EQ(g.getFlag("currNarrativeTime_year_2"), 99);
    EXPECT_EQ(g.getCurrentNarrativeTime(), (game::NarrativeDateTime{2099, 12, 31, 23, 59, 0}));
    EXPECT_TRUE(h.called("MainMenu.setTimeOnFakeClock(2099-12-31 23:59)"));

    // The day is still 31 from above, and together with month 2 it makes a date that does not
    // exist. Such flags give the fallback time, not a date moved into March.
    g.setFlag("currNarrativeTime_day", 31);
    g.setFlag("currNarrativeTime_mon", 2);
    EXPECT_EQ(g.getCurrentNarrativeTime(), game::fallbackNarrativeTime) << "31 February";
    g.storyFlags().clear();
    // Written out instead of using the constant, so a changed fallback time is noticed here.
    EXPECT_EQ(g.getCurrentNarrativeTime(), (game::NarrativeDateTime{2021, 2, 12, 9, 3, 0}));
}

TEST(Director, PlayTimeGrowsOnlyWhileTheMainMenuIsHidden) {
    DirectorHarness h;
    h.writeScript(intro, {});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    // Ten seconds behind the open menu, which must add nothing at all.
    h.frames(600);
    EXPECT_FLOAT_EQ(h.game().playTimeInMinutes(), 0.0f);
    h.hideMainMenu();
    h.frames(3600);  // one minute of frames at 1/60 s
    EXPECT_NEAR(h.game().playTimeInMinutes(), 1.0f, 0.001f);
    // A still screen sleeps up to a second between frames: the whole second is played,
    // though a frame's game time stops at a tenth of one.
    h.loop.clock().setVirtualStep(1.0);
    // 60 frames of one second add one minute, so the total is 2. Counting the capped game time
    // would add only 60 × 0.1 s = 6 s and end near 1.1.
    h.frames(60);
    EXPECT_NEAR(h.game().playTimeInMinutes(), 2.0f, 0.001f);
}

// Starts a new game while the old story is stuck, and checks that the same director goes on in a
// new scene with nothing of the old story left.
TEST(Director, NewGameReloadsTheSceneUnderOneDirector) {
    DirectorHarness h;
    // Both keys point to a record the shelf does not have, so the first start is a new game. They
    // are set so that the test can see them removed.
    h.preferences.setString("latestSavePath", "/saves/old.save");
    h.preferences.setString("latestAutoSavePath", "/saves/old.save");
    // HOLD never releases the runner, so the old story is still waiting when the reload comes. If
    // it were let go instead of ended, "never" would be said.
    h.writeScript(intro, {R"(VELKO:HOLD("held");)", R"(VELKO:HOLD("never");)"});
    h.writeScript(mainScript, {R"(VELKO:SAYS("main");)"});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    h.hideMainMenu();
    ASSERT_TRUE(h.runUntil([&] { return h.said().size() == 1; }));
    game::Game* director = &h.game();
    // A handle turns false when its object is destroyed, which a raw pointer could not tell.
    engine::Handle<engine::GameObject> oldChat = h.loop.findObject("ChatApp")->handle();

    director->newGameFromTheStart(false);
    // The close() of the first start is still in the list, so called() would be true at once.
    // Looking at the last entry waits for the second one.
    ASSERT_TRUE(h.runUntil([&] { return h.calls().back() == "LoadingScreen.close()"; }));
    EXPECT_EQ(&h.game(), director);
    EXPECT_TRUE(director->hasReloaded());
    EXPECT_FALSE(oldChat) << "the old scene's chat app is gone";
    // The cast picks the chat app base of the double, so that both sides of the comparison are
    // pointers of the same type.
    EXPECT_EQ(director->chatApp(), static_cast<game::I_ChatApp*>(&h.part("ChatApp")));
    EXPECT_FALSE(h.preferences.hasKey("latestSavePath"));
    EXPECT_FALSE(h.preferences.hasKey("latestAutoSavePath"));
    // The default of 1 makes a missing key fail too: the new game must have written 0.
    EXPECT_EQ(h.preferences.getInt("shouldRunIntroOnStartUp", 1), 0);
    h.hideMainMenu();
    ASSERT_TRUE(h.runUntil([&] { return h.said().size() == 2; }));
    EXPECT_EQ(h.said(), (Lines{"held", "main"}));
    // Each load of the scene brings its own Game object, while the first director lives on in the
    // persistent scene. Inactive objects are searched as well, so a second director that was only
    // switched off would be found.
    EXPECT_EQ(h.loop.activeScene().find("Game", engine::FindMode::IncludeInactive), nullptr)
        << "the second director removed itself";
    EXPECT_NE(h.loop.persistentScene().find("Game", engine::FindMode::IncludeInactive), nullptr);
}

TEST(Director, LoadingASaveReloadsIntoIt) {
    DirectorHarness h;
    h.writeScript(intro, {});
    // The blank line counts. Position 1 in the save below is this empty line, so the story goes on
    // at index 2 with "3"; if blank lines were not counted, "3" itself would be taken as done.
    h.writeScript(mainScript, {R"(VELKO:SAYS("1");)", "", R"(VELKO:SAYS("3");)"});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    game::GameSave save;
    save.info.currChapter = 5;
    // Makes the flags present but empty, which is not the same as a save without flags.
    save.flags.emplace();
    save.cmdScriptPositions = {{{"/CommandScripts/MAIN/MainScript01.cMsg", 1, 1}}};
    save.currentlyOpenChatPanelTag = "GROUPCHAT01";
    h.shelf.saves["/s/latest.save"] = save;
    h.game().settings()->refreshLatestSave("/s/latest.save", false);
    h.game().loadLatestSave();
    // The new game before opened another panel, so GROUPCHAT01 together with chapter 5 can come
    // only from the loaded save.
    ASSERT_TRUE(h.runUntil(
        [&] { return h.game().chapter() == 5 && h.called("ChatApp.showChatPanel(GROUPCHAT01)"); }));
    // Lets the rest of start-up run before the menu is hidden.
    h.frames(10);
    h.hideMainMenu();
    ASSERT_TRUE(h.runUntil([&] { return !h.said().empty(); }));
    EXPECT_EQ(h.said(), Lines{"3"});
}

TEST(Director, ASceneWithoutItsPartsStillPlays) {
    // Made before the harness so that it also catches what is logged during start-up.
    LogCapture log;
    DirectorHarness::Options options;
    options.withScreenParts = false;
    DirectorHarness h(options);
    // The first three commands need parts this scene lacks. "on" is reached only if none of them
    // leaves the runner waiting.
    h.writeScript(intro, {"GAME:AWAIT_BACKTOMAINMENUCLICK();", "GAME:CREDITS(1);",
                          R"(GAME:GAMEOVER("x");)", R"(VELKO:SAYS("on");)"});
    h.boot();
    // With no loading screen double there is no close() to wait for, and with no menu nothing
    // holds the story, so the test waits for the text itself.
    ASSERT_TRUE(h.runUntil([&] { return !h.said().empty(); }));
    EXPECT_TRUE(log.contains(engine::LogKind::Warning, "the scene has no ChatApp, ImageViewer"));
}

// A screen reaches the director only through the seams it is handed: the scene's parts hold
// them, and a part made after start-up has them before it wakes.
class SeamsProbe final : public engine::Cloneable<SeamsProbe>, public game::UsesScreenSeams {
public:
    game::ScreenSeams* atAwake = nullptr;

protected:
    // Keeps what seams() gives at this very moment. Reading it later could not show whether the
    // seams came before or after the waking.
    void awake() override { atAwake = seams(); }
};

TEST(Director, ScreensTakeTheSeamsBeforeTheyWake) {
    DirectorHarness h;
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    game::ScreenSeams* seams = &h.game();
    EXPECT_EQ(h.part("ChatApp").seams(), seams);
    // The component wakes inside addComponent(), so atAwake can be checked without running a
    // frame.
    auto& probe = h.loop.activeScene().createRoot("Probe").addComponent<SeamsProbe>();
    EXPECT_EQ(probe.atAwake, seams);
}

TEST(Director, HealthCheckReportsAnActorThatIsNotReady) {
    DirectorHarness::Options options;
    // The second actor has an empty tag, which makes its readiness check fail.
    options.actors = {"VELKO", ""};
    DirectorHarness h(options);
    h.writeScript(intro, {});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    // Entry 0 is the heading, then one line per actor in the order of the options. The empty tag
    // leaves only the dots before FAILED.
    EXPECT_EQ(h.console().at(1), "VELKO........PASSED");
    EXPECT_EQ(h.console().at(2), "........FAILED");
    EXPECT_EQ(h.console().at(3), "***********************************************\n");
}

// Without the container the error is logged and start-up still runs to its end, with an empty list
// of actors.
TEST(Director, MissingActorContainerIsLogged) {
    LogCapture log;
    DirectorHarness::Options options;
    options.withActorContainer = false;
    DirectorHarness h(options);
    h.writeScript(intro, {});
    h.boot();
    ASSERT_TRUE(h.runUntil([&] { return h.called("LoadingScreen.close()"); }));
    EXPECT_TRUE(h.game().getActors().empty());
    EXPECT_TRUE(log.contains(engine::LogKind::Error,
                             "Shite happend, CommandScriptActors couldnt be found..."));
}

}  // namespace

namespace {

// The game's own scene file: every actor of the story, each passing its start-up check.
TEST(Director, TheGameSceneBringsTheStoryActors) {
    // Both registrations come before the load, because the scene file can only be built from
    // component types that are already known.
    engine::registerUiComponents();
    game::registerGameComponents();
    testing_support::DirectorHarness h;
    engine::registerSceneFiles(h.loop, std::string(KELVANE_RESOURCES_DIR) + "/Scenes");
    h.writeScript("MAIN/MainScript01.cMsg", {R"(TAVIK:SAYS("hi");)"});
    h.preferences.setInt("shouldRunIntroOnStartUp", 0);
    h.loop.loadSceneImmediate("Scene_01_Smartphone");
    h.frames(5);
    std::vector<std::string> tags;
    for (const script::I_CommandActor* actor : h.game().getActors()) {
        tags.push_back(actor->getCmdNameTag());
        EXPECT_TRUE(actor->startUpReadinessCheck()) << actor->getCmdNameTag();
    }
    // The order is compared as well, so moving an actor within the scene file changes this result.
    EXPECT_EQ(tags, (std::vector<std::string>{"TAVIK", "MIRRA", "SOLENNE", "ISOBRA", "VELKO",
                                              "RULE_BOT", "PLAYER", "GROUPCHAT01",
                                              "GROUPCHAT_ROOM1", "GROUPCHAT01_TEST"}))
        << "the sound manager is an actor of the audio module, not built in this test";
    EXPECT_EQ(h.game().getActor("MIRRA")->getFirstName(), "Mirra");
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(h.game().getActor("MIRRA")->getChatPanelTitle(), nullptr);
    EXPECT_EQ(h.game().getActor("MIRRA")->getChatPanelTitle()->text, "Mirra Vance");
    EXPECT_NE(h.game().getActor("GROUPCHAT01")->getChatPanelBackground(), nullptr);
    // The player has no chat panel title, so null is a valid answer that callers must expect.
    EXPECT_EQ(h.game().getActor("PLAYER")->getChatPanelTitle(), nullptr);
}

}  // namespace

namespace {

// Work the script thread queued for an actor whose object is destroyed before the frame
// takes it skips the actor, and still lets the story go on.
TEST(Director, QueuedWorkForADestroyedActorSkipsIt) {
    testing_support::DirectorHarness h;
    h.boot();
    h.frames(5);
    game::Game& director = h.game();
    script::I_CommandActor* velko = director.getActor("VELKO");
    script::I_CommandActor* tavik = director.getActor("TAVIK");
    ASSERT_NE(velko, nullptr);
    ASSERT_NE(tavik, nullptr);
    // This call and the next four only queue their work; none of it may reach a screen before the
    // frames below. VELKO appears as chat owner, with both itself and TAVIK as the other actor.
    director.sendMsgToChatApp(velko, tavik, "gone", false);
    director.typeToChatApp(velko, velko, false);
    director.setOnline(velko, false);
    director.triggerTypeAwait(velko);
    director.sendPictureToChatApp(velko, tavik, "x", "Missing.png");
    // The actor interface is not a component itself, so the cast goes across to the component side
    // of the same object. After this line velko dangles and must not be used; the checks below
    // work with its tag only.
    engine::GameObject::destroyImmediate(dynamic_cast<engine::Component*>(velko)->gameObject());
    h.frames(3);
    // Goes through the calls since boot(), so one naming VELKO from before the destruction would
    // fail as well. The search covers the whole text and finds the tag in any argument.
    for (const std::string& call : h.calls()) {
        EXPECT_EQ(call.find("VELKO"), std::string::npos) << call;
    }
    // The flag is kept by the director under the actor's tag, so setting it does not need the
    // object.
    EXPECT_EQ(director.getFlag("isOffline_VELKO"), 0) << "the story's own flag is still set";
}

}  // namespace
