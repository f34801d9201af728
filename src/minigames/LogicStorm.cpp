// The Logic Storm engine.
#include "minigames/LogicStorm.h"

#include <algorithm>
#include <deque>

#include "audio/SoundManager.h"
#include "engine/core/Clock.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ScopeGuard.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputSystem.h"
#include "game/AwaitRules.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "minigames/BoardParts.h"
#include "minigames/MiniGame4.h"
#include "ui/OnDirector.h"

namespace minigames {

namespace {

using board::at;
using board::dt;
using board::fx;
using board::lerp;

// Set in awake() and emptied in onDestroy(). As a handle it reads as null once its board has gone,
// so Instance() can return null.
engine::Handle<LogicStorm> instance;

// The lines stage 20 reveals, posted one after another on the director so that a pick's
// question comes before its answer and before the next pick's.
struct GroupChatPoster {
    // First in, first out: post() adds at the back and postLines() takes from the front, which
    // keeps each question ahead of its answer.
    std::deque<std::string> lines;
    // True while one postLines() routine is draining the queue. post() starts another only when it
    // is false, so two routines never interleave their lines.
    bool posting = false;
};
GroupChatPoster poster;

// Drains the queue one message at a time. The seams and both actors are looked up again for each
// line, because the scene or the board may have changed while the message before was being shown.
engine::Routine postLines(engine::Handle<LogicStorm> storm) {
    poster.posting = true;
    // Stopped with its scene (a load, a new game), the next scene's reveals start afresh.
    engine::ScopeGuard done([] {
        poster.posting = false;
        poster.lines.clear();
    });
    while (!poster.lines.empty()) {
        // The line leaves the queue before the wait below. Lines that post() adds during that wait
        // are picked up by the next turn of the loop.
        const std::string line = std::move(poster.lines.front());
        poster.lines.pop_front();
        const LogicStorm* s = storm.get();
        game::ScreenSeams* g = s != nullptr ? s->seams() : nullptr;
        script::I_CommandActor* room = g != nullptr ? g->getActor("GROUPCHAT_ROOM1") : nullptr;
        script::I_CommandActor* bot = g != nullptr ? g->getActor("RULE_BOT") : nullptr;
        // With the chat or either actor absent no line can be delivered, so the whole queue is
        // dropped with one warning instead of one for each line.
        if (g == nullptr || !g->chatApp() || room == nullptr || bot == nullptr) {
            engine::EngineLog::warning(
                "Logic Storm: the story has no GROUPCHAT_ROOM1 or RULE_BOT to reveal the "
                "answers to");
            poster.lines.clear();
            break;
        }
        engine::Routine add = g->chatApp()->addChatMessage(room, bot, line);
        co_await std::move(add);
    }
}

void post(LogicStorm& storm, const std::string& line) {
    poster.lines.push_back(line);
    // If a pick adds a question and an answer in a row, the first call starts the routine and the
    // second only queues its line behind it.
    if (!poster.posting) {
        ui::startOnDirector(postLines(engine::Handle<LogicStorm>(&storm)), storm, storm.seams(),
                            "LogicStorm.revealAnswers");
    }
}

}  // namespace

LogicStorm* LogicStorm::Instance() {
    return instance.get();
}

// Gives no value, as opposed to zero, when there is no owner or its screen has no seams yet.
std::optional<std::uint8_t> DirectorFlags::get(std::string_view flag) const {
    const game::ScreenSeams* g = owner_ != nullptr ? owner_->seams() : nullptr;
    return g != nullptr ? g->getFlag(flag) : std::nullopt;
}

// Without seams the write is dropped silently, so a board tried outside a story leaves no flags
// behind.
void DirectorFlags::set(std::string_view flag, std::uint8_t value) {
    if (game::ScreenSeams* g = owner_ != nullptr ? owner_->seams() : nullptr) {
        g->setFlag(flag, value);
    }
}

// Turns the scene paths into handles, once. Both awake() and loadAndRun() call it, so whichever
// comes first does the work and paths changed afterwards have no effect.
void LogicStorm::resolve() {
    if (resolved_) {
        return;
    }
    resolved_ = true;
    engine::GameObject& self = gameObject();
    rt_ = self.getComponent<engine::RectTransform>();
    ownerCanvas_ = at<engine::CanvasGroup>(self, ownerCanvasPath);
    if (engine::GameObject* o = engine::referencedObject(self, gameContainerPath)) {
        gameContainer_ = o->handle();
    }
    if (engine::GameObject* o = engine::referencedObject(self, clonePiecePath)) {
        clonePiece_ = o->handle();
    }
    if (engine::GameObject* o = engine::referencedObject(self, pieceContainerPath)) {
        pieceContainer_ = o->handle();
    }
    if (engine::GameObject* o = engine::referencedObject(self, questionBlockPath)) {
        questionBlock_ = o->handle();
    }
    flightTarget_ = at<engine::RectTransform>(self, flightTargetPath);
    if (engine::GameObject* patterns = engine::referencedObject(self, patternsPath)) {
        // The order of the children gives the numbers that a stage's path refers to. Children
        // without a MovePattern are not counted: if child 0 has none, child 1 becomes path 0.
        for (std::size_t i = 0; i < patterns->childCount(); ++i) {
            if (auto* p = patterns->child(i).getComponent<ui::MovePattern>()) {
                availableMovePatterns.emplace_back(p);
            }
        }
    }
    answerBar_ = at<LogicStormAnswerBar>(self, answerBarPath);
    countdown_ = at<LogicStormCountdownBar>(self, countdownBarPath);
    health_ = at<LogicStormHealth>(self, healthBarPath);
    curtain_ = at<LogicStormCurtain>(self, curtainPath);
    tutorial_ = at<LogicStorm_tutorial>(self, tutorialPath);
    question_ = at<engine::Text>(self, displayedQuestionPath);
    questionShadow_ = at<engine::Text>(self, displayedQuestionShadowPath);
    resetBtn_ = at<engine::Button>(self, resetBtnPath);
    bgVideoPlayer_ = at<engine::VideoSurface>(self, bgVideoPlayerPath);
}

void LogicStorm::awake() {
    // The latest board to wake becomes the one Instance() returns.
    instance = Self(this);
    // A copy of the object plays on its own flags and calls back into itself.
    flags_ = DirectorFlags(this);
    // The callbacks are set after this line because the assignment replaces the rules whole, and
    // would overwrite any set before it.
    rules_ = rules_.copyOn(flags_);
    // The callbacks below hold a handle and not this, so one that fires after the board has been
    // destroyed finds null and does nothing.
    const Self self(this);
    rules_.onWin = [self] {
        if (LogicStorm* s = self.get()) {
            s->onWin();
        }
    };
    rules_.postToGroupChat = [self](const std::string& line) {
        if (LogicStorm* s = self.get()) {
            post(*s, line);
        }
    };
    resolve();
    if (LogicStormCountdownBar* c = countdown_.get()) {
        // Each part gets its master before init(), so that init() can already reach the board.
        c->master = self;
        c->init();
    }
    if (LogicStormHealth* h = health_.get()) {
        h->master = self;
        h->init();
    }
    if (LogicStormAnswerBar* b = answerBar_.get()) {
        b->master = self;
        b->init();
    }
    if (engine::RectTransform* r = rt_.get()) {
        // The position given in the scene is the hidden one. Only x changes when the board is
        // shown: a board placed at (-800, 30) slides to (0, 30).
        hiddenPos = r->anchoredPosition;
        showPos = {0, hiddenPos.y};
    }
    if (engine::GameObject* c = gameContainer_.get()) {
        c->setActive(false);
    }
    isDisabled = true;
    setCanvas(false);
    if (resetBtn_) {
        resetBtn_->addListener([self] {
            if (LogicStorm* s = self.get()) {
                s->resetPieces();
            }
        });
    }
}

void LogicStorm::start() {
    // The board's three interface sounds, registered with each new scene's sound manager.
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        for (const char* name :
             {"LogicStorm_popPiece", "LogicStorm_lostHeart", "LogicStorm_beep"}) {
            sound->addChannel_UI(name, "UIMain");
        }
        sound->loadAudioClip("Audio/UI/LogicStorm/popPiece", "LogicStorm_popPiece", false);
        sound->loadAudioClip("Audio/UI/LogicStorm/lostHeart", "LogicStorm_lostHeart", false);
        sound->loadAudioClip("Audio/UI/LogicStorm/beep", "LogicStorm_beep", false);
    }
}

