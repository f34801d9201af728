// The text stage.
#include "tools/story/StoryStage.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <iterator>

#include "engine/core/Clock.h"
#include "engine/core/ScopeGuard.h"
#include "game/AwaitRules.h"
#include "game/Game.h"
#include "minigames/LogicStorm.h"
#include "minigames/MiniGame4.h"
#include "save/GameSaveFiles.h"
#include "script/CommandScript_cmdNames.h"

namespace story {

namespace {

// A null actor becomes "?", so the lines that name actors can be printed without checking first.
// The "?" is for the transcript: code that stores a tag or looks one up tests the actor itself.
std::string tagOf(const script::I_CommandActor* actor) {
    return actor != nullptr ? actor->getCmdNameTag() : "?";
}

// Needs a living director, since the instance is dereferenced unchecked. Transcript::event can run
// without one and so asks for the instance itself.
game::Game& director() {
    return *game::Game::Instance();
}

}  // namespace

// Appends the seconds with two decimals, right-aligned to nine characters. 0.5 is 2^52 * 2^-53:
// scaled is 100 * 2^52, the shift by 53 gives 50 with no rest, and the text is "0.50" after five
// spaces. 0.125 comes to 12.5 hundredths, a tie, and is left to fmt.
void appendStoryTime(std::string& out, double seconds) {
    // A double is m * 2^e exactly; m * 100 fits 60 bits, so its whole hundredths and the
    // fraction left over are exact in integers. The rounding is then plain but at a tie,
    // where formatters may differ in rule: those (and what is out of range) go to fmt.
    if (seconds >= 0 && seconds < 1e9) {
        const auto bits = std::bit_cast<std::uint64_t>(seconds);
        const auto biased = static_cast<int>(bits >> 52);
        std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        int exponent = -1074;
        // A normal double has an implied top bit, added here, and its exponent is biased by 1023
        // over a 52-bit fraction, hence 1075. With a zero exponent field there is no implied bit
        // and the scale stays at 2^-1074.
        if (biased != 0) {
            mantissa |= std::uint64_t{1} << 52;
            exponent = biased - 1075;
        }
        const std::uint64_t scaled = mantissa * 100;
        std::uint64_t hundredths = 0;
        bool tie = false;
        if (exponent >= 0) {
            hundredths = scaled << exponent;  // below 1e11: no bit is lost
        } else if (exponent > -64) {
            // The branch's bound keeps the shift at 63 or less, as shifting a 64-bit value by 64
            // is undefined. The bits shifted out are the fraction of a hundredth, and half is
            // exactly one half on that scale, so comparing the two decides the rounding with no
            // floating-point step.
            const int shift = -exponent;
            const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
            const std::uint64_t half = std::uint64_t{1} << (shift - 1);
            hundredths = (scaled >> shift) + (rest > half ? 1U : 0U);
            tie = rest == half;
        }  // else below 2^-11 of a hundredth: 0
        if (!tie) {
            // Written from the last digit back: two decimals, the point, the whole seconds.
            char text[24];
            char* const end = text + sizeof text;
            char* at = end;
            *--at = static_cast<char>('0' + hundredths % 10);
            *--at = static_cast<char>('0' + hundredths / 10 % 10);
            *--at = '.';
            std::uint64_t whole = hundredths / 100;
            // The body runs once even for zero, so times under a second keep their leading 0, as
            // in "0.50".
            do {
                *--at = static_cast<char>('0' + whole % 10);
                whole /= 10;
            } while (whole != 0);
            const auto length = static_cast<std::size_t>(end - at);
            // Nine is a minimum width, as in the fmt format below: a longer number is written
            // whole and pushes the rest of the line to the right.
            if (length < 9) {
                out.append(9 - length, ' ');
            }
            out.append(at, length);
            return;
        }
    }
    // Takes ties, negative values, anything from 1e9 up and NaN, which fails both comparisons
    // above. The width and precision must stay equal to those of the hand-written path, or the
    // stamps would differ in shape from line to line.
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:9.2f}"), seconds);
}

namespace {
// Lines held before they are written: a quarter of a megabyte, some 3000 lines.
constexpr std::size_t heldLimit = std::size_t{256} << 10;
}  // namespace

