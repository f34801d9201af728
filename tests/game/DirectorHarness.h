// The director on a virtual-time frame loop, in a scene built in code: actors below
// "CommandScriptActors" and recording doubles of the screen parts, found by their names.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "game/Game.h"
#include "support/TaggedActor.h"
#include "support/TempFolder.h"

namespace testing_support {

// Both doubles keep only a pointer to the harness, so this declaration is enough for them until
// the full class further down.
class DirectorHarness;

// A character, player or group chat: SAYS and AUTO_SAYS (one text) record the text and
// release at once; HOLD records and does not release.
class ActorDouble final : public engine::Cloneable<ActorDouble>, public TaggedActor {
public:
    // The harness is borrowed, not owned: the double records through this pointer, so the harness
    // has to outlive the actor.
    ActorDouble(DirectorHarness* harness, std::string tag)
        : TaggedActor(std::move(tag)), harness_(harness) {}
    bool command(std::string_view cmd, const script::ScriptArgs& in,
                 script::ScriptOutput& out) override;

private:
    DirectorHarness* harness_;
};

// Every screen part at once; each object of the scene carries one, and what it is asked
// to do is recorded as "ObjectName.operation(arguments)".
class ScreenDouble final : public engine::Cloneable<ScreenDouble>,
                           public game::I_PhoneScreens,
                           public game::I_SoundManager,
                           public game::UsesScreenSeams {
public:
    explicit ScreenDouble(DirectorHarness* harness) : harness_(harness) {}
    // Written by hand because the std::atomic member cannot be copied. A clone takes over the
    // harness and the two copied bases; everything else starts at its default. Cloning a double
    // with actAsPlayer = true and hidden = false therefore gives one with actAsPlayer false and
    // hidden true.
    ScreenDouble(const ScreenDouble& other)
        : Cloneable(other), UsesScreenSeams(other), harness_(other.harness_) {}

    // I_ChatApp. With actAsPlayer the chat app answers every await at once, as a player
    // who taps at once would, and picks choiceToPick in choices.
    engine::Routine addChatMessage(script::I_CommandActor* chatOwner,
                                   script::I_CommandActor* messageOwner, std::string msg) override;
    engine::Routine addChatPicture(script::I_CommandActor* chatOwner,
                                   script::I_CommandActor* messageOwner, std::string imgName,
                                   std::shared_ptr<const engine::Picture> picture) override;
    void showIsTypingAMessage(script::I_CommandActor* chatOwner,
                              script::I_CommandActor* typing) override {
        call("showIsTypingAMessage", tag(chatOwner) + "," + tag(typing));
    }
    // Arguments are joined with a bare comma and the text is not escaped: the message "a,b" to
    // VELKO is recorded as playerTypingAMessage(VELKO,a,b), so an expected string must be written
    // the same way.
    void playerTypingAMessage(script::I_CommandActor* chatOwner, const std::string& msg) override {
        call("playerTypingAMessage", tag(chatOwner) + "," + msg);
    }
    void playerTypingChoice(script::I_CommandActor* chatOwner,
                            const std::vector<std::string>& options, bool ignore) override;
    void triggerTypeAwaitUIReaction(script::I_CommandActor* chatOwner) override;
    void triggerSendAwaitUIReaction(script::I_CommandActor* chatOwner) override;
    // Ending an await lets the story go on, as the chat app does.
    void resumeTypeAwaitUIReaction() override;
    void resumeSendAwaitUIReaction(bool release) override;
    void resumePanelOpenAwaitUIReaction() override;
    bool goBackBtnInteractable() const override { return goBackInteractable.load(); }
    // The value is stored before the call is recorded, so a test that waits for the record already
    // reads the new value from goBackBtnInteractable().
    void setGoBackBtnInteractable(bool interactable) override {
        goBackInteractable.store(interactable);
        call("setGoBackBtnInteractable", interactable ? "true" : "false");
    }
    void setNPCHeartRate(script::I_CommandActor* actor, float bpm) override {
        call("setNPCHeartRate", tag(actor) + "," + number(bpm));
    }
    void setNPCAPCurrentValue(script::I_CommandActor* actor, int points) override {
        call("setNPCAPCurrentValue", tag(actor) + "," + std::to_string(points));
    }
    void showChatPanel(script::I_CommandActor* owner) override;
    // Answers with openPanel as it stands, null until something sets it. The pointer is not owned
    // and does not notice when the actor's object is destroyed.
    script::I_CommandActor* currentlyOpenChatPanelOwner() const override { return openPanel; }
    void setOnline(script::I_CommandActor* target) override { call("setOnline", tag(target)); }
    void setOffline(script::I_CommandActor* target) override { call("setOffline", tag(target)); }
    void triggerPanelOpenAwaitUIReaction(script::I_CommandActor* owner) override;
    // Starting and ending this await are both only recorded. Neither touches the script runner, so
    // a story that waits here is not let go by the double.
    void triggerBackToMainMenuAwaitUIReaction() override {
        call("triggerBackToMainMenuAwaitUIReaction");
    }
    void resumeBackToMainMenuAwaitUIReaction() override {
        call("resumeBackToMainMenuAwaitUIReaction");
    }
    void backButtonAction_topBar() override { call("backButtonAction_topBar"); }
    void applyFontSize() override { call("applyFontSize"); }
    void blinkAutosaveIcon() override { call("blinkAutosaveIcon"); }
    void clearPanel(script::I_CommandActor* owner) override { call("clearPanel", tag(owner)); }
    void clearAllPanels() override { call("clearAllPanels"); }
    void openRightBar() override { call("openRightBar"); }
    void closeRightBar() override { call("closeRightBar"); }
    void displayFakeErroMsg(bool visible) override {
        call("displayFakeErroMsg", visible ? "true" : "false");
    }
    // I_ImageViewer
    void setDoNotDisplay(bool doNotDisplay) override {
        call("setDoNotDisplay", doNotDisplay ? "true" : "false");
    }
    void addChatNewMsgSeparator(script::I_CommandActor* owner) override {
        call("addChatNewMsgSeparator", tag(owner));
    }
    void addChatLoadOldMsgSeparator(script::I_CommandActor* owner) override {
        call("addChatLoadOldMsgSeparator", tag(owner));
    }
    void setOffline_justGroupChatBackground(script::I_CommandActor* target) override {
        call("setOffline_justGroupChatBackground", tag(target));
    }
    void setOnline_justGroupChatBackground(script::I_CommandActor* target) override {
        call("setOnline_justGroupChatBackground", tag(target));
    }
    // The double offers no contact bar, so whoever asks for one must cope with null.
    game::I_ContactBar* contactBar() override { return nullptr; }
    bool isFreeToLeaveTheConversation() const override { return true; }
    // Differs from IsHidden() below only in its first letter. This one belongs to the image viewer
    // and is constantly true, so the viewer is never seen as open, whatever the main menu does.
    bool isHidden() const override { return true; }
    void backBtn_HideIfOpen() override { call("backBtn_HideIfOpen"); }
    void updateSaveFile(game::GameSave& save) override;
    // I_MainMenu: showing pauses the story, hiding lets it go on.
    void show(bool noSlideAnimation) override;
    // The main menu's state, read from the hidden field, which starts as true: until the menu is
    // shown it counts as hidden.
    bool IsHidden() const override { return hidden; }
    void setTimeOnFakeClock(const game::NarrativeDateTime& t) override {
        call("setTimeOnFakeClock", game::formatNarrativeTime(t));
    }
    void setAPCurrentValue(int points) override {
        call("setAPCurrentValue", std::to_string(points));
    }
    void setHeartRate(float bpm) override { call("setHeartRate", number(bpm)); }
    void setHeartRateAndAPVisibility(bool visible) override {
        call("setHeartRateAndAPVisibility", visible ? "true" : "false");
    }
    void hide() override;
    // Entering the story from the menu takes the same path as hiding it, so both leave the same
    // record and the same state.
    void enterStory() override { hide(); }
    // I_DebugConsole
    void type(const std::string& msg) override;
    // The timestamp is dropped and the text goes through the one-argument overload, so what a test
    // compares does not depend on when the line was typed.
    void type(const std::string& msg, double timestamp) override {
        (void)timestamp;
        type(msg);
    }
    void toggleShowHide() override { call("toggleShowHide"); }
    void lockDebug(bool lockIt) override { call(lockIt ? "lockDebug(true)" : "lockDebug(false)"); }
    void enable() override { call("enable"); }
    void disable() override { call("disable"); }
    void offerRestartFromLastChoice(const std::string& why) override {
        call("offerRestart: " + why);
    }
    // I_Credits, I_PostCredits, I_LogicStorm, I_MiniGame4
    void creditsScript_MAIN() override { call("creditsScript_MAIN"); }
    // An overload of the loading screen's run() further down. This one records the ending's name
    // and changes no state, while the one without arguments also sets loadingOpen; the object name
    // in front keeps their records apart.
    void run(const std::string& endingName) override { call("run", endingName); }
    void loadAndRun(int scriptID) override { call("loadAndRun", std::to_string(scriptID)); }
    void setIsLockingCommandScript(bool locking) override {
        call("setIsLockingCommandScript", locking ? "true" : "false");
    }
    void setIsWaitingToLaunchMiniGame(bool waiting) override {
        call("setIsWaitingToLaunchMiniGame", waiting ? "true" : "false");
    }
    // Fixed at false, like isWaitingToLaunchMiniGame() below. Even after
    // setIsWaitingToLaunchMiniGame(true) the answer stays false, because the setters only record;
    // a test cannot use them to hold the story.
    bool isRunningALogicStormGame() const override { return false; }
    void toggleOpenClose() override { call("toggleOpenClose"); }
    bool isWaitingToLaunchMiniGame() const override { return false; }
    void firstRun() override { call("firstRun"); }
    // I_MainScreenFX: a fade is black at once and releases the runner, as the real one does.
    void fadeToBlack(float t) override;
    void fadeToBlack(float t, const game::NarrativeDateTime& from,
                     const game::NarrativeDateTime& to) override;
    void fadeToBlackWithGlitch(float t) override;
    void fadeToBlackWithGlitch(float t, const game::NarrativeDateTime& from,
                               const game::NarrativeDateTime& to) override;
    void glitch(float t) override { call("glitch", number(t)); }
    void playShortCurruptedVramGlitch(float strength, int iterations) override {
        call("playShortCurruptedVramGlitch", number(strength) + "," + std::to_string(iterations));
    }
    void turnOffTheLights() override { call("turnOffTheLights"); }
    void turnOnTheLights() override { call("turnOnTheLights"); }
    void playShortGlitch(int iterations) override {
        call("playShortGlitch", std::to_string(iterations));
    }
    void playShorterGlitch() override { call("playShorterGlitch"); }
    void NPCDeathGlitch_in() override { call("NPCDeathGlitch_in"); }
    void killShortGlitch() override { call("killShortGlitch"); }
    void killShorterGlitch() override { call("killShorterGlitch"); }
    void NPCDeathGlitch_out(float delay) override { call("NPCDeathGlitch_out", number(delay)); }
    void glitchIn_LogicStorm() override { call("glitchIn_LogicStorm"); }
    void glitchOut_LogicStorm() override { call("glitchOut_LogicStorm"); }
    void glitchOut() override { call("glitchOut"); }
    // Only the number of intervals is recorded, not their lengths: {0.5, 0.5, 1.0} becomes
    // playHeartBeatGlitch(3).
    void playHeartBeatGlitch(std::vector<float> intervals) override {
        call("playHeartBeatGlitch", std::to_string(intervals.size()));
    }
    // Hands back an empty routine and leaves no record, so a use of this fade cannot be seen in
    // calls().
    engine::Routine IE_fadeToBlack(bool, float) override { return {}; }
    void changeBloomIntensity(float value) override { call("changeBloomIntensity", number(value)); }
    void playGameOver(const std::optional<std::string>& endingName) override {
        call("playGameOver", endingName.value_or("<none>"));
    }
    // I_PlayerDeathEffects
    void playerDeath(script::I_CommandActor* target) override { call("playerDeath", tag(target)); }
    void resurrectPlayer(script::I_CommandActor* target) override {
        call("resurrectPlayer", tag(target));
    }
    // I_LoadAndSaveMenu
    void Autosave() override;
    // I_LoadingScreen
    bool isOpen() const override { return loadingOpen; }
    // The flag changes before the call is recorded, here and in close(). A test that waits for
    // "LoadingScreen.close()" can rely on isOpen() being false by then.
    void run() override {
        loadingOpen = true;
        call("run");
    }
    void close() override {
        loadingOpen = false;
        call("close");
    }
    // I_SoundManager
    void addChannel_UI(const std::string& id, const std::string& group) override {
        call("addChannel_UI", id + "," + group);
    }
    // Whether the clip is streamed is left out of the record, so two loads that differ only in
    // that look the same.
    void loadAudioClip(const std::string& path, const std::string& tagName,
                       bool streaming) override {
        (void)streaming;
        call("loadAudioClip", path + "," + tagName);
    }
    // Only the channel and the clip are recorded. The unnamed parameters are ignored, so a test
    // cannot check them here.
    void playChannel_UI(const std::string& id, const std::string& clip, float, bool, bool, bool,
                        float) override {
        call("playChannel_UI", id + "," + clip);
    }
    // The sender comes as a reference and cannot be null, so its tag is read directly instead of
    // through tag().
    void readMessageAloud(const script::I_CommandActor& sender, const std::string& text,
                          bool) override {
        call("readMessageAloud", sender.getCmdNameTag() + "," + text);
    }
    void setSelfVoicing(bool on) override { call("setSelfVoicing", on ? "on" : "off"); }

    script::I_CommandActor* openPanel = nullptr;
    // Belongs to this one double. A scene reload puts a new double on ChatApp, so a test that
    // wants the player's part played after a reload has to set this and choiceToPick again on the
    // new part.
    bool actAsPlayer = false;
    int choiceToPick = 0;
    // Atomic so that one thread can read it while another sets it. The plain fields around it have
    // no such protection and must not be shared between threads without other ordering.
    std::atomic<bool> goBackInteractable{true};
    bool hidden = true;
    bool loadingOpen = false;

protected:
    void start() override;

private:
    // Adds one record in the "ObjectName.operation(arguments)" form. Without arguments the
    // brackets stay, as in "LoadingScreen.close()", and a test has to write them too.
    void call(const std::string& op, const std::string& args = "");
    static std::string tag(script::I_CommandActor* actor) {
        return actor != nullptr ? actor->getCmdNameTag() : "<none>";
    }
    static std::string number(float v);

    DirectorHarness* harness_;
};

// Actor tags of the test scene.
inline const std::vector<std::string> defaultActorTags{"PLAYER", "VELKO", "TAVIK", "GROUPCHAT01"};
// Object names of every screen part.
const std::vector<std::string>& screenPartNames();

// The fake save folder: records by path.
class SaveShelf final : public game::GameSaveSource {
public:
    // Each attempt counts in reads, also one for a path the shelf does not hold: a test that
    // points latestSavePath at a missing record expects reads to be 1 and a new game to start.
    std::shared_ptr<game::GameSave> deSerializeGameSave(const std::string& path,
                                                        game::GameSettings* settings) override;
    // Copies the record without turning it into text and back, so later changes to the original do
    // not reach the copy. It does not count in reads.
    std::shared_ptr<game::GameSave> readBack(const game::GameSave& record) override {
        return std::make_shared<game::GameSave>(record);
    }
    // The key is compared as a plain string, so it must be spelled exactly like the path put into
    // the preferences or the settings.
    std::map<std::string, game::GameSave> saves;
    int reads = 0;
};

// Owns all that a director test needs: the script folder, preferences, saves, the frame loop and
// the records. Choose the options in the constructor, then write scripts and fill preferences and
// shelf, then call boot(), because start-up reads them. After that, runUntil() or frames() moves
// time on. The open main menu holds the story until hideMainMenu() is called. The doubles write
// through the record functions, and tests read the lists with said(), calls() and console().
class DirectorHarness {
public:
    // Settings for the scene, given to the constructor. The defaults make the usual scene of four
    // actor doubles with all screen parts, so a test names only what it leaves out or replaces.
    struct Options {
        std::vector<std::string> actors = defaultActorTags;
        bool withScreenParts = true;
        bool withActorContainer = true;
        // Where the director reads save files; the shelf when none is given.
        game::GameSaveSource* saves = nullptr;
        // The story's own actors (characters, player, group chats) instead of doubles.
        bool storyActors = false;
        // Puts a real part on a named object instead of the recording double.
        std::map<std::string, std::function<void(engine::GameObject&)>> realParts;
    };
    DirectorHarness();
    explicit DirectorHarness(Options options);
    ~DirectorHarness();