void LogicStorm::onDestroy() {
    // A newer board may have woken before this one is destroyed. Its registration must stay, so
    // only the board's own is cleared.
    if (instance.get() == this) {
        instance = {};
    }
}

bool LogicStorm::canvasOn() const {
    const engine::CanvasGroup* g = ownerCanvas_.get();
    return g != nullptr && g->alpha > 0;
}

void LogicStorm::setCanvas(bool on) {
    // The board's drawing surface: off, nothing of it shows or takes a tap, while its parts
    // (the countdown above all) go on running.
    if (engine::CanvasGroup* g = ownerCanvas_.get()) {
        g->alpha = on ? 1.0f : 0.0f;
        g->blocksRaycasts = on;
        g->interactable = on;
    }
    // The board's page too: off, it takes no tap even where it waits beyond the edge.
    if (auto* page = gameObject().getComponent<engine::Image>()) {
        // The canvas group is looked up below this object, while this image sits on the object
        // itself, so it needs a switch of its own.
        page->raycastTarget = on;
    }
}

void LogicStorm::bloom(float value) {
    if (game::I_MainScreenFX* f = fx(seams())) {
        f->changeBloomIntensity(value);
    }
}

// ---- runs -------------------------------------------------------------------------------

void LogicStorm::loadAndRun(int scriptID) {
    // A run may be asked for before awake() has found the parts, and everything below works
    // through their handles.
    resolve();
    if (game::ScreenSeams* g = seams()) {
        // Opens the record that resumeCommandScriptAwait() closes with runEnded(), so it has to
        // come before any path that can end the run, the unknown stage below included.
        g->logicStormAwait().runStarted();
    }
    isRunningALogicStormGame_ = true;
    isDisabled = false;
    // Left over from the run before, this would make checkAnswer() refuse every pick and
    // OnGameOver() do nothing.
    ending_ = false;
    if (engine::GameObject* c = gameContainer_.get()) {
        c->setActive(true);
    }
    // Must be set before loadPieces(), since the rules deal the stage selected here.
    rules_.selectedGameScript = scriptID;
    if (!isStage(scriptID)) {
        // No such stage: nothing could be dealt and the story would wait for ever.
        engine::EngineLog::error("Logic Storm: there is no stage " + std::to_string(scriptID) +
                                 " (stages are -1 to 35); the run ends as a failure");
        // Stage 36, for instance, takes this way out: the usual two-second ending runs and
        // releases the story, with no piece dealt.
        startEnd();
        return;
    }
    // A run that starts without a room's curtain intro (the tutorial, a later stage) finds
    // the curtain open, whatever the run before left.
    const Room* room = roomOf(scriptID);
    // Only the first stage of a room leaves the curtain alone here, as its intro moves it in
    // loadPieces(). Stage -1 is opened in any case, even if it begins a room.
    if (LogicStormCurtain* c = curtain_.get();
        c != nullptr && (room == nullptr || room->first != scriptID || scriptID == -1)) {
        c->open();
    }
    loadPieces();
    open();
}

