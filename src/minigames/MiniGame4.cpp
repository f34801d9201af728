// The installer and its path puzzle.
#include "minigames/MiniGame4.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "audio/SoundManager.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/ui/InputSystem.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"
#include "game/ScreenParts.h"
#include "minigames/BoardParts.h"
#include "minigames/LogicStorm.h"
#include "ui/UIBlink.h"

namespace minigames {

namespace {

using board::at;
using board::dt;
using board::fx;
using board::lerp;

// Points at the MiniGame4 that woke last: awake() sets it, and onDestroy() clears it if it still
// points at the object going away.
engine::Handle<MiniGame4> instance;

// An unset flag comes back as an empty optional, which differs from a stored 0; the callers below
// compare with 1, so unset and 0 both read as no.
std::optional<std::uint8_t> flag(const game::UsesScreenSeams& owner, const char* id) {
    return DirectorFlags(&owner).get(id);
}

void setFlag(const game::UsesScreenSeams& owner, const char* id, std::uint8_t value) {
    DirectorFlags(&owner).set(id, value);
}

constexpr const char* kInstalled = MiniGame4::kInstalledFlag;
constexpr const char* kCompleted = MiniGame4::kCompletedFlag;

// Sets both axes to one scale and marks the transform changed; a null object or one without a
// RectTransform is skipped, so callers can pass a handle's result unchecked.
void setScale(engine::GameObject* o, float s) {
    if (auto* r = o != nullptr ? o->getComponent<engine::RectTransform>() : nullptr) {
        r->localScale = {s, s};
        r->markChanged();
    }
}

}  // namespace

// ---- a square ---------------------------------------------------------------------------

void MiniGame4_square::init() {
    // Several entry points call init() first, whichever comes earliest, so this guard keeps the
    // button from gaining a second listener, which would run press() twice for one click.
    if (ready_) {
        return;
    }
    ready_ = true;
    engine::GameObject& self = gameObject();
    bg_ = self.getComponent<engine::Image>();
    reveal_ = at<engine::Text>(self, "Reveal");
    unlocked_ = at<engine::Text>(self, "Unlocked");
    blink_ = self.getComponent<ui::UIBlinkGroup_target>();
    button_ = self.getComponent<engine::Button>();
    // "sqr7" is square 7.
    const std::string& name = self.name();
    // The number decides the square's place in the grid: "sqr7" loses its first three characters
    // and "7" parses to 7. A name without a leading number leaves id at 0, which no lookup through
    // MiniGame4::square() asks for as a position.
    const std::string digits = name.starts_with("sqr") ? name.substr(3) : name;
    int id = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), id);
    sqrID = static_cast<std::int16_t>(id);
    if (engine::Button* b = button_.get()) {
        const engine::Handle<MiniGame4_square> handle(this);
        b->addListener([handle] {
            if (MiniGame4_square* s = handle.get()) {
                s->press();
            }
        });
    }
}

void MiniGame4_square::press() {
    // Both flags matter: trigger_blinkAvailable() sets isClicable even on a square already taken,
    // and it is isLocked that then keeps the press from counting.
    if (!isClicable || isLocked) {
        return;
    }
    // Locked before the master looks for the next squares, because that call can end in a reset of
    // the whole grid or in the win. Locking afterwards would mark this square as taken again on a
    // fresh puzzle.
    LockSqr();
    if (MiniGame4* m = master.get()) {
        m->blinkAvalableSqrs(sqrID);
    }
    isClicable = false;
}

void MiniGame4_square::LockSqr() {
    init();
    if (engine::Text* t = unlocked_.get()) {
        // Assigned as a character: GCC 12 at -O3 raises a false -Wrestrict alarm on a
        // one-letter literal here.
        t->text.assign(1, 'X');
    }
    isLocked = true;
    isClicable = false;
    if (ui::UIBlinkGroup_target* b = blink_.get()) {
        // The blink group's resting colour changes together with the background, so both agree on
        // the locked colour.
        b->original = lockedColor;
        b->killBlinkAnimation(true);
    }
    if (engine::Image* i = bg_.get()) {
        i->color = lockedColor;
    }
}

// Undoes both LockSqr() and showCode(): the colours go back, the hidden character is covered by
// "?" again, and the square can't be pressed until blinkAvalableSqrs() offers it.
void MiniGame4_square::resetSqr() {
    init();
    if (engine::Image* i = bg_.get()) {
        i->color = unlockedColor;
    }
    if (engine::Text* t = reveal_.get()) {
        t->gameObject().setActive(false);
    }
    if (engine::Text* t = unlocked_.get()) {
        t->gameObject().setActive(true);
        t->text.assign(1, '?');
    }
    if (ui::UIBlinkGroup_target* b = blink_.get()) {
        b->original = unlockedColor;
        b->killBlinkAnimation(true);
    }
    isLocked = false;
    isClicable = false;
}

