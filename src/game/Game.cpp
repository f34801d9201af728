// The director: creation, start-up, the registry, flags, clock, reloads and quitting.
#include "game/Game.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/ScopeGuard.h"
#include "script/CommandScript_cmdNames.h"

namespace game {

using script::CommandScript_cmdNames;

// The one registered director: set by the first awake, cleared in onDestroy or the destructor.
std::atomic<Game*> Game::instance_{nullptr};
std::atomic<bool> Game::debugConsoleMayTakeLines{true};

namespace {

// A local static is built on first use, so the platform can be set before a director exists,
// whatever the order of static initialisation.
GamePlatform& platformStorage() {
    static GamePlatform platform;
    return platform;
}

}  // namespace

Game::Game() = default;

Game::~Game() {
    // Copies and the extra directors of reloaded scenes are destroyed too; they must not
    // unregister the real one.
    if (instance_.load() == this) {
        instance_.store(nullptr);
    }
}

// Must be called before the first awake, which copies the two folder paths once, and before
// init_awake, which dereferences preferences.
void Game::setPlatform(GamePlatform platform) {
    platformStorage() = std::move(platform);
}

namespace {

std::function<void(script::CommandScriptController&)>& controllerHook() {
    static std::function<void(script::CommandScriptController&)> hook;
    return hook;
}

std::function<void(engine::LogKind, const std::string&)>& problemHook() {
    static std::function<void(engine::LogKind, const std::string&)> hook;
    return hook;
}

}  // namespace

void Game::setScriptProblemHook(std::function<void(engine::LogKind, const std::string&)> hook) {
    problemHook() = std::move(hook);
}

void Game::reportScriptProblem(engine::LogKind kind, const std::string& message) {
    // The author finds the line at fault by its place; a problem met with no story running
    // (a save's picture restored) has none.
    const std::string placed =
        cmdScriptCtr ? cmdScriptCtr->reader().place() + ": " + message : message;
    engine::EngineLog::write(kind, placed);
    writeToDebugConsole(placed);
    if (const auto& hook = problemHook()) {
        hook(kind, placed);
    }
}

// The hook is kept across reloads: init_start calls it on each controller it builds, before the
// script runs.
void Game::setScriptControllerHook(std::function<void(script::CommandScriptController&)> hook) {
    controllerHook() = std::move(hook);
}

const GamePlatform& Game::platform() {
    return platformStorage();
}

// Copies only the object names of the screen parts. Parts, actors, flags and settings are not
// carried over; they are found or built again on start-up.
std::unique_ptr<engine::Component> Game::clone() const {
    auto copy = std::make_unique<Game>();
    for (std::size_t i = 0; i < screenParts_.size(); ++i) {
        copy->screenParts_[i]->objName = screenParts_[i]->objName;
    }
    return copy;
}

void Game::awake() {
    Game* director = instance_.load();
    if (director == nullptr) {
        isOriginalInstance = true;
        instance_.store(this);
        director = this;
        engine::FrameLoop* loop = engine::FrameLoop::current();
        queue_ = &loop->queue();
        loop->clock().setTargetFrameRate(engine::Clock::normalFrameRate);
        // The script thread reads actors and screens: it is stopped before any scene's
        // objects go, whatever order they go in.
        loop->addTeardownHook(*this, [this] { stopScriptRunner(); });
        // Screens made from now on, in this scene and every later one, take the seams
        // before they wake.
        loop->setComponentAttachHook([self = engine::Handle<Game>(this)](engine::Component& c) {
            if (auto* user = dynamic_cast<UsesScreenSeams*>(&c); user != nullptr && self) {
                user->attachSeams(self.get(), self.get());
            }
        });
        const GamePlatform& p = platform();
        // The story may still be coming out of the data archive: it is there before the
        // director reads a file of it.
        if (p.pendingAssets != nullptr) {
            if (!p.pendingAssets->finished()) {
                engine::EngineLog::log("Game: waiting for the story to be unpacked");
            }
            if (const engine::Result<void> unpacked = p.pendingAssets->finish(); !unpacked) {
                engine::EngineLog::error("Game: the story is missing: " + unpacked.error().message);
            }
        }
        assetFolderPath_ = p.assetFolderPath;
        persistantDataFolderPath_ = p.persistantDataFolderPath;
        if (p.watchScripts) {
            scriptWatch_ = std::make_unique<ScriptWatch>(assetFolderPath_);
        }
    } else {
        isOriginalInstance = false;
    }
    director->findScreenParts();
    director->handOutSeams();
    director->init_awake();
}

std::vector<std::string> Game::screenPartObjectNames() const {
    std::vector<std::string> names;
    for (const ScreenPartSlot* slot : screenParts_) {
        names.push_back(slot->objName);
    }
    return names;
}

void Game::findScreenParts() {
    // A part the scene lacks is reported and counts as loaded, so start-up never waits
    // for it; commands that need it still let the story go on.
    std::string missing;
    for (ScreenPartSlot* slot : screenParts_) {
        if (!slot->find()) {
            missing += missing.empty() ? slot->objName : ", " + slot->objName;
        }
    }
    if (!missing.empty()) {
        engine::EngineLog::warning("Game: the scene has no " + missing +
                                   "; the story runs without them");
    }
}

void Game::handOutSeams() {
    engine::FrameLoop* loop = engine::FrameLoop::current();
    std::vector<UsesScreenSeams*> users;
    for (engine::Scene* scene : {&loop->activeScene(), &loop->persistentScene()}) {
        for (std::size_t i = 0; i < scene->rootCount(); ++i) {
            scene->root(i).getComponentsInChildren<UsesScreenSeams>(
                users, engine::FindMode::IncludeInactive);
        }
    }
    for (UsesScreenSeams* user : users) {
        user->attachSeams(this, this);
    }
}

void Game::releaseAwait(Await await) {
    if (!cmdScriptCtr) {
        return;
    }
    switch (await) {
        case Await::Command:
            cmdScriptCtr->unlockScript_AWAITCMD();
            break;
        case Await::MainMenu:
            cmdScriptCtr->unlockScript_MAINMENU();
            break;
    }
}

bool Game::isSkipping() const {
    return settings_ && settings_->isSkipping.load();
}

bool Game::storyHasEnded() const {
    return !cmdScriptCtr || cmdScriptCtr->hasEnded();
}

bool Game::isLoading(LoadingPart part) const {
    switch (part) {
        case LoadingPart::ChatApp:
            return chatApp_isLoading.load();
        case LoadingPart::ImageViewer:
            return imageViewer_isLoading.load();
        case LoadingPart::MainMenu:
            return mainMenu_isLoading.load();
        case LoadingPart::SoundManager:
            return SoundManager_isLoading.load();
    }
    return false;
}

const std::string& Game::objectNameOf(LoadingPart part) const {
    switch (part) {
        case LoadingPart::ChatApp:
            return chatApp_.objName;
        case LoadingPart::ImageViewer:
            return imageViewer.objName;
        case LoadingPart::MainMenu:
            return mainMenu_.objName;
        case LoadingPart::SoundManager:
            break;
    }
    return soundManager_.objName;
}

void Game::partLoaded(LoadingPart part) {
    switch (part) {
        case LoadingPart::ChatApp:
            chatApp_isLoading.store(false);
            break;
        case LoadingPart::ImageViewer:
            imageViewer_isLoading.store(false);
            break;
        case LoadingPart::MainMenu:
            mainMenu_isLoading.store(false);
            break;
        case LoadingPart::SoundManager:
            SoundManager_isLoading.store(false);
            break;
    }
}

void Game::queueOnFrameLoop(std::function<void()> action, std::string name) {
    queue(std::move(action), std::move(name));
}

engine::Component* Game::routineHost() {
    return hasGameObject() && gameObject().activeInHierarchy() ? this : nullptr;
}

// A reload asks for the loading screen twice, in IE_reloadScene and in init_awake. The isOpen
// check keeps an open one from being run again.
void Game::showLoadingScreen() {
    if (loadingScreen && !loadingScreen->isOpen()) {
        loadingScreen->run();
    }
}

namespace {

// Whether the game a save holds has no opening cinematic left to play. A save written before
// the record said so tells by its story position: anywhere outside the intro's scripts is past
// the opening (a save without a position says nothing, and the preferences decide as before).
bool leftTheOpeningBehind(const GameSave& save) {
    if (save.openingCinematicPast) {
        return true;
    }
    if (!save.cmdScriptPositions || save.cmdScriptPositions->empty()) {
        return false;
    }
    // The intro's folder below the story's scripts, as the first start names its script.
    const std::string introFolder =
        std::filesystem::path(script::CommandScriptController::firstScriptPath("", true))
            .parent_path()
            .generic_string() +
        "/";
    return std::none_of(save.cmdScriptPositions->begin(), save.cmdScriptPositions->end(),
                        [&](const script::cmdScriptPosition& at) {
                            return at.cmdScriptPath.find(introFolder) != std::string::npos;
                        });
}

}  // namespace

void Game::init_awake() {
    showLoadingScreen();
    chatApp_isLoading.store(static_cast<bool>(chatApp_));
    imageViewer_isLoading.store(static_cast<bool>(imageViewer));
    mainMenu_isLoading.store(static_cast<bool>(mainMenu_));
    SoundManager_isLoading.store(static_cast<bool>(soundManager_));

    const GamePlatform& p = platform();
    settings_ =
        std::make_unique<GameSettings>(*p.preferences, &engine::FrameLoop::current()->clock());
    settings_->loadSettings();

    const bool warped = !currentSave_ && !hasReloaded_ && p.warpSave != nullptr;
    if (warped) {
        currentSave_ = std::make_shared<GameSave>(*p.warpSave);
    }
    if (!currentSave_ && settings_->latestSavePath && p.saves != nullptr) {
        currentSave_ = p.saves->deSerializeGameSave(*settings_->latestSavePath, settings_.get());
        // The latest save is gone or damaged: the newest one that reads, never a new game
        // over the player's saves.
        if (!currentSave_) {
            currentSave_ = p.saves->newestReadableSave(persistantDataFolderPath_, settings_.get());
        }
    }
    if (currentSave_) {
        currChapter = static_cast<std::uint8_t>(currentSave_->info.currChapter);
        // The game loaded stands past its opening: opening Messages goes on with the story
        // saved, not with the cinematic again. Only this game's: the preferences keep theirs
        // for a new game from the start.
        if (leftTheOpeningBehind(*currentSave_)) {
            settings_->shouldRunIntroOnStartUp.store(false);
        }
    }
    gameActors.clear();
    flags.clear();
    if (currentSave_ && currentSave_->flags) {
        for (const auto& flag : *currentSave_->flags) {
            flags.set(flag.Key, flag.Value);
        }
    }
    collectActors();
    // A new game's base flags; a warp starts as a new game with the flags it names.
    if (!currentSave_ || warped) {
        for (I_CommandActor* actor : gameActors) {
            const std::string tag = actor->getCmdNameTag();
            for (const auto& [flag, value] :
                 {std::pair{"isAlive_" + tag, 1}, std::pair{"hasLeft_" + tag, 0}}) {
                if (!flags.get(flag)) {
                    flags.set(flag, static_cast<std::uint8_t>(value));
                }
            }
        }
    }
}

// Takes direct children only, in scene order, and passes over those without an I_CommandActor. The
// order matters for duplicate tags, where getActor returns the first. Without the container the
// list stays empty and start-up goes on.
void Game::collectActors() {
    engine::GameObject* container = engine::FrameLoop::current()->findObject("CommandScriptActors");
    if (container == nullptr) {
        engine::EngineLog::error("Shite happend, CommandScriptActors couldnt be found...");
        return;
    }
    for (std::size_t i = 0; i < container->childCount(); ++i) {
        if (auto* actor = container->child(i).getComponent<I_CommandActor>()) {
            gameActors.push_back(actor);
        }
    }
}

void Game::start() {
    Game* director = instance_.load();
    if (isOriginalInstance) {
        // The director's object outlives scene loads, and so do the routines it runs, such as the
        // reload itself.
        engine::FrameLoop::current()->dontDestroyOnLoad(gameObject());
        init_start();
    } else if (director != nullptr) {
        director->init_start();
        // The extra object has done its work by passing the call on. Its onDestroy leaves the
        // runner and the registration alone, as isOriginalInstance is false.
        engine::GameObject::destroy(gameObject());
    }
}

void Game::init_start() {
    writeToDebugConsole("Actors Load Health Check***********************");
    for (I_CommandActor* actor : gameActors) {
        writeToDebugConsole(actor->getCmdNameTag() +
                            (actor->startUpReadinessCheck() ? "........PASSED" : "........FAILED"));
    }
    writeToDebugConsole("***********************************************\n");

    // Straight into the story (--play) plays no opening cinematic: a new game then begins
    // with the first chapter, not with the intro's script waiting out a cinematic that
    // never comes on an empty chat.
    if (platform().firstChapterWithoutCinematic && !hasReloaded_ && !currentSave_ && settings_) {
        settings_->shouldRunIntroOnStartUp.store(false);
    }
    std::optional<script::CommandScriptSavedState> saved;
    if (currentSave_) {
        saved.emplace();
        saved->cmdScriptPositions =
            currentSave_->cmdScriptPositions.value_or(std::vector<script::cmdScriptPosition>{});
        saved->cmdScriptInterpreterState = currentSave_->cmdScriptInterpreterState;
    }
    logicStormAwait_ = {};
    cmdScriptCtr = std::make_unique<script::CommandScriptController>(*this, *queue_,
                                                                     saved ? &*saved : nullptr);
    if (scriptWatch_) {
        cmdScriptCtr->reader().watchForEdits();
    }
    if (controllerHook()) {
        controllerHook()(*cmdScriptCtr);
    }
    startUpRoutine_ =
        startRoutine(runAfterEverythingIsLoaded(this), "Game.runAfterEverythingIsLoaded");
}

namespace {

std::function<bool()> stillLoading(Game* self) {
    return [self] {
        return self->isLoading(LoadingPart::ChatApp) || self->isLoading(LoadingPart::ImageViewer) ||
               self->isLoading(LoadingPart::MainMenu) || self->isLoading(LoadingPart::SoundManager);
    };
}

}  // namespace

engine::Routine Game::runAfterEverythingIsLoaded(Game* self) {
    co_await engine::whileTrue(stillLoading(self));
    for (I_CommandActor* actor : self->gameActors) {
        if (auto* character = dynamic_cast<I_StartUpRestore*>(actor)) {
            co_await character->updateFromSaveFile(self->currentSave_);
        }
    }
    using N = CommandScript_cmdNames;
    if (self->currentSave_ && self->currentSave_->currentlyOpenChatPanelTag) {
        if (self->chatApp_) {
            self->chatApp_->showChatPanel(
                self->getActor(*self->currentSave_->currentlyOpenChatPanelTag));
        }
        self->currentPlayTimeInMinutes =
            static_cast<float>(self->currentSave_->info.playtime_minutes);
    } else {
        if (self->chatApp_) {
            const bool intro = self->settings_->shouldRunIntroOnStartUp.load();
            self->chatApp_->showChatPanel(
                self->getActor(intro ? N::ACTORTAG_VELKO : N::ACTORTAG_GROUPCHAT01));
        }
        self->currentPlayTimeInMinutes = 0;
    }
    if (self->mainMenu_) {
        self->mainMenu_->show(true);
        const bool intoTheMessages = std::exchange(self->entersMessagesAfterReload_, false);
        if ((platform().enterStoryAtStart && !self->hasReloaded_) || intoTheMessages) {
            self->mainMenu_->enterStory();
        }
    }
    self->setCurrentNarrativeTime(self->getCurrentNarrativeTime());
    self->cmdScriptCtr->runScript(*self);
    if (self->loadingScreen) {
        self->loadingScreen->close();
    }
}

void Game::update() {
    if (isOriginalInstance && scriptWatch_) {
        takeScriptEdits();
    }
    if (isOriginalInstance && mainMenu_ && mainMenu_->IsHidden()) {
        // Real time: a still screen sleeps up to a second between frames and that second was
        // played. A longer frame (the machine slept) counts a minute at most.
        const double step = engine::FrameLoop::current()->clock().measuredStep();
        currentPlayTimeInMinutes += static_cast<float>(std::min(step, 60.0) / 60.0);
    }
}

// Runs from the teardown hook and again from onDestroy; the second call finds no controller and
// does nothing. The join blocks the calling thread, whereas IE_reloadScene waits over frames.
void Game::stopScriptRunner() {
    // Killed and joined while the controller still stands: the script thread may be inside
    // it (in a sleep, in the lock) until it has left. Only then does the controller go.
    if (cmdScriptCtr) {
        cmdScriptCtr->killScript();
        cmdScriptCtr->join();
        cmdScriptCtr.reset();
    }
}

void Game::onDestroy() {
    // The application is closing (or the director's object goes): no script thread is
    // left behind.
    if (isOriginalInstance) {
        stopScriptRunner();
        instance_.store(nullptr);
        if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
            loop->setComponentAttachHook({});
        }
    }
}