void LogicStorm::unloadAndClose() {
    // Cleared before anything else, so that a reset() or returnPiece() still waiting sees the run
    // is over and deals nothing onto the emptied board.
    isRunningALogicStormGame_ = false;
    isDisabled = true;
    // The run's end closes what the run opened: the next run starts on a bare board.
    if (LogicStorm_tutorial* t = tutorial_.get()) {
        t->hide();
    }
    // Closing comes before the pieces are destroyed, because close() lets go of a piece held by
    // key and that piece must still exist to be told.
    close();
    stopPieces();
    clearAllPieces();
    keyHeld_.reset();
    if (LogicStormHealth* h = health_.get()) {
        h->reset();
    }
}

void LogicStorm::open() {
    isOpen = true;
    // A close less than half a second ago may still have its switch-off pending. It is cancelled
    // so that it does not touch the board now opening.
    stopRoutine(disableRoutine_);
    setCanvas(true);
    if (engine::VideoSurface* v = bgVideoPlayer_.get()) {
        v->play();
    }
    if (game::I_MainScreenFX* f = fx(seams())) {
        f->glitchIn_LogicStorm();
    }
}

// Slides the board out without ending the run: the pieces, the question and the countdown stay as
// they are, and open() brings them back.
void LogicStorm::close() {
    isOpen = false;
    releaseKeyHold();
    if (engine::VideoSurface* v = bgVideoPlayer_.get()) {
        v->stop();
    }
    // Dropping an earlier switch-off before starting a new one keeps at most one pending, timed
    // from the latest close.
    stopRoutine(disableRoutine_);
    disableRoutine_ = startRoutine(disableLater(Self(this)), "LogicStorm.disableCanvas");
    if (game::I_MainScreenFX* f = fx(seams())) {
        f->glitchOut();
        f->killShortGlitch();
        f->killShorterGlitch();
    }
}

void LogicStorm::toggleOpenClose() {
    if (isOpen) {
        close();
    } else {
        open();
    }
}

// Half a second is the length of a full slide, since update() moves slidingDTime by 2 per second.
// The canvas therefore goes dark only when the board has reached the edge.
engine::Routine LogicStorm::disableLater(Self self) {
    co_await engine::seconds(0.5);
    if (LogicStorm* s = self.get()) {
        s->disableCanvas();
    }
}

void LogicStorm::disableCanvas() {
    // The board may have been opened again since the switch-off was asked for, and an open board
    // must keep its canvas.
    if (!isOpen) {
        setCanvas(false);
    }
}

