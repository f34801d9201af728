// Game: the one director of the game. It survives every scene reload, starts the game in a
// fixed order, owns the settings, the game being played, the actor registry, the story
// flags, chapter, play time and narrative clock, creates and starts the script runner,
// reloads the scene and quits. It is itself the script actor "GAME" and the bridge
// through which actors on the script thread reach the screen.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PictureLoader.h"
#include "game/ActorRef.h"
#include "game/AwaitRules.h"
#include "game/ChoiceSaves.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/NarrativeTime.h"
#include "game/ScreenParts.h"
#include "game/ScriptWatch.h"
#include "game/StoryFlags.h"
#include "script/CommandScriptController.h"
#include "script/CommandScriptHost.h"
#include "script/I_CommandActor.h"

namespace engine {
class PreferencesStore;
class MainThreadQueue;
}  // namespace engine

namespace game {

// Reads save files for the director; the saves module implements it.
class GameSaveSource {
public:
    virtual ~GameSaveSource() = default;
    // The record of the file, or none when it is missing or unreadable (the reason is
    // logged by the reader).
    // `settings`, when given, take the save's part of the settings.
    virtual std::shared_ptr<GameSave> deSerializeGameSave(const std::string& path,
                                                          GameSettings* settings) = 0;
    // The newest save file that reads, or none: where the latest save cannot be read, the
    // game resumes this rather than start a new game over the player's saves.
    virtual std::shared_ptr<GameSave> newestReadableSave(
        const std::string& /*persistantDataFolderPath*/, GameSettings* /*settings*/) {
        return nullptr;
    }
    // The record as loading it from its file would give it: written as a save file's text and
    // read back, numbers kept in range. None (and logged) when it would not read.
    virtual std::shared_ptr<GameSave> readBack(const GameSave& record) = 0;
};

// The player: keeps the index of the option chosen last.
class I_ChoiceKeeper {
public:
    virtual ~I_ChoiceKeeper() = default;
    virtual void setChoiceResult(std::int16_t result) = 0;
};

// A character that takes its points and heart rate back at start-up.
class I_StartUpRestore {
public:
    virtual ~I_StartUpRestore() = default;
    virtual engine::Routine updateFromSaveFile(std::shared_ptr<const GameSave> save) = 0;
};

// What the platform gives the director before the first scene load.
// The asset folder while it is still being unpacked from the game's data archive on another
// thread: the game scene waits for it before the director reads a story file.
class PendingAssetFolder {
public:
    virtual ~PendingAssetFolder() = default;
    // True once the unpacking has ended, well or not.
    virtual bool finished() const = 0;
    // Waits for the end of the unpacking; why the folder could not be made, if it could not.
    virtual engine::Result<void> finish() = 0;
};

struct GamePlatform {
    engine::PreferencesStore* preferences = nullptr;
    std::string assetFolderPath;
    std::string persistantDataFolderPath;
    GameSaveSource* saves = nullptr;
    // Packaged resources, looked up by path without extension.
    std::string resourcesFolderPath;
    // The first start-up leaves the main menu down, so the story begins at once (the
    // game's --play; tests that play the story).
    bool enterStoryAtStart = false;
    // Testers' runs (--debug-console): the debug console is allowed and open to use from
    // the start.
    bool debugConsoleUnlocked = false;
    // The asset folder still being unpacked, or none when it is there.
    PendingAssetFolder* pendingAssets = nullptr;
    // A player going straight into the story (--play) sees no opening cinematic: a new game
    // then begins with the first chapter instead of the intro's script.
    bool firstChapterWithoutCinematic = false;
    // An author's start at a line (--warp): the first start-up begins from this record
    // instead of the latest save, and leaves the player's saves and preferences alone.
    std::shared_ptr<const GameSave> warpSave = nullptr;
    // The moment of each choice is kept, so the player can go back to the last one; a run
    // where no player can (the story tool's text stage) keeps none and saves the copies.
    bool keepsChoiceSaves = true;
    // An author's live reload (--watch): the story's scripts are watched for edits, which
    // the story plays on with (see Game::takeScriptEdits).
    bool watchScripts = false;
};

// What the director keeps of each screen part: the object name it is found under, and the
// part once found. Each part enrols itself in its director's list when declared, so a part
// is added by declaring it, once.
class ScreenPartSlot {
public:
    ScreenPartSlot(std::vector<ScreenPartSlot*>& list, std::string name)
        : objName(std::move(name)) {
        list.push_back(this);
    }
    ScreenPartSlot(const ScreenPartSlot&) = delete;
    ScreenPartSlot& operator=(const ScreenPartSlot&) = delete;
    virtual ~ScreenPartSlot() = default;