I_CommandActor* Game::getActor(std::string_view actorTag) {
    if (actorTag == CommandScript_cmdNames::ACTORTAG_GAME) {
        return this;
    }
    for (I_CommandActor* actor : gameActors) {
        if (actor->hasCmdNameTag(actorTag)) {
            return actor;
        }
    }
    return nullptr;
}

bool Game::shouldRunIntroOnStartUp() const {
    return settings_ ? settings_->shouldRunIntroOnStartUp.load() : true;
}

bool Game::debugConsoleAllowed() const {
    return platform().debugConsoleUnlocked || (settings_ && settings_->allowDebugConsole);
}

void Game::writeToDebugConsole(std::string msg) {
    traceToDebugConsole({std::move(msg), std::nullopt});
}

void Game::writeToDebugConsole(std::string msg, double timestamp) {
    traceToDebugConsole({std::move(msg), timestamp});
}

bool Game::debugConsoleTakesLines() const {
    // The console drops what it is given while it is locked or the story skips.
    return debugConsoleMayTakeLines.load(std::memory_order_relaxed) &&
           !(settings_ && settings_->isSkipping.load(std::memory_order_relaxed));
}

// Takes lines from several threads and gathers them into one queued action. Of three lines written
// before that action runs, the first queues it and the other two only join the list. Lines from
// before awake has set queue_ are dropped.
void Game::traceToDebugConsole(TraceLine line) {
    if (queue_ == nullptr || !debugConsoleTakesLines()) {
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(traceMutex_);
        // Tested under the same lock as the push, so of several threads writing at once just one
        // finds the list empty and queues the action.
        first = pendingTrace_.empty();
        pendingTrace_.push_back(std::move(line));
    }
    if (!first) {
        return;  // the action already queued types this line too, in its turn
    }
    queue(
        [this] {
            // The two lists trade places, so each keeps its room from one batch to the next.
            std::vector<TraceLine>& lines = typingTrace_;
            {
                std::lock_guard lock(traceMutex_);
                // Only the swap holds the lock; typing happens outside it, so writers do not wait
                // for the console. A line arriving meanwhile finds pendingTrace_ empty and queues
                // the next action.
                lines.swap(pendingTrace_);
            }
            // Clears the batch even if typing throws or there is no console. Left-over lines would
            // be swapped back into pendingTrace_ next time, and a list that is not empty queues no
            // action.
            const engine::ScopeGuard typed([&lines] { lines.clear(); });
            if (MyDebugConsole) {
                for (const TraceLine& l : lines) {
                    if (l.timestamp) {
                        MyDebugConsole->type(l.text, *l.timestamp);
                    } else {
                        MyDebugConsole->type(l.text);
                    }
                }
            }
        },
        "Game.writeToDebugConsole");
}

