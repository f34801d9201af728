// The screen parts the director drives, each seen through the operations the director, its
// GAME commands and the other screens call. The parts themselves (messenger, menus, effects,
// mini-games, platform) live in the folders above and implement these on their components;
// the director finds them by object name at every start-up. Sibling folders never include
// each other: the messenger's back button, the death effects, the menus and the puzzles
// reach across only through these operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Picture.h"
#include "engine/core/Routine.h"

#include "game/NarrativeTime.h"
#include "script/I_CommandActor.h"

namespace engine {
struct PendingPicture;
}  // namespace engine

namespace game {

struct GameSave;
class GameSettings;
class LogicStormAwait;
using script::I_CommandActor;

// A contact's icon in the messenger's contact bar, as the death effects use it.
class I_ContactIcon {
public:
    virtual ~I_ContactIcon() = default;
    // Moves the icon to the top or the bottom of the contact list.
    virtual void sendToTop() = 0;
    virtual void sendToBot() = 0;
    // The dead look (true) or the alive look.
    virtual void setStateToPlayerDeath(bool dead) = 0;
    // Races the heart, counts the points down and starts the character death glitch; ends
    // when the animation has.
    virtual engine::Routine animatePlayerDeath() = 0;
};

// The messenger's contact bar, as the death effects use it.
class I_ContactBar {
public:
    virtual ~I_ContactBar() = default;
    virtual void scrollToTop() = 0;
    // The icon of a character, or none (the player and group chats have none). Valid while
    // the icon's object is: hold it as a WeakRef across frames.
    virtual I_ContactIcon* getChatUserSelectionIcon(I_CommandActor* actor) = 0;
};

class I_ChatApp {
public:
    virtual ~I_ChatApp() = default;
    // Routines that add a bubble to the chat owner's panel.
    virtual engine::Routine addChatMessage(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                           std::string msg) = 0;
    virtual engine::Routine addChatPicture(I_CommandActor* chatOwner, I_CommandActor* messageOwner,
                                           std::string imgName,
                                           std::shared_ptr<const engine::Picture> picture) = 0;
    virtual void showIsTypingAMessage(I_CommandActor* chatOwner, I_CommandActor* actorTyping) = 0;
    virtual void playerTypingAMessage(I_CommandActor* chatOwner, const std::string& msg) = 0;
    // Offers the options; clears the await flag once the player has sent one.
    virtual void playerTypingChoice(I_CommandActor* chatOwner,
                                    const std::vector<std::string>& options,
                                    bool IGNORE_CHOICETYPEAWAIT) = 0;
    // Wait for a tap on the text field, on send; each clears the await flag when done.
    virtual void triggerTypeAwaitUIReaction(I_CommandActor* chatOwner) = 0;
    virtual void triggerSendAwaitUIReaction(I_CommandActor* chatOwner) = 0;
    virtual void resumeTypeAwaitUIReaction() = 0;
    virtual void resumeSendAwaitUIReaction(bool releaseNextLine) = 0;
    virtual void resumePanelOpenAwaitUIReaction() = 0;
    // The back-to-menu button's interactable state; readable from any thread.
    virtual bool goBackBtnInteractable() const = 0;
    virtual void setGoBackBtnInteractable(bool interactable) = 0;
    virtual void setNPCHeartRate(I_CommandActor* actor, float bpm) = 0;
    virtual void setNPCAPCurrentValue(I_CommandActor* actor, int points) = 0;
    virtual void showChatPanel(I_CommandActor* owner) = 0;
    virtual I_CommandActor* currentlyOpenChatPanelOwner() const = 0;
    virtual void setOnline(I_CommandActor* target) = 0;
    virtual void setOffline(I_CommandActor* target) = 0;
    // Waits for the player to open that panel, then clears the await flag.
    virtual void triggerPanelOpenAwaitUIReaction(I_CommandActor* owner) = 0;
    virtual void triggerBackToMainMenuAwaitUIReaction() = 0;
    // The player came back from the main menu: a wait for that visit is over.
    virtual void resumeBackToMainMenuAwaitUIReaction() = 0;
    // The back key: what the messenger's back button does (close the viewer, the board, or
    // go to the main menu).
    virtual void backButtonAction_topBar() = 0;
    // The player's text size changed: every text of the messenger takes it.
    virtual void applyFontSize() = 0;
    virtual void blinkAutosaveIcon() = 0;
    virtual void clearPanel(I_CommandActor* owner) = 0;
    virtual void clearAllPanels() = 0;
    virtual void openRightBar() = 0;
    virtual void closeRightBar() = 0;
    virtual void displayFakeErroMsg(bool visible) = 0;
    virtual void addChatNewMsgSeparator(I_CommandActor* owner) = 0;
    virtual void addChatLoadOldMsgSeparator(I_CommandActor* owner) = 0;
    // The group chats' cover bars over an actor, without touching its contact icon (the
    // death effects show a victim offline this way).
    virtual void setOffline_justGroupChatBackground(I_CommandActor* target) = 0;
    virtual void setOnline_justGroupChatBackground(I_CommandActor* target) = 0;
    // The contact bar, or none while the scene has none.
    virtual I_ContactBar* contactBar() = 0;
    // No picture is open over the messages and no reply of the player's is on its way (typed,
    // or waiting to be sent): a key may take the player away from the conversation.
    virtual bool isFreeToLeaveTheConversation() const = 0;
    // The panels, the open panel and the send-bar text into a save.
    virtual void updateSaveFile(GameSave& save) = 0;
};

class I_ImageViewer {
public:
    virtual ~I_ImageViewer() = default;
    // While set, tapping a picture does not open the viewer.
    virtual void setDoNotDisplay(bool doNotDisplay) = 0;
    // The messenger's back button closes an open viewer first.
    virtual bool isHidden() const = 0;
    virtual void backBtn_HideIfOpen() = 0;
};

class I_MainMenu {
public:
    virtual ~I_MainMenu() = default;
    virtual void show(bool noSlideAnimation) = 0;
    // Slides the menu away and lets the story go on (the end of the intro calls it too).
    virtual void hide() = 0;
    virtual bool IsHidden() const = 0;
    // Down at once, without the opening cinematic: the story begins (the game's --play).
    virtual void enterStory() = 0;
    virtual void setTimeOnFakeClock(const NarrativeDateTime& currTime) = 0;
    // The player's points and heart beat.
    virtual void setAPCurrentValue(int points) = 0;
    virtual void setHeartRate(float bpm) = 0;
    virtual void setHeartRateAndAPVisibility(bool isVisible) = 0;
};

class I_DebugConsole {
public:
    virtual ~I_DebugConsole() = default;
    virtual void type(const std::string& msg) = 0;
    virtual void type(const std::string& msg, double timestamp) = 0;
    // Five quick taps (or the console's key) show the console; one tap hides it.
    virtual void toggleShowHide() = 0;
    // Locked, the console takes no text and no taps (and hides if open); the settings
    // unlock it when the player's preferences allow it.
    virtual void lockDebug(bool lockIt) = 0;
    // The frame-rate counter and the per-frame refresh.
    virtual void enable() = 0;
    virtual void disable() = 0;
    // An author's edit stands behind the story (--watch): the console opens, says why, and
    // offers to go back to the last choice answered.
    virtual void offerRestartFromLastChoice(const std::string& why) = 0;
};

// Found by name after every reload; the main menu starts it each time it hides.
class I_IntroSubtitles {
public:
    virtual ~I_IntroSubtitles() = default;
    // Plays the opening cinematic once, if a new game from the start asked for it.
    virtual void run() = 0;
};

class I_Credits {
public:
    virtual ~I_Credits() = default;
    // The credits of the full story; they clear the await flag at their end.
    virtual void creditsScript_MAIN() = 0;
};

class I_PostCredits {
public:
    virtual ~I_PostCredits() = default;
    // Runs an ending after the credits; it ends in a new game.
    virtual void run(const std::string& endingName) = 0;
};

class I_LogicStorm {
public:
    virtual ~I_LogicStorm() = default;
    virtual void loadAndRun(int scriptID) = 0;
    // While set, the end of the run clears the main-menu flag.
    virtual void setIsLockingCommandScript(bool locking) = 0;
    // The messenger's back button opens and closes a running game's board.
    virtual bool isRunningALogicStormGame() const = 0;
    virtual void toggleOpenClose() = 0;
};

class I_MiniGame4 {
public:
    virtual ~I_MiniGame4() = default;
    virtual void setIsWaitingToLaunchMiniGame(bool waiting) = 0;
    // Armed by the story, the installer starts from the messenger's back button or the
    // main menu.
    virtual bool isWaitingToLaunchMiniGame() const = 0;
    virtual void firstRun() = 0;
};

// The fades release the runner themselves when the screen is fully black.
class I_MainScreenFX {
public:
    virtual ~I_MainScreenFX() = default;
    virtual void fadeToBlack(float blackScreenTime) = 0;
    virtual void fadeToBlack(float blackScreenTime, const NarrativeDateTime& from,
                             const NarrativeDateTime& to) = 0;
    virtual void fadeToBlackWithGlitch(float blackScreenTime) = 0;
    virtual void fadeToBlackWithGlitch(float blackScreenTime, const NarrativeDateTime& from,
                                       const NarrativeDateTime& to) = 0;
    virtual void glitch(float glitchTime) = 0;
    virtual void playShortCurruptedVramGlitch(float strength, int iterations) = 0;
    virtual void turnOffTheLights() = 0;
    virtual void turnOnTheLights() = 0;
    // The short glitches other screens play: a panel shown, a menu slid, a puzzle's piece.
    virtual void playShortGlitch(int iterations) = 0;
    virtual void playShorterGlitch() = 0;
    virtual void killShortGlitch() = 0;
    virtual void killShorterGlitch() = 0;
    // The glitch of a character's death, as the contact icon plays it, and its end after
    // a delay in seconds.
    virtual void NPCDeathGlitch_in() = 0;
    virtual void NPCDeathGlitch_out(float delay) = 0;
    // The Logic Storm glitch loop over the board (the intro plays it too), and its end.
    virtual void glitchIn_LogicStorm() = 0;
    virtual void glitchOut_LogicStorm() = 0;
    virtual void glitchOut() = 0;
    // One heartbeat pulse per interval, each followed by that many seconds.
    virtual void playHeartBeatGlitch(std::vector<float> intervalsInSec) = 0;
    // The splash screen's fade: out to black with the clock racing to the story's first
    // night, or back in; it leaves the story and skip mode alone.
    virtual engine::Routine IE_fadeToBlack(bool fadeOut, float speedMultiplier) = 0;
    virtual void changeBloomIntensity(float value) = 0;
    // With no name the name step is left out.
    virtual void playGameOver(const std::optional<std::string>& endingName) = 0;
};

class I_PlayerDeathEffects {
public:
    virtual ~I_PlayerDeathEffects() = default;
    virtual void playerDeath(I_CommandActor* target) = 0;
    virtual void resurrectPlayer(I_CommandActor* target) = 0;
};

class I_LoadAndSaveMenu {
public:
    virtual ~I_LoadAndSaveMenu() = default;
    // Writes an autosave into the next slot of the rotation.
    virtual void Autosave() = 0;
};

class I_LoadingScreen {
public:
    virtual ~I_LoadingScreen() = default;
    virtual bool isOpen() const = 0;
    // Raises the overlay if it is not up.
    virtual void run() = 0;
    // Marks the overlay closed and starts its hide animation.
    virtual void close() = 0;
};

// The sound manager as the scripted shutdown uses it.
class I_SoundManager {
public:
    virtual ~I_SoundManager() = default;
    virtual void addChannel_UI(const std::string& channelID,
                               const std::string& audioMixerGroup) = 0;
    virtual void loadAudioClip(const std::string& filePath, const std::string& loadedClipsTagName,
                               bool loadFromStreamingAssets) = 0;
    virtual void playChannel_UI(const std::string& channelID, const std::string& clipNameTag,
                                float pitch, bool useAudioMixerForPitchChange, bool loop,
                                bool fadeIn, float fadeSpeed) = 0;
    // The self-voicing: a new message read aloud (when it is on), and its switch.
    virtual void readMessageAloud(const I_CommandActor& sender, const std::string& text,
                                  bool isPicture) = 0;
    virtual void setSelfVoicing(bool on) = 0;
};

// Every screen part at once, for what stands in for the whole phone: the story tools' text
// stage, and test doubles.
class I_PhoneScreens : public I_ChatApp,
                       public I_ImageViewer,
                       public I_MainMenu,
                       public I_DebugConsole,
                       public I_IntroSubtitles,
                       public I_Credits,
                       public I_PostCredits,
                       public I_LogicStorm,
                       public I_MiniGame4,
                       public I_MainScreenFX,
                       public I_PlayerDeathEffects,
                       public I_LoadAndSaveMenu,
                       public I_LoadingScreen {};

// The story's waits a screen lets go of once the player has done what it waits for.
enum class Await {
    // A command's wait for the player: an option sent, a tap on the message box or on send,
    // a panel opened, the end of the credits.
    Command,
    // The hold of the main menu over the story; a Logic Storm run keeps it while it plays.
    MainMenu,
};

// The parts that load over several frames; each says when it is done.
enum class LoadingPart { ChatApp, ImageViewer, MainMenu, SoundManager };

// The story as the screens drive it. Frame loop unless noted.
class I_StorySeam {
public:
    virtual ~I_StorySeam() = default;
    virtual void releaseAwait(Await await) = 0;
    // The runner has read the story to its end, or none runs.
    virtual bool storyHasEnded() const = 0;
    // Any thread: lets the runner read its next line.
    virtual void readNextLine() = 0;
    // Any thread.
    virtual I_CommandActor* getActor(std::string_view actorTag) = 0;
    virtual const std::vector<I_CommandActor*>& getActors() const = 0;
    virtual std::optional<std::uint8_t> getFlag(std::string_view flagID) const = 0;
    virtual void setFlag(std::string_view flagID, std::uint8_t flag) = 0;
    // Any thread: a line for the debug console.
    virtual void writeToDebugConsole(std::string msg) = 0;
    // Any thread: a story line that cannot do what it says, told to its author.
    virtual void reportScriptProblem(engine::LogKind kind, const std::string& message) = 0;
    // The option the player sent.
    virtual void addChoiceResult(int resultIndex) = 0;
    // The skip button was pressed: the waits that skipping passes are let go.
    virtual void firstSkipAction_unlockSpecificAwaits() = 0;
    // Whether the back-to-menu button was locked at the call; queues the new state.
    virtual bool lockBackToMainMenuBtn(bool LOCK) = 0;
    virtual void setPauseCmdScript_forMainMenu(bool pause) = 0;
    virtual bool shouldRunIntroOnStartUp() const = 0;
    // Starts decoding a picture of the story's folder; none when it names no file there.
    virtual std::shared_ptr<const engine::PendingPicture> loadImageFileIntoTexture(
        const std::string& imageNameWithExtention) = 0;
    // The story's wait for the end of a Logic Storm run.
    virtual LogicStormAwait& logicStormAwait() = 0;
    virtual void partLoaded(LoadingPart part) = 0;
    // Any thread: work for the frame loop, dropped when the director has gone.
    virtual void queueOnFrameLoop(std::function<void()> action, std::string name) = 0;
    // Any thread: a sound command was queued (the runner's pacing counts it).
    virtual void soundManagerAction() = 0;
    // Where routines that outlive their screen (a fade past its panel) run, or none while
    // the director is not active.
    virtual engine::Component* routineHost() = 0;
};

// The player's settings, as the screens read and change them.
class I_SettingsView {
public:
    virtual ~I_SettingsView() = default;
    // None until the director has read them at start-up.
    virtual GameSettings* settings() const = 0;
    // The player holds the skip button (any thread).
    virtual bool isSkipping() const = 0;
    // The reading speed of the settings, within its range.
    virtual float readSpeed() const = 0;
    // The player's preferences, or a tester's run, allow the debug console.
    virtual bool debugConsoleAllowed() const = 0;
};

// Parts that add their state to a save: the player, the sound manager.
class I_SaveContributor {
public:
    virtual ~I_SaveContributor() = default;
    virtual void updateSaveFile(GameSave& save) = 0;
};

// The game being played, the save files' folder, and the ways into another game.
class I_SavesSeam {
public:
    virtual ~I_SavesSeam() = default;
    // The record being played, or none before the first game.
    virtual std::shared_ptr<GameSave> currentSave() const = 0;
    // Every part's state into the record (the screens', the player's, the sound's).
    virtual void updateSaveFile(GameSave& save) = 0;
    // Makes the record the game being played and reloads the scene into it.
    virtual void loadToGame(std::shared_ptr<GameSave> save) = 0;
    virtual void loadLatestAutoSave() = 0;
    // Whether an answered choice is kept to go back to.
    virtual bool canGoBackToTheLastChoice() const = 0;
    // Loads the moment the newest answered choice was offered, through the same record and
    // reader as a save file, opening on the messages; false when there is none or it does
    // not read.
    virtual bool backToTheLastChoice() = 0;
    virtual void newGameFromTheStart(bool playIntro) = 0;
    virtual void quitApplication() = 0;
    virtual const std::string& persistantDataFolderPath() const = 0;
    virtual const std::string& assetFolderPath() const = 0;
    // The scene has been reloaded at least once since the game started.
    virtual bool hasReloaded() const = 0;
    // What a new save's name tells: the chapter and the minutes played.
    virtual std::uint8_t chapter() const = 0;
    virtual float playTimeInMinutes() const = 0;
};

// The other screen parts, each none while the scene lacks it.
class I_ScreenPartsView {
public:
    virtual ~I_ScreenPartsView() = default;
    virtual I_ChatApp* chatApp() const = 0;
    virtual I_MainMenu* mainMenu() const = 0;
    virtual I_DebugConsole* debugConsole() const = 0;
    virtual I_IntroSubtitles* intro() const = 0;
    virtual I_LogicStorm* logicStorm() const = 0;
    virtual I_MiniGame4* miniGame4() const = 0;
    virtual I_MainScreenFX* screenFX() const = 0;
    virtual I_SoundManager* soundManager() const = 0;
};

// Everything the director offers the screens.
class ScreenSeams : public I_StorySeam,
                    public I_SettingsView,
                    public I_SavesSeam,
                    public I_ScreenPartsView {};

// A screen component that reaches the director only through its seams. The director hands
// them to every such component of its scenes each time it finds its screen parts (at every
// scene load); a component cloned from a template keeps the template's. Read from any
// thread once handed over.
class UsesScreenSeams {
public:
    UsesScreenSeams() = default;
    UsesScreenSeams(const UsesScreenSeams& other)
        : seams_(other.seams_.load()), holder_(other.holder_) {}
    UsesScreenSeams& operator=(const UsesScreenSeams& other) {
        seams_.store(other.seams_.load());
        holder_ = other.holder_;
        return *this;
    }
    virtual ~UsesScreenSeams() = default;

    // `holder` is the component the seams live on: once it has gone the seams read as none.
    void attachSeams(ScreenSeams* seams, engine::Component* holder) {
        holder_ = holder;
        seams_.store(seams);
    }
    // None before the director has found the scene, in a scene without one, and once it
    // has gone.
    ScreenSeams* seams() const { return holder_ ? seams_.load() : nullptr; }

private:
    std::atomic<ScreenSeams*> seams_{nullptr};
    engine::Handle<engine::Component> holder_;
};

// The seams of the screen a routine's handle names, or none once it has gone.
template <typename Handle>
ScreenSeams* seamsOf(const Handle& screen) {
    const auto* part = screen.get();
    return part != nullptr ? part->seams() : nullptr;
}

}  // namespace game