// Builds the whole line in a reused buffer under the lock, then writes it through or adds it to
// the held text. Lines from several threads therefore never mix within a line, and the cached
// narrative time is guarded by the same lock.
void Transcript::event(std::string_view text) {
    if (quiet_) {
        return;
    }
    game::Game* const game = game::Game::Instance();
    std::lock_guard lock(mutex_);
    // The narrative time is made of flags: read again, and written out, only once they moved.
    const std::uint64_t changes = game != nullptr ? game->storyFlags().changeCount() : 0;
    // Three things make the cached stamp stale: nothing formatted yet, another director than the
    // last time, or a changed flag count. The director is compared too because a new one may
    // happen to have the same count.
    if (shownTimeText_.empty() || game != timeOf_ || changes != timeChanges_) {
        const game::NarrativeDateTime now =
            game != nullptr ? game->getCurrentNarrativeTime() : game::fallbackNarrativeTime;
        timeOf_ = game;
        timeChanges_ = changes;
        // A flag may move without moving the clock, so the text is formatted again only when the
        // time itself differs.
        if (shownTimeText_.empty() || now != shownTime_) {
            shownTime_ = now;
            shownTimeText_ = game::formatNarrativeTime(now);
        }
    }
    line_.clear();
    line_ += '[';
    appendStoryTime(line_, engine::Time::unscaledTime());
    line_ += "s | ";
    line_ += shownTimeText_;
    line_ += "] ";
    line_ += text;
    line_ += '\n';
    if (!buffered_) {
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        return;
    }
    held_ += line_;
    // The limit is tested after the line is added, so the held text can pass it by part of one
    // line, and lines are never split between two writes.
    if (held_.size() >= heldLimit) {
        writeHeld();
    }
}

Transcript::~Transcript() {
    // An exception that leaves a destructor ends the process, so one thrown by the last flush has
    // to be caught here.
    try {
        flush();
    } catch (...) {
        // A stream that throws on the way out has nothing more to take.
    }
}

// Takes no lock itself: the callers that share the transcript hold the mutex already.
void Transcript::writeHeld() {
    if (!held_.empty()) {
        out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
        held_.clear();
    }
}

void Transcript::flush() {
    std::lock_guard lock(mutex_);
    writeHeld();
    out_.flush();
}

// Puts a line on the other stream in its right place: all that is held goes out and is flushed
// first, and the lock is kept until the text is written. The two steps of flush() are repeated
// here because flush() takes the same mutex.
void Transcript::aside(std::ostream& err, std::string_view text) {
    std::lock_guard lock(mutex_);
    writeHeld();
    out_.flush();
    err.write(text.data(), static_cast<std::streamsize>(text.size()));
    err.flush();
}

// The same class serves several scene objects, and the object's name decides which part this one
// stands for. Each reports its part as loaded; an object with another name does nothing.
void StoryStage::start() {
    game::Game& game = director();
    const std::string& name = gameObject().name();
    if (name == game.objectNameOf(game::LoadingPart::ChatApp)) {
        // A loaded save brings back what the conversations held, the panel on screen and an
        // armed installer.
        shared_->panels.clear();
        // The restoring comes before partLoaded, so the conversations are in place when the
        // director learns that the part is ready. With no save the panels stay empty and the
        // installer keeps its state.
        if (const std::shared_ptr<game::GameSave>& save = game.currentSave()) {
            if (save->dialog) {
                for (const auto& entry : *save->dialog) {
                    if (entry.Value.ownerAndMessage) {
                        shared_->panels[entry.Key].assign(entry.Value.ownerAndMessage->begin(),
                                                          entry.Value.ownerAndMessage->end());
                    }
                }
            }
            if (save->currentlyOpenChatPanelTag) {
                open_ = game.getActor(*save->currentlyOpenChatPanelTag);
            }
            shared_->installerArmed = save->installerArmed;
        }
        game.partLoaded(game::LoadingPart::ChatApp);
    } else if (name == game.objectNameOf(game::LoadingPart::ImageViewer)) {
        game.partLoaded(game::LoadingPart::ImageViewer);
    } else if (name == game.objectNameOf(game::LoadingPart::MainMenu)) {
        game.partLoaded(game::LoadingPart::MainMenu);
    }
}

// Lets a command's await go. The line is printed first, so it stands in the transcript before
// anything the story does next.
void StoryStage::release(const std::string& how) {
    say(how);
    director().releaseAwait(game::Await::Command);
}

