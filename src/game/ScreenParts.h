// The screen parts the director drives, each seen through the operations the director and
// its GAME commands call. The parts themselves (messenger, menus, effects, mini-games) live
// in the folders above and implement these on their components; the director finds them
// by object name at every start-up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Picture.h"
#include "engine/core/Routine.h"

#include "game/NarrativeTime.h"
#include "script/I_CommandActor.h"

namespace game {

struct GameSave;
using script::I_CommandActor;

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
    virtual void blinkAutosaveIcon() = 0;
    virtual void clearPanel(I_CommandActor* owner) = 0;
    virtual void clearAllPanels() = 0;
    virtual void openRightBar() = 0;
    virtual void closeRightBar() = 0;
    virtual void displayFakeErroMsg(bool visible) = 0;
    virtual void addChatNewMsgSeparator(I_CommandActor* owner) = 0;
    virtual void addChatLoadOldMsgSeparator(I_CommandActor* owner) = 0;
    // The panels, the open panel and the send-bar text into a save.
    virtual void updateSaveFile(GameSave& save) = 0;
};

class I_ImageViewer {
public:
    virtual ~I_ImageViewer() = default;
    // While set, tapping a picture does not open the viewer.
    virtual void setDoNotDisplay(bool doNotDisplay) = 0;
};

class I_MainMenu {
public:
    virtual ~I_MainMenu() = default;
    virtual void show(bool noSlideAnimation) = 0;
    virtual bool IsHidden() const = 0;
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
};

// Found by name after every reload; the main menu starts it.
class I_IntroSubtitles {
public:
    virtual ~I_IntroSubtitles() = default;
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
};

class I_MiniGame4 {
public:
    virtual ~I_MiniGame4() = default;
    virtual void setIsWaitingToLaunchMiniGame(bool waiting) = 0;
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

}  // namespace game
