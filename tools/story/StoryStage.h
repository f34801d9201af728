// StoryStage: every screen part of the phone as text. It prints what the story shows and
// plays the player: taps the message box, presses send, opens the awaited panel, picks
// options, and lets set pieces end at once so the story goes on.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "game/GameSave.h"
#include "game/NarrativeTime.h"
#include "game/ScreenParts.h"
#include "tools/story/StoryLogicStorm.h"

namespace game {
class Game;
}

namespace story {

// A story time as a transcript line shows it: "%9.2f" of its seconds.
void appendStoryTime(std::string& out, double seconds);

class Transcript {
public:
    // Buffered, the lines gather in memory and reach the stream in large pieces (a run
    // writes a line every few microseconds); unbuffered, each line reaches it at once, as a
    // player at the terminal reads it.
    explicit Transcript(std::ostream& out, bool buffered = false)
        : out_(out), buffered_(buffered) {}
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    // Whatever way the run ends, no line is left behind.
    ~Transcript();
    // Any thread: one event a line, stamped with virtual and narrative time.
    void event(std::string_view text);
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // Any thread: a log line for the error stream, written whole between two events, so that
    // both streams sent to one file never cut an event's line in two, and after every event
    // before it, so that they keep their order.
    void aside(std::ostream& err, std::string_view text);
    // Any thread: the lines held so far reach the stream (before others write to it).
    void flush();

private:
    void writeHeld();  // with the mutex held