// Answers from the seeded generator, else from the given list, else with the first option. The
// real screens' player uses it too, so both take the same answers in the same order. Needs a count
// of at least one, for the remainder and for the clamp's upper bound.
int pickChoice(StageShared& shared, std::size_t count) {
    int choice = 0;
    if (shared.random) {
        // Logic Storm and the installer draw from this same generator, so one draw more or less
        // anywhere changes the later answers of a seeded run.
        choice = static_cast<int>(shared.generator() % count);
    } else if (shared.nextChoice < shared.choices.size()) {
        choice = shared.choices[shared.nextChoice++];
        if (choice < 0 || static_cast<std::size_t>(choice) >= count) {
            // An answer the choice does not offer: the run stops and says where.
            shared.failure =
                fmt::format("--choices: answer {} for the choice at {}, which offers {} options",
                            choice, shared.where ? shared.where() : std::string("?"), count);
            shared.ending = shared.failure;
        }
    }
    // Callers index their options with the result, so it is brought into range even after a
    // failure: answer 5 of 3 options records the failure and still returns 2.
    return std::clamp(choice, 0, static_cast<int>(count) - 1);
}

// With either actor missing nothing is remembered, so the "?" that the transcript prints never
// gets into a save as a tag.
void StoryStage::keep(script::I_CommandActor* chatOwner, script::I_CommandActor* from,
                      std::string text) {
    if (chatOwner == nullptr || from == nullptr) {
        return;
    }
    keep(chatOwner->getCmdNameTag(), from->getCmdNameTag(), std::move(text));
}

void StoryStage::keep(const std::string& tag, const std::string& fromTag, std::string text) {
    auto it = shared_->panels.find(tag);
    if (it == shared_->panels.end()) {
        it =
            shared_->panels.emplace(tag, std::deque<game::KeyValuePair<std::string, std::string>>())
                .first;
    }
    auto& list = it->second;
    list.push_back({fromTag, std::move(text)});
    // Each conversation keeps its latest messages: the 61st pushes out the first. One is dropped
    // for each one added, so a longer list restored from a save keeps its length.
    if (list.size() > 60) {
        list.pop_front();
    }
}

// A coroutine only because the interface asks for one: it never suspends, so the message is shown
// and kept in a single step.
engine::Routine StoryStage::addChatMessage(script::I_CommandActor* chatOwner,
                                           script::I_CommandActor* messageOwner, std::string msg) {
    if (!game::hasAChatPanel(chatOwner)) {
        // As on the phone: a conversation with no panel shows nothing.
        say(fmt::format("NOT SHOWN {} <- {}: {} (no conversation panel)", tagOf(chatOwner),
                        tagOf(messageOwner), msg));
        co_return;
    }
    const std::string owner = tagOf(chatOwner);
    const std::string from = tagOf(messageOwner);
    line_.clear();
    line_.append("MSG ").append(owner).append(" <- ").append(from).append(": ").append(msg);
    say(line_);
    // The sender's tag is already "?" here if there is none, and the overload taking strings would
    // store it, so the actor is tested first. The text is moved only now, after the line was built
    // from it.
    if (messageOwner != nullptr) {
        keep(owner, from, std::move(msg));
    }
    co_return;
}

engine::Routine StoryStage::addChatPicture(script::I_CommandActor* chatOwner,
                                           script::I_CommandActor* messageOwner,
                                           std::string imgName,
                                           std::shared_ptr<const engine::Picture> picture) {
    if (!game::hasAChatPanel(chatOwner)) {
        say(fmt::format("NOT SHOWN {} <- {}: {} (no conversation panel)", tagOf(chatOwner),
                        tagOf(messageOwner), imgName));
        co_return;
    }
    say(fmt::format("PICTURE {} <- {}: {} ({}x{})", tagOf(chatOwner), tagOf(messageOwner), imgName,
                    picture->width, picture->height));
    // The prefix tells a picture from a text in the saved conversation: a picture named A is kept
    // as "IMAGE@A". The separators are stored in the same way.
    keep(chatOwner, messageOwner, "IMAGE@" + imgName);
    co_return;
}

void StoryStage::showIsTypingAMessage(script::I_CommandActor* chatOwner,
                                      script::I_CommandActor* typing) {
    say(fmt::format("TYPING {} in {}", tagOf(typing), tagOf(chatOwner)));
}

void StoryStage::playerTypingAMessage(script::I_CommandActor* chatOwner, const std::string& msg) {
    say(fmt::format("PLAYER TYPES in {}: {}", tagOf(chatOwner), msg));
}

// True means that the await has already been let go, and the caller must return at once; going on
// would release it a second time. For a choice it also means that no answer is used up and no
// result recorded.
bool StoryStage::letsGoWithoutAPanel(script::I_CommandActor* owner, const std::string& what) {
    if (game::hasAChatPanel(owner)) {
        return false;
    }
    release(
        fmt::format("AWAIT {} in {}: it has no conversation panel; let go", what, tagOf(owner)));
    return true;
}