// Moves the board between hiddenPos and showPos by running slidingDTime from 0 to 1 and back. A
// frame of 0.02 s adds 0.04, so a full slide takes 25 such frames. A close in mid-slide turns back
// from the point reached.
void LogicStorm::update() {
    engine::RectTransform* r = rt_.get();
    if (r == nullptr) {
        return;
    }
    const auto place = [&] {
        r->anchoredPosition =
            lerp(hiddenPos, showPos, fullFrameSlideInAndOutCurve.evaluate(slidingDTime));
        r->markChanged();
    };
    if (isOpen && slidingDTime < 1) {
        // The clamp lands on exactly 1, which also ends this branch, so a board at rest no longer
        // rewrites its position or the bloom.
        slidingDTime = std::min(1.0f, slidingDTime + 2 * dt());
        place();
        // Opening raises the bloom from 0.8 to about 1.36 (1 / 1.8 + 0.8). Closing divides by 1.5,
        // so it starts near 1.47 and falls back to 0.8.
        bloom(slidingDTime / 1.8f + 0.8f);
    } else if (!isOpen && slidingDTime > 0) {
        slidingDTime -= 2 * dt();
        if (slidingDTime < 0) {
            slidingDTime = 0;
            // Only a board whose run has ended is switched off. One closed with Cancel in the
            // middle of a run keeps its container active, so its countdown goes on.
            if (isDisabled) {
                if (engine::GameObject* c = gameContainer_.get()) {
                    c->setActive(false);
                }
            }
        }
        place();
        bloom(slidingDTime / 1.5f + 0.8f);
    }
}

void LogicStorm::resumeCommandScriptAwait() {
    engine::EngineLog::log("RESUME");
    // Cleared whether or not the story is waiting yet; the await itself is released only when
    // runEnded() says so.
    isLockingCommandScript = false;
    // The end is remembered when the story has not come to its await yet, so the await that
    // comes later does not wait for a run that is over.
    game::ScreenSeams* g = seams();
    if (g != nullptr && g->logicStormAwait().runEnded()) {
        g->releaseAwait(game::Await::MainMenu);
    }
}

// Every end comes through here: an unknown stage, the last win of a run and a game over. The flag
// is set first because checkAnswer(), reset() and returnPiece() all test it to stop acting on a
// finished run.
void LogicStorm::startEnd() {
    ending_ = true;
    // Nothing more is picked or dealt while the curtain falls.
    for (const auto& p : pieces) {
        if (LogicStormPiece* piece = p.get()) {
            piece->lockClickAction();
        }
    }
    if (engine::Button* b = resetBtn_.get()) {
        b->interactable = false;
    }
    ui::startOnDirector(endOfRun(Self(this)), *this, seams(), "LogicStorm.endOfRun");
}

// The handle is read again after the wait, because the board can be destroyed while the curtain
// falls.
engine::Routine LogicStorm::endOfRun(Self self) {
    if (LogicStormCurtain* c = self ? self->curtain_.get() : nullptr) {
        c->close();
    }
    // Gives the curtain two seconds before the board behind it is closed and emptied.
    co_await engine::seconds(2);
    if (LogicStorm* s = self.get()) {
        s->resumeCommandScriptAwait();
        s->unloadAndClose();
    }
}

// ---- judging ----------------------------------------------------------------------------

bool LogicStorm::checkAnswer(std::string& answr) {
    // A pick that arrives while the curtain falls is refused without costing a heart and without
    // reaching the rules.
    if (ending_) {
        return false;
    }
    const bool ok = rules_.checkAnswer(answr);
    if (!ok) {
        if (LogicStormHealth* h = health_.get()) {
            h->explodeHeart();
        }
    }
    return ok;
}

bool LogicStorm::wouldAccept(const std::string& pick) const {
    // The trial rules work on a scratch flag map laid over the real flags, so setAnswer() changes
    // the trial's answer and not the one in play.
    LogicStormFlagMap scratch(&flags_);
    LogicStormRules trial = rules_.copyOn(scratch);
    return trial.setAnswer(pick);
}

// Called back by the rules when a stage is won. It freezes picks, the reset button and the clock,
// lets the rules advance, and then either ends the run or starts the deal of the next stage.
void LogicStorm::onWin() {
    if (engine::Button* b = resetBtn_.get()) {
        // The button stays off until loadPieces() turns it on again. This matters because
        // isReseting is cleared below and no longer holds back a second reset.
        b->interactable = false;
    }
    for (const auto& p : pieces) {
        if (LogicStormPiece* piece = p.get()) {
            piece->lockClickAction();
        }
    }
    if (LogicStormCountdownBar* c = countdown_.get()) {
        // Otherwise the time could run out between the win and the next stage and turn the win
        // into a game over.
        c->isPaused = true;
    }
    // Taken before win(), so that the test below speaks of the stage just won, whatever stage
    // win() selects next.
    const int won = rules_.selectedGameScript;
    const Advance next = rules_.win();
    if (next.runEnds) {
        startEnd();
        return;
    }
    // Stages up to 20 hold the board for the delay the rules give; from 21 on the next deal starts
    // without one.
    if (won <= 20) {
        resetPieces(next.delay);
    } else {
        resetPieces();
    }
    // The routine started above reads this flag only when it reaches loadPieces(), and false there
    // means a new stage. If a reset was already under way, resetPieces() did nothing and this
    // turns that reset into the full load.
    isReseting = false;  // the next stage loads in full
}