    // Looks the part up in the loop's scenes; false when the scene has none.
    virtual bool find() = 0;

    std::string objName;

protected:
    engine::Handle<engine::GameObject> object_;
};

// A screen part found by object name; reads as none once its object is gone.
template <typename Part>
class ScreenPart final : public ScreenPartSlot {
public:
    using ScreenPartSlot::ScreenPartSlot;

    bool find() override {
        engine::FrameLoop* loop = engine::FrameLoop::current();
        engine::GameObject* found = loop != nullptr ? loop->findObject(objName) : nullptr;
        part = found != nullptr ? found->getComponent<Part>() : nullptr;
        object_ = part != nullptr ? found->handle() : engine::Handle<engine::GameObject>{};
        return part != nullptr;
    }
    Part* get() const { return object_ ? part : nullptr; }
    // The object the part sits on, or none once it is gone.
    engine::GameObject* object() const { return object_.get(); }
    explicit operator bool() const { return get() != nullptr; }
    Part* operator->() const { return get(); }

    Part* part = nullptr;
};

class Game final : public engine::Component,
                   public script::I_CommandActor,
                   public script::CommandScriptHost,
                   public ScreenSeams {
public:
    unsigned frameCalls() const override { return engine::frameCallsOf<Game>(); }
    Game();
    ~Game() override;

    // The director; any thread.
    static Game* Instance() { return instance_.load(); }
    // Before the first scene load that brings a director.
    static void setPlatform(GamePlatform platform);
    // Tools watch each new script runner before its thread starts.
    static void setScriptControllerHook(std::function<void(script::CommandScriptController&)> hook);
    static const GamePlatform& platform();
    // Tools hear every problem a story line meets (a picture or sound missing, a GAME line
    // that cannot do what it says), with the line's place in front; any thread.
    static void setScriptProblemHook(std::function<void(engine::LogKind, const std::string&)> hook);
    // A story line that cannot do what it says: the engine log, the debug console and the
    // tools' hook, as "FILE:LINE: message" while a story runs. Any thread.
    void reportScriptProblem(engine::LogKind kind, const std::string& message) override;

    std::unique_ptr<engine::Component> clone() const override;

    // I_CommandActor: the director is the actor "GAME".
    std::string getCmdNameTag() const override { return "GAME"; }
    std::string getFirstName() const override { return "GAME"; }
    bool isAChatPanelOwner() const override { return false; }
    bool startUpReadinessCheck() const override { return true; }
    engine::Color32 getPrimaryColor() const override { return {0, 0, 0, 255}; }
    engine::Color32 getSecondaryColor() const override { return {0, 0, 0, 255}; }
    engine::Text* getChatPanelTitle() const override { return nullptr; }
    engine::Image* getChatPanelBackground() const override { return nullptr; }
    float getPrimaryPitchChange() const override { return 1.0f; }
    bool command(std::string_view cmdName, const script::ScriptArgs& input,
                 script::ScriptOutput& output) override;

    // CommandScriptHost and the registry. Both threads.
    I_CommandActor* getActor(std::string_view actorTag) override;
    std::vector<std::string> actorTags() const override;
    const std::vector<I_CommandActor*>& getActors() const override { return gameActors; }
    void writeToDebugConsole(std::string msg) override;
    void writeToDebugConsole(std::string msg, double timestamp);
    bool debugConsoleTakesLines() const override;
    // Whether the debug console takes lines or soon will: kept by the console as it locks
    // and unlocks; true until it has decided, so no early line is lost. Any thread.
    static std::atomic<bool> debugConsoleMayTakeLines;
    void requestNewGameFromTheStart(bool playIntro) override;
    script::SkipSwitches& skipSwitches() override { return *settings_; }
    const std::string& assetFolderPath() const override { return assetFolderPath_; }
    bool shouldRunIntroOnStartUp() const override;
    const std::string& persistantDataFolderPath() const override {
        return persistantDataFolderPath_;
    }
    // The player's preferences, or a tester's run, allow the debug console.
    bool debugConsoleAllowed() const override;

    // Story flags; both threads.
    void setFlag(std::string_view flagID, std::uint8_t flag) override { flags.set(flagID, flag); }
    std::optional<std::uint8_t> getFlag(std::string_view flagID) const override {
        return flags.get(flagID);
    }

    void setCurrentNarrativeTime(const NarrativeDateTime& dt);
    NarrativeDateTime getCurrentNarrativeTime() const;

    // Any thread: clears the runner's next-line flag.
    void readNextLine() override;

    // Frame loop.
    void newGameFromTheStart(bool playIntro) override;
    void reloadScene();
    // Makes the record the game being played and reloads the scene into it.
    void loadToGame(std::shared_ptr<GameSave> save) override;
    void loadLatestSave();
    void loadLatestAutoSave() override;
    bool canGoBackToTheLastChoice() const override { return !choiceSaves_.empty(); }
    bool backToTheLastChoice() override;
    const ChoiceSaves& choiceSaves() const { return choiceSaves_; }
    void quitApplication() override;
    void updateSaveFile(GameSave& save) override;
    // The object names the screen parts are found under, the sound manager last.
    std::vector<std::string> screenPartObjectNames() const;

    // The chat bridge (script thread unless noted).
    void sendMsgToChatApp(I_CommandActor* chatOwner, I_CommandActor* messageOwner, std::string msg,
                          bool readNextScriptLine);
    void sendPictureToChatApp(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                              const std::string& picInGameName, std::string picNameAndExtension);
    void typeToChatApp(I_CommandActor* chatOwner, I_CommandActor* actorTyping,
                       bool readNextScriptLine);
    // `delivers`: the typing is the command's own effect (PLAYER:TYPING), not a step of a
    // longer one whose message is still to come.
    void playerTypeToChatApp(I_CommandActor* chatOwner, std::string msg, bool delivers);
    // Script thread, in a command whose effect the player sees: the ticket to hand back, on
    // the frame loop, in the step that puts the effect on screen (deliveredOnScreen).
    std::uint64_t deliveryTicket();
    void deliveredOnScreen(std::uint64_t ticket);
    void typeChoiceToChatApp(I_CommandActor* chatOwner, std::vector<std::string> options,
                             bool IGNORE_CHOICETYPEAWAIT);
    void triggerTypeAwait(I_CommandActor* chatOwner);
    void triggerSendAwait(I_CommandActor* chatOwner);
    // Frame loop, from the chat app when a chosen option is sent.
    void addChoiceResult(int resultIndex) override;
    void playerChoice_ignoreResult();
    // Whether the back-to-menu button was locked at the call; queues the new state.
    bool lockBackToMainMenuBtn(bool LOCK) override;
    // Frame loop, when the skip button is pressed.
    void firstSkipAction_unlockSpecificAwaits() override;
    float avgTypeTimeCalculator(std::string_view text) const;
    float avgReadTimeCalculator(std::string_view text) const;
    // The reading speed of the settings, within its range.
    float readSpeed() const override;
    // Frame loop: starts decoding the picture file of the name below the script pictures
    // off the frame loop; the request turns ready with the picture or the reason. None (and
    // reported to the story's author) when the name leaves the folder or names no file.
    std::shared_ptr<const engine::PendingPicture> loadImageFileIntoTexture(
        const std::string& imageNameWithExtention) override;
    void setOnline(I_CommandActor* targetActor, bool readNextScriptLine);
    void setOffline(I_CommandActor* targetActor, bool readNextScriptLine);
    void triggerAwaitSpecificPanelOpen(I_CommandActor* chatOwner);
    // Holds the script thread, then queues a release. False when the runner was killed.
    bool sleep(float seconds, bool ignoresSkipCommand);
    bool sleepCmdScriptThread(float seconds, bool ignoresSkipCommand);
    void releaseThreadSleepFromCmdScriptCtrl();
    void jumpToScriptFile(const std::string& scriptFileName);
    void soundManagerAction() override;
    void setPauseCmdScript_forMainMenu(bool pause) override;  // frame loop
    void autoChangePanelOnSkip(I_CommandActor* target);       // frame loop; none: nothing

    // Any thread: puts work on the frame loop. Work that finds the director gone does nothing.
    // The work goes into the queue's action as it is, not wrapped in a function of its own;
    // a literal name goes as it is too (the queue copies only names of passing storage).
    template <typename Action, typename Name>
    void queue(Action action, Name&& name) {
        queue_->enqueue(
            [self = engine::Handle<Game>(this), action = std::move(action)]() mutable {
                if (self) {
                    action();
                }
            },
            std::forward<Name>(name));
    }

    // The seams the screens reach the director through (see ScreenSeams).
    void releaseAwait(Await await) override;
    bool storyHasEnded() const override;
    LogicStormAwait& logicStormAwait() override { return logicStormAwait_; }
    void partLoaded(LoadingPart part) override;
    void queueOnFrameLoop(std::function<void()> action, std::string name) override;
    engine::Component* routineHost() override;
    GameSettings* settings() const override { return settings_.get(); }
    bool isSkipping() const override;
    std::shared_ptr<GameSave> currentSave() const override { return currentSave_; }
    void setCurrentSave(std::shared_ptr<GameSave> save) { currentSave_ = std::move(save); }
    bool hasReloaded() const override { return hasReloaded_; }
    std::uint8_t chapter() const override { return currChapter; }
    float playTimeInMinutes() const override { return currentPlayTimeInMinutes; }
    I_ChatApp* chatApp() const override { return chatApp_.get(); }
    I_MainMenu* mainMenu() const override { return mainMenu_.get(); }
    I_DebugConsole* debugConsole() const override { return MyDebugConsole.get(); }
    I_IntroSubtitles* intro() const override { return Intro.get(); }
    I_LogicStorm* logicStorm() const override { return logicStormGame.get(); }
    I_MiniGame4* miniGame4() const override { return NPCompleteMiniGame.get(); }
    I_MainScreenFX* screenFX() const override { return screenShaderFX.get(); }
    I_SoundManager* soundManager() const override { return soundManager_.get(); }

    // The script runner, or none before the first start-up; tools and tests watch it.
    script::CommandScriptController* scriptController() const { return cmdScriptCtr.get(); }
    // A part that loads over several frames has not said yet that it is done.
    bool isLoading(LoadingPart part) const;
    // The object name a part that loads over several frames is found under.
    const std::string& objectNameOf(LoadingPart part) const;
    // The endings screen's object, or none while the scene has none.
    engine::GameObject* postCreditsObject() const { return postCredits.object(); }
    // The story's flags, for what sets a story's state directly (tests, tools).
    StoryFlags& storyFlags() { return flags; }

private:
    // The scene properties that rename the screen parts' objects.
    friend void registerGameComponents();

    bool isOriginalInstance = false;

    // Readiness of the parts that load over several frames; each part clears its own flag
    // once loaded (from its start() on, after every object of the scene has woken).
    std::atomic<bool> chatApp_isLoading{false};
    std::atomic<bool> imageViewer_isLoading{false};
    std::atomic<bool> mainMenu_isLoading{false};
    std::atomic<bool> SoundManager_isLoading{false};

    std::unique_ptr<GameSettings> settings_;
    std::shared_ptr<GameSave> currentSave_;
    bool hasReloaded_ = false;
    std::uint8_t currChapter = 0;
    float currentPlayTimeInMinutes = 0;
    std::unique_ptr<script::CommandScriptController> cmdScriptCtr;
    // Decodes the story's pictures; started with the first one.
    std::unique_ptr<engine::PictureLoader> pictureLoader_;
    std::vector<I_CommandActor*> gameActors;
    StoryFlags flags;
    // The story's wait for the end of a Logic Storm run, afresh with each scene; frame loop.
    LogicStormAwait logicStormAwait_;

    std::vector<ScreenPartSlot*> screenParts_;  // filled by the declarations below, in order

    // The screen parts, the sound manager last.
    ScreenPart<I_ChatApp> chatApp_{screenParts_, "ChatApp"};
    ScreenPart<I_ImageViewer> imageViewer{screenParts_, "ImageViewer"};
    ScreenPart<I_MainMenu> mainMenu_{screenParts_, "MainMenu"};
    ScreenPart<I_DebugConsole> MyDebugConsole{screenParts_, "DebugConsole"};
    ScreenPart<I_IntroSubtitles> Intro{screenParts_, "IntroFlashingSubtitles"};
    ScreenPart<I_Credits> credits{screenParts_, "CreditsPanel"};
    ScreenPart<I_PostCredits> postCredits{screenParts_, "PostCredits"};
    ScreenPart<I_LogicStorm> logicStormGame{screenParts_, "LogicStorm"};
    ScreenPart<I_MiniGame4> NPCompleteMiniGame{screenParts_, "MiniGame4"};
    ScreenPart<I_MainScreenFX> screenShaderFX{screenParts_, "MainScreenFX"};
    ScreenPart<I_PlayerDeathEffects> playerDeathEffects{screenParts_, "PlayerDeathEffects"};
    ScreenPart<I_LoadAndSaveMenu> loadAndSaveMenu{screenParts_, "LoadAndSaveMenu"};
    ScreenPart<I_LoadingScreen> loadingScreen{screenParts_, "LoadingScreen"};
    ScreenPart<I_SoundManager> soundManager_{screenParts_, "SoundManager"};

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void init_awake();
    void init_start();
    void findScreenParts();
    // Hands the seams to every screen component of the loop's scenes.
    void handOutSeams();
    void collectActors();
    void showLoadingScreen();
    void startRoutineOnDirector(engine::Routine routine, std::string_view name);
    void queueOnlineState(I_CommandActor* targetActor, bool offline, bool readNextScriptLine);
    void queueAwait(I_CommandActor* chatOwner, void (I_ChatApp::*trigger)(I_CommandActor*),
                    const char* name);
    static engine::Routine IE_sendPicture(Game* self, ActorRef chatOwner, ActorRef messageOwner,
                                          std::string picNameAndExtension, std::uint64_t ticket);

    enum class ReadNext { No, Yes };
    // Any thread: queues work on a screen part. On the frame loop `call` runs with the part
    // when the scene has it; then the runner reads its next line if asked, part or not, so
    // a missing part never holds the story.
    template <typename Part, typename Call>
    void queueOnPart(ScreenPart<Part>& part, std::string name, ReadNext next, Call call) {
        queue(
            [this, &part, next, call = std::move(call)]() mutable {
                if (Part* p = part.get()) {
                    call(*p);
                }
                if (next == ReadNext::Yes) {
                    readNextLine();
                }
            },
            std::move(name));
    }
    // Loads the save at the path, or runs the fallback when there is none to load.
    // `orNewest`: a save at `path` that does not read gives way to the newest one that does
    // before the fallback.
    void loadSaveOr(const std::optional<std::string>& path, void (Game::*fallback)(),
                    bool orNewest);
    void newGameWithoutIntro() { newGameFromTheStart(false); }

    static engine::Routine runAfterEverythingIsLoaded(Game* self);
    static engine::Routine IE_reloadScene(Game* self);
    static engine::Routine IE_quit(Game* self, float waitSeconds);
    static engine::Routine IE_forceShutdown(Game* self);
    // Where a loaded game opens: the home screen (a save file, loaded from the saves) or
    // straight in the messages (back to a choice, to answer it).
    enum class OpensOn { HomeScreen, Messages };
    static engine::Routine IE_loadToGame(Game* self, std::shared_ptr<GameSave> save,
                                         OpensOn opensOn);
    // loadToGame without forgetting the choices kept: the way back to one of them.
    bool loadRecord(std::shared_ptr<GameSave> save, OpensOn opensOn);
    // Frame loop, once a choice is on screen: its moment, as a save would take it.
    void keepChoiceSave();

    // Live reload (LiveReload.cpp), each frame while scripts are watched: every edit goes to
    // the reader and the kept choices, and its author is told in the debug console what
    // came of it; an edit behind the story is offered a restart from the last choice.
    void takeScriptEdits();
    void tellScriptEdit(const ScriptWatch::Edit& edit,
                        const script::CommandScriptReader::Reload& reload);

    // The GAME commands' handlers (GameCommands.cpp) work on the director's insides.
    friend struct GameCommandHandlers;
    void autosaveNow();
    void reportNoActor(std::string_view cmd, std::string_view tag);
    bool runnerKilled() const;
    // Kills the script runner, waits for its thread to end, then lets the controller go.
    void stopScriptRunner();

    static std::atomic<Game*> instance_;

    std::string assetFolderPath_;
    std::string persistantDataFolderPath_;
    engine::MainThreadQueue* queue_ = nullptr;
    engine::RoutineId startUpRoutine_ = 0;

    // Lines for the debug console from any thread, typed by one queued action for all that
    // come before it runs (a story line traces several).
    struct TraceLine {
        std::string text;
        std::optional<double> timestamp;
    };
    void traceToDebugConsole(TraceLine line);
    std::mutex traceMutex_;
    std::vector<TraceLine> pendingTrace_;
    std::vector<TraceLine> typingTrace_;  // the frame loop's, while it types a batch
    // The moments choices were offered in this game; frame loop.
    ChoiceSaves choiceSaves_;
    // The story's scripts watched for an author's edits (--watch), or none; frame loop.
    std::unique_ptr<ScriptWatch> scriptWatch_;
    // The next start-up after a reload enters the messages, the home screen left down.
    bool entersMessagesAfterReload_ = false;
};

}  // namespace game