void StoryStage::playerTypingChoice(script::I_CommandActor* chatOwner,
                                    const std::vector<std::string>& options, bool ignore) {
    if (letsGoWithoutAPanel(chatOwner, "choice")) {
        return;
    }
    int choice = 0;
    if (shared_->askChoice) {
        const std::optional<int> answer = shared_->askChoice(tagOf(chatOwner), options);
        if (!answer) {
            // Without an answer the ending is set, but the call still finishes with option 0, so a
            // result is recorded and the await released as usual.
            shared_->ending = "stopped by the player";
        }
        // A terminal answer out of range is moved to the nearest option and is no failure, unlike
        // one from the list in pickChoice.
        choice = std::clamp(answer.value_or(0), 0, static_cast<int>(options.size()) - 1);
    } else {
        choice = pickChoice(*shared_, options.size());
    }
    std::string list;
    for (const std::string& option : options) {
        list += (list.empty() ? "" : " | ") + option;
    }
    // The result is recorded before the await is released, so the story finds the answer when it
    // goes on.
    director().addChoiceResult(choice);
    release(fmt::format("CHOICE in {}{}: [{}] -> {}: {}", tagOf(chatOwner),
                        ignore ? " (no typing)" : "", list, choice,
                        options[static_cast<std::size_t>(choice)]));
}

void StoryStage::triggerTypeAwaitUIReaction(script::I_CommandActor* chatOwner) {
    if (letsGoWithoutAPanel(chatOwner, "tap on the message box")) {
        return;
    }
    release(fmt::format("AWAIT tap on the message box in {}: tapped", tagOf(chatOwner)));
}

void StoryStage::triggerSendAwaitUIReaction(script::I_CommandActor* chatOwner) {
    if (letsGoWithoutAPanel(chatOwner, "send")) {
        return;
    }
    release(fmt::format("AWAIT send in {}: sent", tagOf(chatOwner)));
}

// Goes through showChatPanel, so the panel also becomes the open one that a save records. If it
// was open already, only the await's line is printed.
void StoryStage::triggerPanelOpenAwaitUIReaction(script::I_CommandActor* owner) {
    showChatPanel(owner);
    release(fmt::format("AWAIT panel {}: opened", tagOf(owner)));
}

void StoryStage::triggerBackToMainMenuAwaitUIReaction() {
    if (shared_->installerArmed) {
        // Going back launches the armed installer; its puzzle is played as Logic Storm's
        // runs are: solved, left unsolved, or either at random.
        shared_->installerArmed = false;
        // Both flags are set before the pause is lifted below, so the lines that follow can
        // already test them.
        game::Game& game = director();
        game.setFlag(minigames::MiniGame4::kInstalledFlag, 1);
        // The generator is drawn from only in random mode; in the other modes the puzzle leaves
        // the sequence of random choices as it was.
        const bool solved =
            shared_->logicStorm == LogicStormPlay::Solve ||
            (shared_->logicStorm == LogicStormPlay::Random && shared_->generator() % 2 == 0);
        game.setFlag(minigames::MiniGame4::kCompletedFlag, solved ? 1 : 0);
        say(solved ? "INSTALLER installed, its puzzle solved"
                   : "INSTALLER installed, its puzzle left unsolved");
    }
    say("AWAIT back to the main menu: went and came back");
    // This wait is a pause of the script and not a command's await, so it is lifted here and does
    // not go through release().
    director().setPauseCmdScript_forMainMenu(false);
}

void StoryStage::setNPCHeartRate(script::I_CommandActor* actor, float bpm) {
    say(fmt::format("HEART {} {} bpm", tagOf(actor), bpm));
}

void StoryStage::setNPCAPCurrentValue(script::I_CommandActor* actor, int points) {
    say(fmt::format("POINTS {} {}", tagOf(actor), points));
}

// Asking for the panel that is already open prints nothing. The owner is remembered for
// updateSaveFile, which writes its tag into the save.
void StoryStage::showChatPanel(script::I_CommandActor* owner) {
    if (owner != open_) {
        open_ = owner;
        say("PANEL " + tagOf(owner));
    }
}