void Game::requestNewGameFromTheStart(bool playIntro) {
    queue([this, playIntro] { newGameFromTheStart(playIntro); }, "Game.newGameFromTheStart");
}

void Game::readNextLine() {
    // An action queued before a reload may run after the controller was reset; it then has nothing
    // to release.
    if (cmdScriptCtr) {
        cmdScriptCtr->unlockScript_NEXTLINE();
    }
}

void Game::setCurrentNarrativeTime(const NarrativeDateTime& dt) {
    for (const auto& [flag, value] : narrativeTimeFlags(dt)) {
        setFlag(flag, value);
    }
    if (mainMenu_) {
        mainMenu_->setTimeOnFakeClock(dt);
    }
}

NarrativeDateTime Game::getCurrentNarrativeTime() const {
    return narrativeTimeFromFlags([this](std::string_view flagID) { return getFlag(flagID); });
}

void Game::startRoutineOnDirector(engine::Routine routine, std::string_view name) {
    startRoutine(std::move(routine), name);
}

void Game::newGameFromTheStart(bool playIntro) {
    currentSave_.reset();
    choiceSaves_.clear();
    settings_->refreshLatestSave(std::nullopt, true);
    settings_->setShouldRunIntroOnStartUp(playIntro);
    reloadScene();
}