void MiniGame4_square::revealCode() {
    showCode();
    if (game::I_MainScreenFX* f = fx(game::seamsOf(master))) {
        f->playShortCurruptedVramGlitch(25, 10);
    }
}

// Swaps the "?" or "X" text for the hidden character and stops the blink. It leaves isLocked and
// the colours alone, so start() calls LockSqr() first when it restores a solved puzzle.
void MiniGame4_square::showCode() {
    init();
    isClicable = false;
    if (engine::Text* t = unlocked_.get()) {
        t->gameObject().setActive(false);
    }
    if (engine::Text* t = reveal_.get()) {
        t->gameObject().setActive(true);
    }
    kill_blinkAvailable();
}

// Returns true if a blink was started here, and blinkAvalableSqrs() counts those results to find
// out whether the path can go on. A locked square answers false, as does one that is already
// blinking, which is why the blinks are killed before new offers are made.
bool MiniGame4_square::trigger_blinkAvailable() {
    init();
    isClicable = true;
    ui::UIBlinkGroup_target* b = blink_.get();
    if (isLocked || b == nullptr || b->isBlinking()) {
        return false;
    }
    b->triggerBlinkAnimation();
    return true;
}

void MiniGame4_square::kill_blinkAvailable() {
    init();
    if (ui::UIBlinkGroup_target* b = blink_.get()) {
        b->killBlinkAnimation(true);
    }
}

void MiniGame4_panel::onAction(engine::ActionEvent& event) {
    MiniGame4* m = master.get();
    // The event is marked used only when it closes the panel; during the opening or closing
    // animation Cancel is left unused for other handlers.
    if (event.down && event.action == engine::Action::Cancel && m != nullptr && !m->isAnimating()) {
        m->close();
        event.used = true;
    }
}

// ---- the installer and the puzzle -------------------------------------------------------

const std::array<const char*, 9>& MiniGame4::consoleLines() {
    static const std::array<const char*, 9> lines = {
        "Installing package 'game4key.apk'...",
        "Output folder: / storage / sdcard0 / Pzl / Game4Key",
        "Extrating resources files...                       ",
        "Installing kvlz.10031.12.apk                       ",
        "Installing xmlar2.21.apk                           ",
        "Installing devKit12.apk                            ",
        "Installing shattered.apk                           ",
        "Installation finished                              ",
        "Loading app...",
    };
    return lines;
}

MiniGame4* MiniGame4::Instance() {
    return instance.get();
}

bool MiniGame4::isInstalled() const {
    // The flag must hold exactly 1. firstRun() writes it before the fake installer has played, so
    // this is already true while the progress bar is still moving.
    return flag(*this, kInstalled) == std::optional<std::uint8_t>(1);
}

// Finds the parts by their paths and wires them up once. Parts that are not found leave empty
// handles, which the later code checks before use.
void MiniGame4::resolve() {
    if (resolved_) {
        return;
    }
    resolved_ = true;
    engine::GameObject& self = gameObject();
    if (engine::GameObject* o = engine::referencedObject(self, game4ContainerPath)) {
        game4Container_ = o->handle();
        panelRectTransform = o->getComponent<engine::RectTransform>();
        // The panel's key handler is added here if the container doesn't carry one, then given its
        // master so that Cancel can reach close().
        auto* keys = o->getComponent<MiniGame4_panel>();
        (keys != nullptr ? *keys : o->addComponent<MiniGame4_panel>()).master = Self(this);
    }
    if (engine::GameObject* grid = engine::referencedObject(self, squaresPath)) {
        for (std::size_t i = 0; i < grid->childCount(); ++i) {
            if (auto* s = grid->child(i).getComponent<MiniGame4_square>()) {
                // init() has to run before the sort below, since it reads sqrID from the object's
                // name and a square in a hidden panel may not have woken yet.
                s->init();
                s->master = Self(this);
                gameSqrs.emplace_back(s);
            }
        }
        // square() finds a square by position, so number n must end up at index n - 1. The order
        // of the children in the scene doesn't matter, but their numbers must run from 1 without
        // gaps or repeats.
        std::sort(gameSqrs.begin(), gameSqrs.end(),
                  [](const auto& a, const auto& b) { return a->sqrID < b->sqrID; });
    }
    // Splits the list at semicolons. For "A;B" the ranges are 0 to 1 and 2 to 3, then start
    // becomes 4, past the length of 3, and the loop ends. The last piece has no semicolon, so the
    // failed search is cut down to the string's length; empty pieces are skipped.
    for (std::size_t start = 0; start <= thingsToChangeColorOnWinPaths.size();) {
        const std::size_t end = std::min(thingsToChangeColorOnWinPaths.find(';', start),
                                         thingsToChangeColorOnWinPaths.size());
        const std::string path = thingsToChangeColorOnWinPaths.substr(start, end - start);
        if (!path.empty()) {
            if (auto* image = engine::componentAt<engine::Image>(self, path)) {
                thingsToChangeColorOnWin.emplace_back(image);
            }
        }
        start = end + 1;
    }
    counter_ = at<engine::Text>(self, counterPath);
    if (engine::GameObject* o = engine::referencedObject(self, fakeInstallerPath)) {
        fakeInstallerGO_ = o->handle();
    }
    console_ = at<engine::Text>(self, consolePath);
    percentage_ = at<engine::Text>(self, percentagePath);
    slider_ = at<engine::Slider>(self, sliderPath);
    const Self handle(this);
    if (auto* close = engine::componentAt<engine::Button>(self, closeBtnPath)) {
        close->addListener([handle] {
            if (MiniGame4* m = handle.get()) {
                m->close();
            }
        });
    }
}