void LogicStorm::OnGameOver() {
    // The first call wins: another one during the two seconds of the ending must not start a
    // second ending.
    if (ending_) {
        return;
    }
    rules_.gameOver();
    startEnd();
}

// ---- dealing ----------------------------------------------------------------------------

LogicStormPiece* LogicStorm::createPiece(const std::string& text) {
    // Returns null when the template or the container is not in the scene, or when the template
    // carries no LogicStormPiece. Callers go on without the piece.
    engine::GameObject* original = clonePiece_.get();
    engine::GameObject* container = pieceContainer_.get();
    if (original == nullptr || container == nullptr) {
        return nullptr;
    }
    // Numbers restart with each deal but not for returned pieces: after a deal of five, the first
    // one returned is logicStormPiece6.
    ++newestPieceNumber;
    engine::GameObject& copy = engine::GameObject::instantiate(*original, *container);
    copy.setName("logicStormPiece" + std::to_string(newestPieceNumber));
    auto* piece = copy.getComponent<LogicStormPiece>();
    if (piece == nullptr) {
        engine::GameObject::destroy(copy);
        return nullptr;
    }
    // The copy gets its links and its text before it is made active, so it is never shown half set
    // up.
    piece->master = Self(this);
    piece->answerBar = answerBar_;
    piece->container = pieceContainer_;
    piece->target = flightTarget_;
    piece->setText(text);
    copy.setActive(true);
    // Creation order is kept here, and focusNextPiece() walks the pieces in that order.
    pieces.emplace_back(piece);
    return piece;
}

void LogicStorm::clearAllPieces() {
    for (const auto& p : pieces) {
        if (LogicStormPiece* piece = p.get()) {
            engine::GameObject::destroy(piece->gameObject());
        }
    }
    // The numbering starts again with each deal, since no piece of the old one is tracked any
    // longer.
    newestPieceNumber = 0;
    pieces.clear();
}

void LogicStorm::loadPieces() {
    clearAllPieces();
    // isReseting decides between the two kinds of deal: true deals the present stage again, false
    // loads it as new.
    const StageSetup setup = rules_.load(!isReseting);
    // A repeated deal keeps the question, the running clock, the path and the curtain, so a reset
    // wins the player no time. The tutorial is set up in full every time.
    if (!isReseting || setup.tutorial) {
        changeQuestion(setup.question);
        if (LogicStormCountdownBar* c = countdown_.get()) {
            c->setTime(countdownSeconds(setup));
            c->startTimer();
        }
        // A path number outside the list leaves the pattern of the stage before in use. With three
        // patterns, 0 to 2 are taken and -1 or 3 change nothing.
        if (setup.path >= 0 && setup.path < static_cast<int>(availableMovePatterns.size())) {
            movePattern_ = availableMovePatterns[static_cast<std::size_t>(setup.path)];
        }
        if (!setup.roomText.empty()) {
            if (LogicStormCurtain* c = curtain_.get()) {
                c->changeText("Logic Storm", setup.roomText);
                c->startIntro();
            }
        }
        if (setup.tutorial) {
            if (LogicStorm_tutorial* t = tutorial_.get()) {
                t->show();
                // The keys start on the panel's button, as a reader's eye does.
                engine::FrameLoop* loop = engine::FrameLoop::current();
                engine::InputSystem* input =
                    loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
                if (input != nullptr && t->skipBtn() != nullptr) {
                    input->setFocus(&t->skipBtn()->gameObject());
                }
            }
            attachSkip();
        }
    }
    for (const std::string& text : setup.pieces) {
        createPiece(text);
    }
    // All pieces exist before the first joins the path; with delay 0 they then join one per frame.
    addPiecesToMovePatt(0);
    if (engine::Button* b = resetBtn_.get()) {
        b->interactable = true;
    }
}