void Game::reloadScene() {
    startRoutineOnDirector(IE_reloadScene(this), "Game.reloadScene");
}

namespace {

std::function<bool()> threadStillRunning(script::CommandScriptController* ctr) {
    return [ctr] {
        return ctr != nullptr && ctr->isThreadAlive();
    };
}

std::function<bool()> sceneLoaded(std::uint64_t before) {
    return [before] {
        return engine::FrameLoop::current()->sceneLoadCount() > before;
    };
}

}  // namespace

engine::Routine Game::IE_reloadScene(Game* self) {
    self->hasReloaded_ = true;
    self->showLoadingScreen();
    if (self->currentSave_) {
        self->currChapter = static_cast<std::uint8_t>(self->currentSave_->info.currChapter);
    }
    if (self->startUpRoutine_ != 0) {
        self->stopRoutine(self->startUpRoutine_);
        self->startUpRoutine_ = 0;
    }
    // The old runner is killed and its thread gone before the new scene builds its
    // registry, so nothing on the script thread sees the registry change.
    if (self->cmdScriptCtr) {
        self->cmdScriptCtr->killScript();
        co_await engine::whileTrue(threadStillRunning(self->cmdScriptCtr.get()));
        self->cmdScriptCtr.reset();
    }
    engine::FrameLoop* loop = engine::FrameLoop::current();
    const std::uint64_t before = loop->sceneLoadCount();
    loop->reloadActiveScene();
    co_await engine::until(sceneLoaded(before));
}