void MiniGame4::awake() {
    instance = Self(this);
    resolve();
    registerSound();
}

void MiniGame4::onDestroy() {
    // Another MiniGame4 may have woken before this one is destroyed, and its registration must
    // survive.
    if (instance.get() == this) {
        instance = {};
    }
}

void MiniGame4::registerSound() {
    // Registered with each scene's sound manager, not only at the first install: the win
    // sounds after a load too.
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->addChannel_SFX("SFX_MiniGame", "SFXMain");
        sound->loadAudioClip("Audio/SFX/glitchSound", "SFX_glitchSound", false);
    }
}

void MiniGame4::start() {
    // The sound manager may wake after this object; by the first frame it is there.
    registerSound();
    // The icon is on the home screen; the installed app shows it.
    if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
        if (engine::GameObject* icon = loop->findObject(gameIconName)) {
            gameIcon_ = icon->handle();
            if (auto* b = icon->getComponent<engine::Button>()) {
                const Self handle(this);
                b->addListener([handle] {
                    MiniGame4* m = handle.get();
                    // An armed installer is launched by the home screen itself.
                    if (m != nullptr && !m->isWaitingToLaunchMiniGame_ && !m->installing_ &&
                        m->isInstalled()) {
                        m->open();
                    }
                });
            }
        }
    }
    // An installer the story armed before the save waits for the back button again.
    if (const game::ScreenSeams* g = seams();
        g != nullptr && g->currentSave() && g->currentSave()->installerArmed) {
        isWaitingToLaunchMiniGame_ = true;
    }
    // Hidden first and shown again just below if the app is installed, so the icon's state in the
    // scene doesn't matter.
    showIcon(false);
    if (isInstalled()) {
        // With the app already installed, the next open() goes straight to the panel's animation.
        runFakeInstall = false;
        showIcon(true);
    }
    // Restores a solved puzzle without going through wonGame(), so no sound or glitch plays and
    // the flag isn't written again. Setting gameWon afterwards makes resetGame() leave the
    // revealed squares alone.
    if (flag(*this, kCompleted) == std::optional<std::uint8_t>(1)) {
        for (const auto& s : gameSqrs) {
            s->LockSqr();
            s->showCode();
        }
        applyWinColour();
        gameWon = true;
    }
}

void MiniGame4::showIcon(bool shown) {
    if (engine::GameObject* icon = gameIcon_.get()) {
        icon->setActive(shown);
    }
}

void MiniGame4::firstRun() {
    setFlag(*this, kInstalled, 1);
    // If the fake install is still to run, the icon stays hidden here and runFakeInstaller() shows
    // it after the last console line.
    if (!runFakeInstall) {
        showIcon(true);
    }
    registerSound();
    isWaitingToLaunchMiniGame_ = false;
    // The installer screen is hidden whatever its earlier state; open() shows it again if the fake
    // install is due.
    if (engine::GameObject* screen = fakeInstallerGO_.get()) {
        screen->setActive(false);
    }
    resetGame();
    open();
}