void LogicStorm::attachSkip() {
    LogicStorm_tutorial* t = tutorial_.get();
    engine::Button* skip = t != nullptr ? t->skipBtn() : nullptr;
    // The tutorial can be loaded many times but its button stays the same. A second listener would
    // make one press skip twice.
    if (skipAttached_ || skip == nullptr) {
        return;
    }
    skipAttached_ = true;
    const Self self(this);
    const engine::Handle<LogicStorm_tutorial> panel(t);
    skip->addListener([self, panel] {
        if (LogicStorm_tutorial* p = panel.get()) {
            p->hide();
        }
        // The button leaves the tutorial and nothing else: pressed on any other stage it
        // would skip one.
        if (LogicStorm* s = self.get(); s != nullptr && s->rules_.selectedGameScript == -1) {
            s->rules_.skip();
            s->resetPieces(0.5);
            // As after a win, clearing the flag makes the pending reset load the next stage in
            // full instead of dealing this one again.
            s->isReseting = false;
        }
    });
}

void LogicStorm::addPiecesToMovePatt(double delayBetweenPieces) {
    if (ui::MovePattern* p = movePattern_.get()) {
        // stopPieces() may have halted this path at the end of the last run, and new pieces would
        // stand still on it.
        p->isMoving = true;
    }
    startRoutine(addPieces(Self(this), delayBetweenPieces), "LogicStorm.addPiecesToMovePatt");
}

// Waits while pieces are being handed to the path or the path sends them home: no piece
// joins the path while another dealing or a despawn is under way.
engine::WaitAwaiter LogicStorm::whileDealing(Self self) {
    return engine::whileTrue([self] {
        const LogicStorm* s = self.get();
        const ui::MovePattern* p = s != nullptr ? s->movePattern_.get() : nullptr;
        // A board that has gone counts as not busy, so the waiting routine wakes and can find that
        // out for itself.
        return s != nullptr && (s->isAddingPieces || (p != nullptr && p->isDespawning));
    });
}

// Waits its turn, then hands the pieces to the path one at a time. While it works isAddingPieces
// holds back reset(), returnPiece() and any other dealing.
engine::Routine LogicStorm::addPieces(Self self, double delayBetweenPieces) {
    engine::WaitAwaiter busy = whileDealing(self);
    co_await busy;
    if (!self) {
        co_return;
    }
    self->isAddingPieces = true;
    // Clears the flag on every way out, early returns included. Left set, it would keep all later
    // dealings waiting.
    engine::ScopeGuard done([self] {
        if (LogicStorm* s = self.get()) {
            s->isAddingPieces = false;
        }
    });
    // Works on a copy, because the list can be emptied during the waits below, for example by
    // unloadAndClose(), and that would invalidate the loop. Pieces destroyed meanwhile read as
    // null and are passed over.
    const std::vector<engine::Handle<LogicStormPiece>> dealt = self->pieces;
    for (const auto& handle : dealt) {
        LogicStorm* s = self.get();
        if (s == nullptr) {
            co_return;
        }
        LogicStormPiece* piece = handle.get();
        ui::MovePattern* p = s->movePattern_.get();
        if (piece != nullptr && p != nullptr) {
            p->addObjectTracker(piece->gameObject().getComponent<engine::RectTransform>());
        }
        if (delayBetweenPieces > 0) {
            co_await engine::seconds(delayBetweenPieces);
        } else {
            co_await engine::nextFrame();
        }
    }
}

void LogicStorm::resetPieces() {
    resetPieces(0);
}

void LogicStorm::resetPieces(double delay) {
    // Requests made while a reset is pending are dropped, not queued, so pressing the button
    // repeatedly deals once.
    if (isReseting) {
        return;
    }
    isReseting = true;
    startRoutine(reset(Self(this), delay), "LogicStorm.resetPieces");
}

// Clears the path and deals again in strict order: the delay, the end of any dealing, the despawn,
// the end of the despawn, then the new deal.
engine::Routine LogicStorm::reset(Self self, double delay) {
    if (delay > 0) {
        co_await engine::seconds(delay);
    }
    // The path must not be told to send its pieces home while addPieces() is still handing it new
    // ones, as the later ones would join in mid-despawn.
    engine::WaitAwaiter adding = engine::whileTrue([self] { return self && self->isAddingPieces; });
    co_await adding;
    if (ui::MovePattern* p = self ? self->movePattern_.get() : nullptr) {
        p->despawnObjTrackers();
    }
    engine::WaitAwaiter despawning = whileDealing(self);
    co_await despawning;
    LogicStorm* s = self.get();
    // The run can end during the waits above. The flag is still cleared then, or the next run
    // could never reset.
    if (s == nullptr || !s->isRunningALogicStormGame_ || s->ending_) {
        if (s != nullptr) {
            s->isReseting = false;
        }
        co_return;
    }
    s->rules_.answerBar.resetAnswer();
    s->loadPieces();
    // Cleared only after loadPieces(), which reads it to tell a repeated deal from a new stage.
    s->isReseting = false;
}

void LogicStorm::resetSinglePiece(const std::string& text) {
    startRoutine(returnPiece(Self(this), text), "LogicStorm.resetSinglePiece");
}