void Game::loadToGame(std::shared_ptr<GameSave> save) {
    if (loadRecord(std::move(save), OpensOn::HomeScreen)) {
        // Another game: the choices of the one left are not its past.
        choiceSaves_.clear();
    }
}

bool Game::loadRecord(std::shared_ptr<GameSave> save, OpensOn opensOn) {
    // A save whose story position cannot be taken (it leaves the story's scripts, stands
    // past the end of its file, skips a section that never closes) is refused whole:
    // nothing of it is applied, and the game stays as it is.
    if (save && save->cmdScriptPositions) {
        if (const engine::Result<void> takeable = script::checkSavedState(
                {*save->cmdScriptPositions, save->cmdScriptInterpreterState}, assetFolderPath_);
            !takeable) {
            engine::EngineLog::error(takeable.error().message + "; the save is not loaded");
            return false;
        }
    }
    entersMessagesAfterReload_ = opensOn == OpensOn::Messages;
    startRoutineOnDirector(IE_loadToGame(this, std::move(save), opensOn), "GameSave.loadToGame");
    return true;
}

void Game::keepChoiceSave() {
    if (!platform().keepsChoiceSaves) {
        return;
    }
    GameSave record;
    record.info.playtime_minutes = static_cast<std::int32_t>(currentPlayTimeInMinutes);
    record.info.currChapter = currChapter;
    updateSaveFile(record);
    choiceSaves_.offered(std::move(record));
}