// Opens the panel directly, or through the fake installer the first time. An unsolved puzzle
// starts over on each opening, so a half-finished path is not kept after closing.
void MiniGame4::open() {
    if (engine::GameObject* p = game4Container_.get()) {
        p->setActive(true);
    }
    setScale(game4Container_.get(), 1);
    if (runFakeInstall) {
        // Cleared before the routine starts, so a later open() doesn't run the installer a second
        // time.
        runFakeInstall = false;
        installing_ = true;
        // The container stays active but at zero scale while the installer plays; the routine
        // grows it to full size at the end.
        setScale(game4Container_.get(), 0);
        if (engine::GameObject* screen = fakeInstallerGO_.get()) {
            screen->setActive(true);
        }
        startRoutine(runFakeInstaller(Self(this)), "MiniGame4.runFakeInstaller");
    } else {
        playAnimation(true);
    }
    if (!gameWon) {
        resetGame();
    }
}

void MiniGame4::close() {
    playAnimation(false);
}

void MiniGame4::playAnimation(bool opening) {
    // An animation still running is stopped first, so opening and closing never fight over the
    // scale. The new one starts from its own end of the range, not from the current size.
    stopRoutine(animation_);
    animation_ = startRoutine(animation(Self(this), opening), "MiniGame4.animation");
}

engine::Routine MiniGame4::animation(Self self, bool opening) {
    self->animating_ = true;
    if (game::I_MainScreenFX* f = fx(game::seamsOf(self))) {
        f->playShorterGlitch();
    }
    // t grows by 3 per second, so the animation lasts about a third of a second. The curve eases
    // at both ends: t = 0.25 gives about 0.16, 0.5 gives 0.5 and 0.75 gives about 0.84.
    for (float t = 0; t < 1; t += 3 * dt()) {
        const float k = t * t * (3 - 2 * t);
        setScale(self->game4Container_.get(), opening ? lerp(0, 1, k) : lerp(1, 0, k));
        co_await engine::nextFrame();
        // The object can be destroyed while the routine waits for a frame, so the handle is tested
        // before it is used again.
        if (!self) {
            co_return;
        }
    }
    // The loop's last step falls short of t = 1, so the exact end scale is set here.
    setScale(self->game4Container_.get(), opening ? 1.0f : 0.0f);
    if (opening) {
        // The keys start on the corner square the path starts from.
        engine::FrameLoop* loop = engine::FrameLoop::current();
        engine::InputSystem* input = loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
        if (MiniGame4_square* first = self->square(1); input != nullptr && first != nullptr) {
            input->setFocus(&first->gameObject());
        }
    } else {
        // The panel is switched off after it has shrunk; doing so earlier would cut the closing
        // animation short.
        if (engine::GameObject* p = self->game4Container_.get()) {
            p->setActive(false);
        }
        setScale(self->game4Container_.get(), 0);
    }
    self->animating_ = false;
}

engine::Routine MiniGame4::runFakeInstaller(Self self) {
    // Writes an explicit 0, so from here on the story finds the flag present and unsolved rather
    // than unset.
    setFlag(*self, kCompleted, 0);
    int percent = 0;
    const auto show = [&self](int value) {
        if (engine::Slider* s = self->slider_.get()) {
            s->setValueWithoutNotify(static_cast<float>(value));
        }
        if (engine::Text* t = self->percentage_.get()) {
            char label[32];
            std::snprintf(label, sizeof label, "Installing... %d%%", value);
            t->text = label;
        }
    };
    if (engine::Text* t = self->console_.get()) {
        t->text.clear();
    }
    show(0);
    co_await engine::seconds(1);
    const auto installerShown = [&self] {
        const engine::GameObject* screen = self ? self->fakeInstallerGO_.get() : nullptr;
        return screen != nullptr && screen->activeSelf();
    };
    if (!installerShown()) {
        self->installing_ = false;
        co_return;
    }
    const auto& lines = consoleLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (engine::Text* t = self->console_.get()) {
            t->text += lines[i];
            t->text += '\n';
        }
        // Nine lines of nine steps bring the bar to 81, one percent per frame; the jump to 100
        // comes after the icon has appeared.
        for (int step = 0; step < 9; ++step) {
            show(++percent);
            co_await engine::nextFrame();
            if (!self) {
                co_return;
            }
        }
        const std::size_t position = i + 1;
        // Counted from 1, the second, fifth, sixth and ninth lines are each followed by a pause.
        // With the other waits that makes 5.8 seconds, plus 81 frames for the steps.
        if (position == 2 || position == 5 || position == 6 || position == 9) {
            co_await engine::seconds(0.6);
        }
    }
    self->showIcon(true);
    co_await engine::seconds(1);
    show(100);
    co_await engine::seconds(1.4);
    setScale(self->game4Container_.get(), 0);
    self->playAnimation(true);
    if (engine::GameObject* screen = self->fakeInstallerGO_.get()) {
        screen->setActive(false);
    }
    // Cleared last, since the icon's listener refuses clicks while this is set.
    self->installing_ = false;
}