    // The name is relative to the script folder: "MAIN/MainScript01.cMsg" here is
    // "/CommandScripts/MAIN/MainScript01.cMsg" in a save's script positions. Each entry is one
    // line of the script, and an empty string makes a blank line that still counts in those
    // positions.
    std::string writeScript(const std::string& name, const std::vector<std::string>& lines);
    // Loads the game scene; the director starts up over the next frames.
    void boot();
    void frames(int n);
    // Wrap the result in ASSERT_TRUE, since false means that the frames ran out first. At 1/60 s a
    // frame, the default 3000 frames are 50 seconds of virtual time; with a longer virtual step
    // they cover more.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 3000);
    // Seconds on the loop's virtual clock, without the game's time scale.
    double now() { return loop.clock().unscaledTime(); }

    // Dereferences the director's single instance, so call it only once a director exists, after
    // boot() and the frames that start it. The director outlives a scene reload, so this reference
    // stays good where one from part() does not.
    game::Game& game() { return *game::Game::Instance(); }
    // The reference is good only as long as the scene's object. After a reload, ask again instead
    // of keeping it.
    ScreenDouble& part(const std::string& objName);
    // Needed once for each start-up: a reload shows the menu again, and the story waits behind it
    // again.
    void hideMainMenu() { part("MainMenu").hide(); }