bool Game::backToTheLastChoice() {
    const std::shared_ptr<const GameSave> kept = choiceSaves_.takeNewest();
    if (!kept) {
        return false;
    }
    const GamePlatform& p = platform();
    std::shared_ptr<GameSave> record =
        p.saves != nullptr ? p.saves->readBack(*kept) : std::make_shared<GameSave>(*kept);
    if (!record) {
        engine::EngineLog::error("Game: the moment of the last choice does not read back");
        return false;
    }
    writeToDebugConsole("(Back to the last choice)");
    return loadRecord(std::move(record), OpensOn::Messages);
}

engine::Routine Game::IE_loadToGame(Game* self, std::shared_ptr<GameSave> save, OpensOn opensOn) {
    self->currentSave_ = std::move(save);
    co_await IE_reloadScene(self);
    if (self->mainMenu_ && opensOn == OpensOn::HomeScreen) {
        self->mainMenu_->show(true);
    }
}

void Game::loadSaveOr(const std::optional<std::string>& path, void (Game::*fallback)(),
                      bool orNewest) {
    const GamePlatform& p = platform();
    std::shared_ptr<GameSave> save;
    if (path && p.saves != nullptr) {
        save = p.saves->deSerializeGameSave(*path, settings_.get());
        if (!save && orNewest) {
            save = p.saves->newestReadableSave(persistantDataFolderPath_, settings_.get());
        }
    }
    if (!save) {
        (this->*fallback)();
        return;
    }
    loadToGame(std::move(save));
}