// Takes the square's number from 1, not an index, and returns null outside the grid, so neighbour
// numbers can be passed in without a separate check.
MiniGame4_square* MiniGame4::square(int sqrID) const {
    if (sqrID < 1 || sqrID > static_cast<int>(gameSqrs.size())) {
        return nullptr;
    }
    return gameSqrs[static_cast<std::size_t>(sqrID - 1)].get();
}

void MiniGame4::resetGame() {
    if (gameWon) {
        return;
    }
    // Starts at -1 because blinkAvalableSqrs() adds one on entry, which makes the count 0 with
    // nothing taken. Square 1 is where the first offers are made from, but it isn't locked: it
    // still has to be pressed like the others.
    lockedSqrCounter = -1;
    for (const auto& s : gameSqrs) {
        if (s) {
            s->resetSqr();
        }
    }
    blinkAvalableSqrs(1);
}

void MiniGame4::changeLockCounter(int i) {
    lockedSqrCounter = static_cast<std::int16_t>(i);
    if (engine::Text* t = counter_.get()) {
        char buf[16];
        // Zero is shown as 1, so the label reads "01/16" both before and after the first press;
        // from the second press on it matches the count, as in "02/16".
        std::snprintf(buf, sizeof buf, "%02d/16", i == 0 ? 1 : i);
        t->text = buf;
    }
}

// Runs after each press, and once per reset with square 1: counts the step, withdraws the old
// offers, then offers the free neighbours of sqrID. If there are none, the path has ended in a win
// or a dead end.
void MiniGame4::blinkAvalableSqrs(int sqrID) {
    changeLockCounter(lockedSqrCounter + 1);
    for (const auto& s : gameSqrs) {
        if (s) {
            s->kill_blinkAvailable();
            s->isClicable = false;
        }
    }
    int offered = 0;
    const auto offer = [&](int id) {
        if (MiniGame4_square* s = square(id); s != nullptr && s->trigger_blinkAvailable()) {
            ++offered;
        }
    };
    // Consecutive numbers aren't always neighbours: 4 ends the first row and 5 begins the second.
    // For 4 the last-column test rules out 5 and leaves 3 and 8; for 5 the first-column test rules
    // out 4 and leaves 6, 1 and 9.
    const bool firstColumn = (sqrID - 1) % 4 == 0;
    const bool lastColumn = sqrID % 4 == 0;
    if (!firstColumn) {
        offer(sqrID - 1);
    }
    if (!lastColumn) {
        offer(sqrID + 1);
    }
    if (sqrID >= 5) {
        offer(sqrID - 4);
    }
    if (sqrID <= 12) {
        offer(sqrID + 4);
    }
    if (offered == 0) {
        // Both conditions are needed, since square 16 can be reached early with 12 and 15 already
        // taken, and a full path can end elsewhere. One winning order is 2, 1, 5, 9, 13, 14, 10,
        // 6, 7, 3, 4, 8, 12, 11, 15, 16, which brings the count to 16 on the last press.
        if (sqrID == 16 && lockedSqrCounter == 16) {
            wonGame();
        } else {
            resetGame();  // a dead end starts the puzzle again
        }
    }
}

// Shared by a fresh win and a restored one. Without square 11 or its blink group the images keep
// their colours.
void MiniGame4::applyWinColour() {
    // The eleventh square's highlight colours the win.
    const MiniGame4_square* eleventh = square(11);
    const ui::UIBlinkGroup_target* blink = eleventh != nullptr ? eleventh->blink() : nullptr;
    if (blink == nullptr) {
        return;
    }
    for (const auto& image : thingsToChangeColorOnWin) {
        if (engine::Image* i = image.get()) {
            i->color = blink->blinkHigh;
        }
    }
}

void MiniGame4::wonGame() {
    setFlag(*this, kCompleted, 1);
    if (audio::SoundManager* sound = audio::SoundManager::Instance()) {
        sound->playChannel(audio::ChannelType::SFX, "SFX_MiniGame", "SFX_glitchSound", 1, false,
                           false, false, 1);
    }
    for (const auto& s : gameSqrs) {
        if (s) {
            s->revealCode();
        }
    }
    applyWinColour();
    // From here resetGame() does nothing, so reopening the panel shows the solved grid.
    gameWon = true;
}

}  // namespace minigames