void StoryStage::setOnline(script::I_CommandActor* target) {
    say("ONLINE " + tagOf(target));
}
void StoryStage::setOffline(script::I_CommandActor* target) {
    say("OFFLINE " + tagOf(target));
}
// Forgets the conversation altogether, so the next save has no entry for it. The panel stays the
// open one.
void StoryStage::clearPanel(script::I_CommandActor* owner) {
    say("CLEAR " + tagOf(owner));
    if (owner != nullptr) {
        shared_->panels.erase(owner->getCmdNameTag());
    }
}
void StoryStage::clearAllPanels() {
    say("CLEAR all panels");
    shared_->panels.clear();
}
// The separator is kept as a picture entry sent by the player, because a saved conversation holds
// nothing but pairs of sender and text.
void StoryStage::addChatNewMsgSeparator(script::I_CommandActor* owner) {
    say("SEPARATOR new messages in " + tagOf(owner));
    keep(owner, director().getActor(script::CommandScript_cmdNames::ACTORTAG_PLAYER),
         "IMAGE@#NewMsgSeparator");
}
void StoryStage::addChatLoadOldMsgSeparator(script::I_CommandActor* owner) {
    say("SEPARATOR older messages in " + tagOf(owner));
    keep(owner, director().getActor(script::CommandScript_cmdNames::ACTORTAG_PLAYER),
         "IMAGE@#OldMsgSeparator");
}

// The counterpart of start(): what is written here is what a resumed run reads back. With no panel
// open, the tag already in the record is left alone.
void StoryStage::updateSaveFile(game::GameSave& save) {
    if (open_ != nullptr) {
        save.currentlyOpenChatPanelTag = open_->getCmdNameTag();
    }
    std::vector<game::KeyValuePair<std::string, game::ChatPanelSavedInfo>> dialog;
    for (const auto& [tag, messages] : shared_->panels) {
        game::ChatPanelSavedInfo info;
        info.ownerAndMessage.emplace(messages.begin(), messages.end());
        // The stage has no cover bars: a group's bars are the scene's, and an absent list
        // leaves them as the scene's start and the members' online states make them.
        info.charCoverBars_activeBars.reset();
        dialog.push_back({tag, std::move(info)});
    }
    // Replaces the record's whole list, so conversations cleared since the last save do not come
    // back from it.
    save.dialog = std::move(dialog);
}

void StoryStage::setAPCurrentValue(int points) {
    say(fmt::format("POINTS PLAYER {}", points));
}
void StoryStage::setHeartRate(float bpm) {
    say(fmt::format("HEART PLAYER {} bpm", bpm));
}

void StoryStage::creditsScript_MAIN() {
    release("CREDITS rolled");
}

// The ending's text goes into the shared state, where the credits' end in creditsScript_MAIN only
// releases an await.
void StoryStage::run(const std::string& endingName) {
    say("ENDING " + endingName);
    shared_->ending = "RUN_POSTCREDITS " + endingName;
}

StoryStage::~StoryStage() = default;

// The solver is made at the first run and used again for later ones. Its callbacks hold this
// stage's pointer, which is sound because the stage owns the solver.
void StoryStage::loadAndRun(int scriptID) {
    if (!storm_) {
        stormFlags_ = std::make_unique<minigames::DirectorFlags>(this);
        storm_ = std::make_unique<LogicStormSolver>(
            *stormFlags_, shared_->logicStorm, shared_->generator,
            [this](const std::string& line) { say(line); },
            [this](const std::string& line) {
                game::Game& game = director();
                script::I_CommandActor* room = game.getActor("GROUPCHAT_ROOM1");
                script::I_CommandActor* bot = game.getActor("RULE_BOT");
                if (room == nullptr || bot == nullptr) {
                    say("LOGIC STORM: the story has no GROUPCHAT_ROOM1 or RULE_BOT to reveal "
                        "the answers to");
                    return;
                }
                // The reveal runs as a routine of the director, so the answer enters the room as
                // an ordinary message and the solver's callback returns without waiting for it.
                game.startRoutine(addChatMessage(room, bot, line), "story.logicStormReveal");
            });
    }
    // Announced before the routine starts, so an await that the story meets right afterwards
    // already finds a run going.
    director().logicStormAwait().runStarted();
    ++stormRuns_;
    // Raised here and lowered by the guard in playLogicStorm; the two must stay paired, or the
    // story would count as held up by a run that is over.
    ++shared_->setPiecesRunning;
    startRoutine(playLogicStorm(engine::Handle<StoryStage>(this), scriptID), "story.logicStorm");
}