void Game::loadLatestSave() {
    loadSaveOr(settings_->latestSavePath, &Game::newGameWithoutIntro, true);
}

void Game::loadLatestAutoSave() {
    loadSaveOr(settings_->latestAutoSavePath, &Game::loadLatestSave, false);
}

void Game::quitApplication() {
    startRoutineOnDirector(IE_quit(this, 3.0f), "Game.quit");
}

engine::Routine Game::IE_quit(Game* self, float waitSeconds) {
    if (self->screenShaderFX) {
        self->screenShaderFX->fadeToBlack(60);
    }
    if (self->cmdScriptCtr) {
        // The script is told to end but not joined here, so the fade goes on; stopScriptRunner
        // does the joining when the application closes.
        self->cmdScriptCtr->killScript();
    }
    co_await engine::seconds(waitSeconds);
    engine::FrameLoop::current()->requestQuit(0);
}

engine::Routine Game::IE_forceShutdown(Game* self) {
    constexpr const char* name = "ErrorMsgDialogShutdownGlitch";
    if (self->soundManager_) {
        self->soundManager_->addChannel_UI(name, "UIMain");
        self->soundManager_->loadAudioClip("Audio/UI/ChatApp/ErrorMsgDialogShutdownGlitch", name,
                                           false);
    }
    if (self->chatApp_) {
        self->chatApp_->displayFakeErroMsg(true);
    }
    co_await engine::seconds(10);
    if (self->soundManager_) {
        self->soundManager_->playChannel_UI(name, name, 1.0f, false, false, false, 1.0f);
    }
    if (self->screenShaderFX) {
        self->screenShaderFX->glitch(6);
    }
    self->autosaveNow();
    co_await engine::seconds(3);
    co_await IE_quit(self, 1.0f);
}

void Game::updateSaveFile(GameSave& save) {
    std::vector<KeyValuePair<std::string, std::uint8_t>> saved;
    for (auto& [key, value] : flags.entries()) {
        saved.push_back({key, value});
    }
    save.flags = std::move(saved);
    if (cmdScriptCtr) {
        script::CommandScriptSavedState state;
        cmdScriptCtr->updateSaveFile(state, save.info.autosave);
        save.cmdScriptPositions = std::move(state.cmdScriptPositions);
        save.cmdScriptInterpreterState = state.cmdScriptInterpreterState;
        save.resumesPastDelivered = true;
    }
    save.installerArmed = NPCompleteMiniGame && NPCompleteMiniGame->isWaitingToLaunchMiniGame();
    save.openingCinematicPast = !shouldRunIntroOnStartUp();
    if (chatApp_) {
        chatApp_->updateSaveFile(save);
    }
    if (auto* player =
            dynamic_cast<I_SaveContributor*>(getActor(CommandScript_cmdNames::ACTORTAG_PLAYER))) {
        player->updateSaveFile(save);
    }
    if (auto* sound = dynamic_cast<I_SaveContributor*>(soundManager_.get())) {
        sound->updateSaveFile(save);
    }
}

}  // namespace game