    // The three lists are returned as copies, so a test can go through one while new entries are
    // being added. They grow over the harness's whole life, across reloads.
    std::vector<std::string> said() const;
    std::vector<std::string> calls() const;
    std::vector<std::string> console() const;
    bool called(const std::string& call) const;
    bool consoleHas(const std::string& text) const;
    void recordSaid(std::string what);
    void recordCall(std::string what);
    void recordConsole(std::string what);

    Options options;
    TempFolder folder;
    std::string asset;
    // Values that steer start-up, such as latestSavePath and shouldRunIntroOnStartUp, have to be
    // set before boot().
    engine::PreferencesStore preferences;
    SaveShelf shelf;
    // Virtual mode makes time advance by a fixed step each frame instead of by the wall clock, so
    // waits of many seconds run quickly and repeatably. Declared after the folder, preferences and
    // shelf, it is destroyed before them, so they are still there while the scene is torn down.
    engine::FrameLoop loop{engine::ClockMode::Virtual};
    std::vector<double> saidAt;

private:
    void buildScene(engine::Scene& scene);

    // Mutable so that the const readers can lock it too. It stands for the three lists below,
    // which the script thread and the test can reach at the same time.
    mutable std::mutex mutex_;
    std::vector<std::string> said_;
    std::vector<std::string> calls_;
    std::vector<std::string> console_;
};

}  // namespace testing_support