// Takes a handle because the stage may be destroyed while the run is suspended. The shared state
// is fetched before the first suspension, so the guard can lower the count without touching the
// stage.
engine::Routine StoryStage::playLogicStorm(engine::Handle<StoryStage> self, int scriptID) {
    // Stopped with its stage (a scene reload), the run no longer holds the story up either.
    StageShared* shared = self->shared_;
    const engine::ScopeGuard ended([shared] { --shared->setPiecesRunning; });
    {
        // Made apart from the co_await: our compiler mishandles temporaries there.
        engine::Routine run = self->storm_->run(scriptID);
        co_await std::move(run);
    }
    // Empty when the stage went away during the run; then there is nothing to print and no await
    // to release from here.
    if (StoryStage* stage = self.get()) {
        --stage->stormRuns_;
        stage->say("LOGIC STORM ended");
        // The story goes on now if its await already waits; an await still to come finds
        // the run over and returns at once.
        game::Game& game = director();
        // runEnded tells whether the story is already waiting. That await is of the MainMenu kind,
        // so the release() helper, which lets go a Command await, would not serve.
        if (game.logicStormAwait().runEnded()) {
            game.releaseAwait(game::Await::MainMenu);
        }
    }
}

void StoryStage::setIsLockingCommandScript(bool) {
    // The await found a run going: the run's end releases it (playLogicStorm).
}

// Only notes the arming. The installer itself is played in triggerBackToMainMenuAwaitUIReaction,
// which clears the mark, and start() sets it again from a save.
void StoryStage::setIsWaitingToLaunchMiniGame(bool waiting) {
    shared_->installerArmed = waiting;
    if (waiting) {
        say("INSTALLER armed");
    }
}

// The stage has no fade to wait for, so it asks for the next line itself. Each fade variant must
// do so; the plain glitches only print.
void StoryStage::fadeToBlack(float t) {
    say(fmt::format("FADE to black {} s", t));
    director().readNextLine();
}

void StoryStage::fadeToBlack(float t, const game::NarrativeDateTime& from,
                             const game::NarrativeDateTime& to) {
    say(fmt::format("FADE to black {} s, clock {} -> {}", t, game::formatNarrativeTime(from),
                    game::formatNarrativeTime(to)));
    director().readNextLine();
}

void StoryStage::fadeToBlackWithGlitch(float t) {
    say(fmt::format("FADE to black with glitch {} s", t));
    director().readNextLine();
}

void StoryStage::fadeToBlackWithGlitch(float t, const game::NarrativeDateTime& from,
                                       const game::NarrativeDateTime& to) {
    say(fmt::format("FADE to black with glitch {} s, clock {} -> {}", t,
                    game::formatNarrativeTime(from), game::formatNarrativeTime(to)));
    director().readNextLine();
}

void StoryStage::glitch(float t) {
    say(fmt::format("GLITCH {} s", t));
}

void StoryStage::playShortCurruptedVramGlitch(float strength, int iterations) {
    say(fmt::format("GLITCH strength {} x{}", strength, iterations));
}

void StoryStage::playGameOver(const std::optional<std::string>& endingName) {
    say("GAME OVER" + (endingName ? ": " + *endingName : std::string()));
    // The name, if given, appears only in the printed line; the recorded ending is the same for
    // every game over.
    shared_->ending = "GAMEOVER";
}

void StoryStage::playerDeath(script::I_CommandActor* target) {
    say("DEATH " + tagOf(target));
    // The flag's name is built from the actor's tag: for RULE_BOT it is isAlive_RULE_BOT.
    // resurrectPlayer sets the same flag back to 1, so both must build it alike.
    director().setFlag("isAlive_" + tagOf(target), 0);
}

void StoryStage::resurrectPlayer(script::I_CommandActor* target) {
    say("RESURRECTION " + tagOf(target));
    director().setFlag("isAlive_" + tagOf(target), 1);
}

// The slot is chosen first, since both the deletion and the new record need it. The record is then
// filled by the director and written. A failed write is told in the transcript, and the story goes
// on.
void StoryStage::Autosave() {
    game::Game& game = director();
    const int slot = save::nextAutosaveSlot(*game.settings());
    // As the game's rotation does: the slot's earlier autosave goes first.
    save::deleteSlotFiles(save::saveFolderPath(game.persistantDataFolderPath()), save::autosavePage,
                          slot);
    game::GameSave record = save::newGameSave(game, true, save::autosavePage, slot);
    game.updateSaveFile(record);
    const bool saved = save::serializeGameSave(record, game.settings());
    say(fmt::format("AUTOSAVE slot {}{}", slot, saved ? "" : " failed"));
}

}  // namespace story