    std::ostream& out_;
    const bool buffered_;
    std::mutex mutex_;
    std::string held_;  // the lines not yet written, when buffered
    bool quiet_ = false;
    // The narrative time changes now and then; its text is made once for each.
    game::NarrativeDateTime shownTime_;
    std::string shownTimeText_;
    // Whose flags and at which of their changes the time was read.
    const game::Game* timeOf_ = nullptr;
    std::uint64_t timeChanges_ = 0;
    std::string line_;
};

struct StageShared {
    Transcript* transcript = nullptr;
    std::vector<int> choices;
    std::size_t nextChoice = 0;
    bool random = false;
    std::mt19937 generator;
    std::string ending;  // set when a set piece ends the story
    // Set, with the ending, when the options cannot be followed (a choice out of range).
    std::string failure;
    std::function<std::string()> where;  // the line the story stands at, as FILE:LINE
    LogicStormPlay logicStorm = LogicStormPlay::Solve;
    // Armed by the story; the stage stands in for every screen, one object per screen's
    // name, so what they share lives here.
    bool installerArmed = false;
    // What each conversation holds, as the chat app's save keeps it (owner tag and text, the
    // newest 60): the stage saves and restores the story as the game does. A queue: the
    // oldest goes as each new one comes.
    std::map<std::string, std::deque<game::KeyValuePair<std::string, std::string>>, std::less<>>
        panels;
    // Set pieces playing out in story time (a Logic Storm run): the story waiting for one is
    // not stuck. Frame loop only.
    int setPiecesRunning = 0;
    // A player at a terminal answers each choice (none: the answers of --choices, --random or
    // the first); no answer stops the run. Frame loop.
    std::function<std::optional<int>(const std::string& panel,
                                     const std::vector<std::string>& options)>
        askChoice;
};

// The option the player picks of a choice of `count`: the next of --choices, else at random
// (--random), else the first. An answer the choice does not offer ends the run, saying where.
int pickChoice(StageShared& shared, std::size_t count);

class StoryStage final : public engine::Cloneable<StoryStage>,
                         public game::I_PhoneScreens,
                         public game::UsesScreenSeams {
public:
    explicit StoryStage(StageShared* shared) : shared_(shared) {}
    StoryStage(const StoryStage& other)
        : Cloneable(other), UsesScreenSeams(other), shared_(other.shared_) {}
    ~StoryStage() override;

    // The chat app.
    engine::Routine addChatMessage(script::I_CommandActor* chatOwner,
                                   script::I_CommandActor* messageOwner, std::string msg) override;
    engine::Routine addChatPicture(script::I_CommandActor* chatOwner,
                                   script::I_CommandActor* messageOwner, std::string imgName,
                                   std::shared_ptr<const engine::Picture> picture) override;
    void showIsTypingAMessage(script::I_CommandActor* chatOwner,
                              script::I_CommandActor* typing) override;
    void playerTypingAMessage(script::I_CommandActor* chatOwner, const std::string& msg) override;
    void playerTypingChoice(script::I_CommandActor* chatOwner,
                            const std::vector<std::string>& options, bool ignore) override;
    void triggerTypeAwaitUIReaction(script::I_CommandActor* chatOwner) override;
    void triggerSendAwaitUIReaction(script::I_CommandActor* chatOwner) override;
    void triggerPanelOpenAwaitUIReaction(script::I_CommandActor* owner) override;
    void triggerBackToMainMenuAwaitUIReaction() override;
    void resumeTypeAwaitUIReaction() override { release("AWAIT type ended by skip"); }
    void resumeSendAwaitUIReaction(bool) override { release("AWAIT send ended by skip"); }
    void resumePanelOpenAwaitUIReaction() override { release("AWAIT panel ended by skip"); }
    bool goBackBtnInteractable() const override { return goBack_.load(); }
    void setGoBackBtnInteractable(bool interactable) override { goBack_.store(interactable); }
    void setNPCHeartRate(script::I_CommandActor* actor, float bpm) override;
    void setNPCAPCurrentValue(script::I_CommandActor* actor, int points) override;
    void showChatPanel(script::I_CommandActor* owner) override;
    script::I_CommandActor* currentlyOpenChatPanelOwner() const override { return open_; }
    void setOnline(script::I_CommandActor* target) override;
    void setOffline(script::I_CommandActor* target) override;
    void blinkAutosaveIcon() override {}
    void clearPanel(script::I_CommandActor* owner) override;
    void clearAllPanels() override;
    void openRightBar() override { say("CONTACTS shown"); }
    void closeRightBar() override { say("CONTACTS hidden"); }
    // The text stage has no main menu to come back from, no back key and no text to size.
    void resumeBackToMainMenuAwaitUIReaction() override {}
    void backButtonAction_topBar() override {}
    void applyFontSize() override {}
    void displayFakeErroMsg(bool visible) override {
        say(visible ? "ERROR MESSAGE shown" : "ERROR MESSAGE hidden");
    }
    void addChatNewMsgSeparator(script::I_CommandActor* owner) override;
    void addChatLoadOldMsgSeparator(script::I_CommandActor* owner) override;
    // Only the screens call these on each other; the text stage is every screen at once, so
    // they reach nothing the transcript shows.
    void setOffline_justGroupChatBackground(script::I_CommandActor*) override {}
    void setOnline_justGroupChatBackground(script::I_CommandActor*) override {}
    game::I_ContactBar* contactBar() override { return nullptr; }
    // The stage shows no pictures and types every reply at once.
    bool isFreeToLeaveTheConversation() const override { return true; }
    bool isHidden() const override { return true; }
    void backBtn_HideIfOpen() override {}
    void hide() override {}
    void toggleShowHide() override {}
    void lockDebug(bool) override {}
    void enable() override {}
    void disable() override {}
    // The story tool does not watch its scripts for edits.
    void offerRestartFromLastChoice(const std::string&) override {}
    bool isRunningALogicStormGame() const override { return stormRuns_ > 0; }
    void toggleOpenClose() override {}
    bool isWaitingToLaunchMiniGame() const override { return shared_->installerArmed; }
    void firstRun() override {}
    void playShortGlitch(int) override {}
    void playShorterGlitch() override {}
    void NPCDeathGlitch_in() override {}
    void killShortGlitch() override {}
    void killShorterGlitch() override {}
    void NPCDeathGlitch_out(float) override {}
    void glitchIn_LogicStorm() override {}
    void glitchOut_LogicStorm() override {}
    void glitchOut() override {}
    void playHeartBeatGlitch(std::vector<float>) override {}
    engine::Routine IE_fadeToBlack(bool, float) override { return {}; }
    void changeBloomIntensity(float) override {}
    void updateSaveFile(game::GameSave& save) override;
    // The picture viewer.
    void setDoNotDisplay(bool) override {}
    // The main menu: the player leaves it at once.
    void show(bool) override {}
    bool IsHidden() const override { return true; }
    void enterStory() override {}
    void setTimeOnFakeClock(const game::NarrativeDateTime&) override {}
    void setAPCurrentValue(int points) override;
    void setHeartRate(float bpm) override;
    void setHeartRateAndAPVisibility(bool) override {}
    // The debug console: its trace stays out of the transcript.
    void type(const std::string&) override {}
    void type(const std::string&, double) override {}
    // Set pieces end at once.
    void creditsScript_MAIN() override;
    void run(const std::string& endingName) override;
    void loadAndRun(int scriptID) override;
    void setIsLockingCommandScript(bool locking) override;
    void setIsWaitingToLaunchMiniGame(bool waiting) override;
    void fadeToBlack(float t) override;
    void fadeToBlack(float t, const game::NarrativeDateTime& from,
                     const game::NarrativeDateTime& to) override;
    void fadeToBlackWithGlitch(float t) override;
    void fadeToBlackWithGlitch(float t, const game::NarrativeDateTime& from,
                               const game::NarrativeDateTime& to) override;
    void glitch(float t) override;
    void playShortCurruptedVramGlitch(float strength, int iterations) override;
    void turnOffTheLights() override { say("LIGHTS off"); }
    void turnOnTheLights() override { say("LIGHTS on"); }
    void playGameOver(const std::optional<std::string>& endingName) override;
    void playerDeath(script::I_CommandActor* target) override;
    void resurrectPlayer(script::I_CommandActor* target) override;
    void Autosave() override;
    bool isOpen() const override { return false; }
    void run() override {}
    void close() override {}

protected:
    // The stage's parts are ready as soon as every object has woken.
    void start() override;

private:
    void say(const std::string& text) const { shared_->transcript->event(text); }
    void keep(script::I_CommandActor* chatOwner, script::I_CommandActor* from, std::string text);
    void keep(const std::string& chatOwnerTag, const std::string& fromTag, std::string text);
    // The line being made for the transcript, kept for its capacity.
    std::string line_;
    void release(const std::string& how);
    // True, and the await let go, when `owner` has no panel to answer it in.
    bool letsGoWithoutAPanel(script::I_CommandActor* owner, const std::string& what);
    // One run of Logic Storm as the board plays it, in story time; its end releases an
    // await that waits for it.
    static engine::Routine playLogicStorm(engine::Handle<StoryStage> self, int scriptID);

    StageShared* shared_;
    // The runs of one scene share the interrogation's record, as the board's do.
    std::unique_ptr<minigames::LogicStormFlags> stormFlags_;
    std::unique_ptr<LogicStormSolver> storm_;
    int stormRuns_ = 0;  // runs going on (a run started while another goes)
    script::I_CommandActor* open_ = nullptr;
    std::atomic<bool> goBack_{true};
    int autosaves_ = 0;
};

}  // namespace story