// The text is taken by value, so the routine owns it through the wait. A reference could outlive
// the caller's string.
engine::Routine LogicStorm::returnPiece(Self self, std::string text) {
    engine::WaitAwaiter busy = whileDealing(self);
    co_await busy;
    LogicStorm* s = self.get();
    if (s == nullptr || !s->isRunningALogicStormGame_ || s->ending_) {
        co_return;
    }
    // Pieces already gone, or marked to go at the end of their life, leave the list here, since
    // single returns never pass through clearAllPieces().
    std::erase_if(s->pieces, [](const auto& p) {
        const LogicStormPiece* piece = p.get();
        return piece == nullptr || piece->gameObject().isDestroyPending();
    });
    if (LogicStormPiece* piece = s->createPiece(text)) {
        if (ui::MovePattern* p = s->movePattern_.get()) {
            p->addObjectTracker(piece->gameObject().getComponent<engine::RectTransform>());
        }
    }
}

void LogicStorm::movePieces() {
    if (ui::MovePattern* p = movePattern_.get()) {
        p->isMoving = true;
    }
}

// Halts the path but leaves the pieces on it. The next deal, or movePieces(), sets it going again.
void LogicStorm::stopPieces() {
    if (ui::MovePattern* p = movePattern_.get()) {
        p->isMoving = false;
    }
}

// ---- the question -----------------------------------------------------------------------

void LogicStorm::changeQuestion(const std::string& newQuestion) {
    // Stored before the routine starts, so that a change of question already in motion finds the
    // newest text at its turning point.
    questionText_ = newQuestion;
    startRoutine(questionChange(Self(this), newQuestion), "LogicStorm.changeQuestion");
}

engine::Routine LogicStorm::questionChange(Self self, std::string newQuestion) {
    if (game::I_MainScreenFX* f = fx(game::seamsOf(self))) {
        f->playShortCurruptedVramGlitch(3, 10);
    }
    if (engine::GameObject* block = self->questionBlock_.get()) {
        block->setAsLastSibling();
    }
    const auto show = [](LogicStorm& s, const std::string& text) {
        for (engine::Text* t : {s.question_.get(), s.questionShadow_.get()}) {
            if (t != nullptr) {
                t->text = text;
            }
        }
    };
    // Only one routine may move the shadow. A question that arrives during the motion replaces the
    // text at once and leaves the movement to the routine already running.
    if (self->isChangingQuestion) {
        show(*self, newQuestion);
        co_return;
    }
    self->isChangingQuestion = true;
    engine::ScopeGuard done([self] {
        if (LogicStorm* s = self.get()) {
            s->isChangingQuestion = false;
        }
    });
    engine::Text* shadowText = self->questionShadow_.get();
    engine::RectTransform* shadow =
        shadowText != nullptr ? shadowText->gameObject().getComponent<engine::RectTransform>()
                              : nullptr;
    // Far enough to carry the shadow its own scaled width plus 200: at width 600 and scale 1 it
    // travels 800.
    const engine::Vec2 travel =
        shadow != nullptr ? engine::Vec2{shadow->rect().width * shadow->localScale.x + 200, 0}
                          : engine::Vec2{};
    // With the default curves, t = 0 puts the shadow at its place in full size, and t = 1 puts it
    // at the end of its travel at 0.6 of that size.
    const auto step = [&](LogicStorm& s, float t) {
        if (shadow != nullptr) {
            shadow->anchoredPosition = lerp({0, 0}, travel, s.questionMoveCurve.evaluate(t));
            const float k = s.questionScaleCurve.evaluate(t);
            shadow->localScale = {k, k};
            shadow->markChanged();
        }
    };
    // One second out, then one second back in the loop below, with the text exchanged between the
    // two while the shadow is farthest away.
    for (float t = 0; t < 1; t += dt()) {
        if (!self) {
            co_return;
        }
        step(*self, t);
        co_await engine::nextFrame();
    }
    // The latest question asked while this one moved is the one shown.
    show(*self, self->questionText_);
    for (float t = 1; t > 0; t -= dt()) {
        if (!self) {
            co_return;
        }
        step(*self, t);
        co_await engine::nextFrame();
    }
    // The loop above stops before t reaches 0, so this last step puts the shadow exactly back in
    // place.
    step(*self, 0);
}

// ---- keys -------------------------------------------------------------------------------

void LogicStorm::holdByKey(LogicStormPiece& piece) {
    // Only one piece is held at a time. Another one is let go first, while pressing the same piece
    // again does not release it in between.
    if (keyHeld_.get() != &piece) {
        releaseKeyHold();
    }
    keyHeld_ = engine::Handle<LogicStormPiece>(&piece);
    piece.onPointerDown();
}

void LogicStorm::releaseKeyHold() {
    if (LogicStormPiece* piece = keyHeld_.get()) {
        piece->onPointerUp();
    }
    // Emptied after the release, so that a later call does not send the same piece a second
    // onPointerUp().
    keyHeld_.reset();
}

// Moves the focus by step among the pieces that can be picked now, wrapping at both ends. Without
// a starting piece it enters at the first for a forward step and at the last for a backward one.
void LogicStorm::focusNextPiece(LogicStormPiece* from, int step) {
    std::vector<LogicStormPiece*> open;
    for (const auto& p : pieces) {
        LogicStormPiece* piece = p.get();
        if (piece != nullptr && piece->isSelectable() && !piece->gameObject().isDestroyPending()) {
            open.push_back(piece);
        }
    }
    if (open.empty()) {
        return;
    }
    const auto n = static_cast<int>(open.size());
    int index = step > 0 ? 0 : n - 1;
    if (const auto it = std::find(open.begin(), open.end(), from); it != open.end()) {
        // The second n is there because % keeps the sign in C++: from index 0 of 5 with step -1,
        // -1 % 5 is -1, and (-1 + 5) % 5 gives 4.
        index = ((static_cast<int>(it - open.begin()) + step) % n + n) % n;
    } else if (from != nullptr) {
        // The focused piece has gone: on from the next live one in creation order.
        index = 0;
    }
    // A piece still held would otherwise stay pressed after the focus has moved on.
    releaseKeyHold();
    if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
        if (engine::InputSystem* input = engine::InputSystem::of(*loop)) {
            input->setFocus(&open[static_cast<std::size_t>(index)]->gameObject());
        }
    }
}

void LogicStorm::onAction(engine::ActionEvent& event) {
    // With the board closed or no run on, the keys are left unused for whatever else listens.
    if (!isRunningALogicStormGame_ || !isOpen) {
        return;
    }
    using engine::Action;
    if (!event.down) {
        // The release of Submit ends the hold of keyHeld_, whichever piece has the focus by then.
        if (event.action == Action::Submit && keyHeld_) {
            releaseKeyHold();
            event.used = true;
        }
        return;
    }
    switch (event.action) {
        case Action::Cancel:
            toggleOpenClose();
            event.used = true;
            break;
        case Action::Reset:
            // The key obeys the button's state, so it cannot reset between a win and the next
            // deal. The event is marked used even then, and goes no further.
            if (engine::Button* b = resetBtn_.get(); b != nullptr && b->interactable) {
                resetPieces();
            }
            event.used = true;
            break;
        case Action::Left:
        case Action::Right:
            // No starting piece is given here, so Right goes to the first piece that can be picked
            // and Left to the last.
            focusNextPiece(nullptr, event.action == Action::Right ? 1 : -1);
            event.used = true;
            break;
        default:
            break;
    }
}

// ---- registration -----------------------------------------------------------------------

void registerMiniGameComponents() {
    engine::ComponentRegistry& registry = engine::ComponentRegistry::instance();
    // The name is the key under which the registry finds the factory, so it has to match the
    // component name the scene uses.
    registry.add("LogicStorm",
                 [](const engine::PropertyReader&) { return std::make_unique<LogicStorm>(); });
    // The two curves are read from the scene's properties into the new piece before it is handed
    // over.
    registry.add("LogicStormPiece", [](const engine::PropertyReader& p) {
        auto piece = std::make_unique<LogicStormPiece>();
        p.read("animCurve", piece->animCurve);
        p.read("animCurve_answerMove", piece->animCurve_answerMove);
        return piece;
    });
    registry.add("LogicStormAnswerBar", [](const engine::PropertyReader&) {
        return std::make_unique<LogicStormAnswerBar>();
    });
    registry.add("LogicStormCountdownBar", [](const engine::PropertyReader&) {
        return std::make_unique<LogicStormCountdownBar>();
    });
    registry.add("LogicStormHealth", [](const engine::PropertyReader&) {
        return std::make_unique<LogicStormHealth>();
    });
    registry.add("LogicStormCurtain", [](const engine::PropertyReader&) {
        return std::make_unique<LogicStormCurtain>();
    });
    registry.add("LogicStorm_tutorial", [](const engine::PropertyReader&) {
        return std::make_unique<LogicStorm_tutorial>();
    });
    registry.add("MiniGame4",
                 [](const engine::PropertyReader&) { return std::make_unique<MiniGame4>(); });
    // The square takes both its colours from the scene in the same way.
    registry.add("MiniGame4_square", [](const engine::PropertyReader& p) {
        auto square = std::make_unique<MiniGame4_square>();
        p.read("lockedColor", square->lockedColor);
        p.read("unlockedColor", square->unlockedColor);
        return square;
    });
}

}  // namespace minigames
