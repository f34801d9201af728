// The soundtrack player.
#include "audio/OfficialSoundTrackPlayer.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "audio/SoundManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Clock.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScopeGuard.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/FocusScope.h"
#include "engine/ui/InputSystem.h"
#include "engine/ui/Tween.h"
#include "game/GameSave.h"
#include "game/GameSettings.h"

namespace audio {

namespace {

// Finds the soundtrack's files, plays them through one sound manager channel and animates the
// panel around them: list, scrolling title, seek bar and spectrum bars. init wires the widgets and
// builds the list once; play loads a piece and starts three routines stepped once a frame. Those
// routines end when their kill flags are set and clear their running flags as they go, and closing
// waits on the running flags before it switches the panel off. Routines and listeners hold
// handles, looked up again after each wait, because the player or a widget may be gone by then.
engine::Handle<OfficialSoundTrackPlayer> instance;

// The list's names, and the loaded piece's.
constexpr engine::Color32 songText{0xE8, 0xED, 0xF2, 0xFF};
constexpr engine::Color32 accent{0x4E, 0xA1, 0xFF, 0xFF};

// The information files are short texts; anything larger is no song's notes.
constexpr std::size_t maxInfoBytes = 64 * 1024;

// A path without a slash comes back whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder(const game::ScreenSeams* g) {
    return (g != nullptr ? g->assetFolderPath() : std::string()) + "/OfficialSoundTracks";
}

void shortGlitch(const game::ScreenSeams* g) {
    if (g != nullptr && g->screenFX()) {
        g->screenFX()->playShortGlitch(6);
    }
}

}  // namespace

// Reads bins 0 to 59, ten to a band, so the caller must pass at least 60 values. Each level comes
// out between 0 and 1.
std::array<float, 6> spectrumBands(const float* bins) {
    std::array<float, 6> levels{};
    for (int b = 0; b < 6; ++b) {
        float sum = 0;
        for (int i = 10 * b; i < 10 * b + 10; ++i) {
            sum += bins[i];
        }
        // The gain grows with the band: 0.05, 1, 4, 9, 16, 25. It lifts the higher bands against
        // the lowest, which is cut to a twentieth.
        const float gain = b == 0 ? 0.05f : static_cast<float>(b * b);
        // An exponential curve brings quiet sums up and flattens loud ones. In band 2 a sum of
        // 0.01 becomes 0.04 with the gain, and the level is 1 - e^-2, about 0.86.
        levels[b] = 1.0f - std::pow(2.718f, -50.0f * std::clamp(sum * gain, 0.0f, 1.0f));
    }
    return levels;
}

// Whole seconds are cut, not rounded, and negative times count as zero: 75.9 gives "01:15".
// Minutes do not roll over into hours, so 3725 gives "62:05".
std::string trackTime(double seconds) {
    const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

// Null until init has run on a player.
OfficialSoundTrackPlayer* OfficialSoundTrackPlayer::Instance() {
    return instance.get();
}

engine::Text* OfficialSoundTrackPlayer::text(const std::string& path) const {
    return engine::componentAt<engine::Text>(gameObject(), path);
}

void OfficialSoundTrackPlayer::awake() {
    init();
}

void OfficialSoundTrackPlayer::init() {
    // Both awake and show come here, whichever is first. A second pass would add each listener
    // again and fill the list twice.
    if (initialised_) {
        return;
    }
    initialised_ = true;
    instance = Self(this);
    engine::GameObject& self = gameObject();
    panel_ = self.getComponent<engine::RectTransform>();
    if (engine::GameObject* bars = engine::referencedObject(self, eqBarsPath)) {
        // With fewer than six bars in the scene the remaining handles stay empty, and the code
        // that sets heights skips them.
        for (std::size_t i = 0; i < eqBars_.size() && i < bars->childCount(); ++i) {
            eqBars_[i] = bars->child(i).getComponent<engine::RectTransform>();
        }
    }
    seeker_ = engine::componentAt<engine::Slider>(self, seekerSliderPath);
    pausePlay_ = engine::componentAt<engine::Button>(self, pausePlayBtnPath);
    // The listeners keep this handle instead of a bare pointer, so a click that comes after the
    // player is gone finds null and does nothing.
    const Self handle(this);
    if (engine::Button* b = pausePlay_.get()) {
        if (engine::GameObject* icon = b->gameObject().findChild("PauseIconImg")) {
            pauseIcon_ = icon->handle();
        }
        if (engine::GameObject* icon = b->gameObject().findChild("PlayIconImg")) {
            playIcon_ = icon->handle();
        }
        b->addListener([handle] {
            if (OfficialSoundTrackPlayer* p = handle.get()) {
                p->playPauseToggle();
            }
        });
    }
    if (auto* b = engine::componentAt<engine::Button>(self, backBtnPath)) {
        b->addListener([handle] {
            if (OfficialSoundTrackPlayer* p = handle.get()) {
                p->hide();
            }
        });
    }
    if (auto* b = engine::componentAt<engine::Button>(self, infoBtnPath)) {
        b->addListener([handle] {
            if (OfficialSoundTrackPlayer* p = handle.get()) {
                p->toggleSongInfoPanelOpenClose();
            }
        });
    }
    // The notes close with a tap on them too.
    if (auto* b = engine::componentAt<engine::Button>(self, songInfoPanelPath)) {
        b->addListener([handle] {
            // The tap may only close the notes: without the test on the open flag it would open
            // them as well.
            if (OfficialSoundTrackPlayer* p = handle.get();
                p != nullptr && p->isSongInfoPanelOpen) {
                p->toggleSongInfoPanelOpenClose();
            }
        });
    }
    if (engine::Slider* s = seeker_.get()) {
        // The player sets the slider quietly as the song plays: a change heard here is the
        // player's own, by finger or key. It seeks with the sound held off while the finger
        // is down.
        s->onValueChanged.addListener([handle](float) {
            // One change is enough to begin a seek. While the flag is up sliderRoutine reads the
            // slider itself on each frame, so later changes need no handling here.
            if (OfficialSoundTrackPlayer* p = handle.get();
                p != nullptr && !p->userIsMovingSeekerSlider) {
                p->seekerSliderOnPointerDown();
            }
        });
    }
    // The channel must exist before stopAndReset at the end of init, which stops it, and before
    // source can find anything.
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->addChannel_OST(myChannelNameTag, "OSTPlayerAndMainMenu");
    }
    if (engine::GameObject* clone = engine::referencedObject(self, songClonePath)) {
        // This entry is the pattern for the list: it stays hidden, and buildTrackList copies it
        // once for each track.
        songClone_ = clone->handle();
        clone->setActive(false);
    }
    buildTrackList();
    showPauseIcon(false);
    // Comes last because it writes to the widgets and icons found above and unmarks the list just
    // built.
    stopAndReset();
}

void OfficialSoundTrackPlayer::buildTrackList() {
    songInfo_.clear();
    tracks_.clear();
    const std::string dir = folder(seams());
    if (!engine::folderExists(dir)) {
        return;
    }
    for (const std::string& path : engine::listFiles(dir, "*.info")) {
        const std::string name = fileNameOf(path);
        // A notes file that cannot be read, or is over the size limit, is passed over. Its track
        // still plays, with the plain title line from updateSongInfoText for notes.
        if (engine::Result<std::string> content =
                engine::readWholeFileBeneath(dir, name, maxInfoBytes)) {
            // The notes are filed under the name of the sound they belong to: the five characters
            // of ".info" come off and ".ogg" goes on, so "Dawn.info" is found as "Dawn.ogg".
            songInfo_[name.substr(0, name.size() - 5) + ".ogg"] = std::move(*content);
        }
    }
    for (const std::string& path : engine::listFiles(dir, "*.ogg")) {
        tracks_.push_back(fileNameOf(path));
    }
    if (tracks_.empty()) {
        return;
    }
    // The first file listed is what play falls back on when it gets an empty name.
    autoPlaySong_ = tracks_.front();
    engine::GameObject* clone = songClone_.get();
    // Without a pattern entry there is no visible list, but the tracks are known by now and the
    // play button can still start the first one.
    if (clone == nullptr || clone->parent() == nullptr) {
        return;
    }
    const Self handle(this);
    for (const std::string& name : tracks_) {
        engine::GameObject& entry = engine::GameObject::instantiate(*clone, *clone->parent());
        // markCurrentSong finds the loaded piece by this name, so the prefix must be the same in
        // both places.
        entry.setName("Song_" + name);
        // The copy comes from a hidden pattern and is not switched on yet, so the search has to
        // include inactive objects.
        if (auto* label =
                entry.getComponentInChildren<engine::Text>(engine::FindMode::IncludeInactive)) {
            label->text = name;
        }
        if (auto* b = entry.getComponent<engine::Button>()) {
            b->addListener([handle, name] {
                if (OfficialSoundTrackPlayer* p = handle.get()) {
                    p->play(name);
                    p->updateSongInfoText(name);
                }
            });
        }
        // Shown only once its label and listener are in place.
        entry.setActive(true);
    }
}

void OfficialSoundTrackPlayer::markCurrentSong() {
    // The list shows which piece is loaded: its name in the accent colour.
    engine::GameObject* clone = songClone_.get();
    engine::GameObject* list = clone != nullptr ? clone->parent() : nullptr;
    if (list == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < list->childCount(); ++i) {
        engine::GameObject& entry = list->child(i);
        // The pattern entry sits in the same parent as its copies and is no track.
        if (&entry == clone) {
            continue;
        }
        if (auto* label =
                entry.getComponentInChildren<engine::Text>(engine::FindMode::IncludeInactive)) {
            // After a reset the current name is empty and "Song_" alone matches no track, so every
            // entry goes back to the plain colour.
            label->color = entry.name() == "Song_" + currentSong_ ? accent : songText;
        }
    }
}

void OfficialSoundTrackPlayer::showPauseIcon(bool playing) {
    if (engine::GameObject* icon = pauseIcon_.get()) {
        icon->setActive(playing);
    }
    if (engine::GameObject* icon = playIcon_.get()) {
        icon->setActive(!playing);
    }
}

bool OfficialSoundTrackPlayer::pauseIconShown() const {
    const engine::GameObject* icon = pauseIcon_.get();
    return icon != nullptr && icon->activeSelf();
}

// Ask for the source at each use and do not keep it: a cross-fade moves the channel's present clip
// to its other source, so a stored pointer could name the one fading out.
engine::AudioSource* OfficialSoundTrackPlayer::source() const {
    SoundManager* sound = SoundManager::Instance();
    return sound != nullptr ? sound->getCurrentAudioSource(ChannelType::OST, myChannelNameTag)
                            : nullptr;
}

void OfficialSoundTrackPlayer::killDisplayRoutines() {
    // This only asks. Each routine sees its flag when it is next stepped; the bars then take at
    // least 60 frames to sink. play lowers the flags again.
    killEQCoroutine = killSliderCoroutine = killTitleAnimationCoroutine = true;
}

bool OfficialSoundTrackPlayer::displayRoutinesRunning() const {
    return isRunningAnimation_EQ || isRunningAnimation_Slider || isRunningAnimation_Title;
}

void OfficialSoundTrackPlayer::show() {
    // show may come before awake has run, and everything below needs the handles that init fills.
    init();
    gameObject().setActive(true);
    open_ = true;
    killDisplayRoutines();
    if (SoundManager* sound = SoundManager::Instance()) {
        // The story's music, the effects and the interface sounds are silenced while the player is
        // open. hide brings them back.
        for (const char* level : {"VOLUME_OSTMain", "VOLUME_SFX", "VOLUME_UI"}) {
            sound->setChannelVolume(level, 0, 0.5f);
        }
    }
    if (auto* modal = gameObject().getComponent<engine::ModalLayer>()) {
        modal->setEnabled(true);
    }
    startRoutine(openClose(Self(this), true), "OfficialSoundTrackPlayer.open");
    shortGlitch(seams());
    engine::FrameLoop* loop = engine::FrameLoop::current();
    if (engine::InputSystem* input = loop != nullptr ? engine::InputSystem::of(*loop) : nullptr) {
        if (engine::Button* b = pausePlay_.get()) {
            // Keys start on the play button as the panel opens.
            input->setFocus(&b->gameObject());
        }
    }
}

void OfficialSoundTrackPlayer::hide() {
    // A second call while the panel is already closing would start another closing routine beside
    // the first.
    if (!open_) {
        return;
    }
    // Cleared before openClose starts, which looks at it again at its end to see whether the
    // player was reopened meanwhile.
    open_ = false;
    killDisplayRoutines();
    game::ScreenSeams* g = seams();
    if (SoundManager* sound = SoundManager::Instance();
        sound != nullptr && g != nullptr && g->settings()) {
        // The story's music comes back to unity: the music slider's level is the parent
        // group's (VOLUME_OST) already, and counted here too it would play twice as quiet.
        sound->setChannelVolume("VOLUME_OSTMain", 1.0f, 0.5f);
        sound->setChannelVolume("VOLUME_SFX", g->settings()->volume_SFX, 0.5f);
        sound->setChannelVolume("VOLUME_UI", g->settings()->volume_UI, 0.5f);
    }
    if (auto* modal = gameObject().getComponent<engine::ModalLayer>()) {
        modal->setEnabled(false);
    }
    startRoutine(openClose(Self(this), false), "OfficialSoundTrackPlayer.close");
    shortGlitch(seams());
}

// Opening only scales the panel up. Closing scales it down, then resets the playback, waits for
// the display routines and at last switches the object off.
engine::Routine OfficialSoundTrackPlayer::openClose(Self self, bool open) {
    engine::Handle<engine::RectTransform> panel = self ? self->panel_ : nullptr;
    engine::Routine scale = engine::scaleTo(panel, open ? 0.0f : 1.0f, open ? 1.0f : 0.0f, 3,
                                            engine::Easing::Smoothstep);
    co_await std::move(scale);
    if (!self || open) {
        co_return;
    }
    if (OfficialSoundTrackPlayer* p = self.get()) {
        p->stopAndReset();
    }
    // The routines still have widgets to set back, so the object stays active until the last
    // running flag is down. A routine that left without clearing its flag would hold the panel
    // here for good.
    engine::WaitAwaiter wait = engine::whileTrue([self] {
        const OfficialSoundTrackPlayer* p = self.get();
        return p != nullptr && p->displayRoutinesRunning();
    });
    co_await wait;
    // show may have been called during the wait. It sets the open flag, and the panel then stays
    // on.
    if (OfficialSoundTrackPlayer* p = self.get(); p != nullptr && !p->open_) {
        p->gameObject().setActive(false);
    }
}

void OfficialSoundTrackPlayer::play(const std::string& trackName) {
    // The play button passes an empty name when nothing is loaded, as after a reset: the first
    // track is taken then.
    const std::string name = trackName.empty() ? autoPlaySong_ : trackName;
    isPlaying = true;
    showPauseIcon(true);
    // At most one of each display routine: the running ones end here, at once.
    for (engine::RoutineId* id : {&eq_, &slider_, &title_}) {
        if (*id != 0) {
            // Stopping the title's routine also runs its scope guard, which puts the title back
            // where it stood.
            stopRoutine(*id);
            *id = 0;
        }
    }
    // Routines stopped from outside do not reach the lines that clear these flags, so it is done
    // for them here.
    isRunningAnimation_EQ = isRunningAnimation_Slider = isRunningAnimation_Title = false;
    // show and stopAndReset leave these raised; a new routine would end at its first look at them.
    killEQCoroutine = killSliderCoroutine = killTitleAnimationCoroutine = false;
    SoundManager* sound = SoundManager::Instance();
    const std::string tag = std::string(myChannelNameTag) + "@" + name;
    if (sound != nullptr) {
        // A clip that is loaded or on its way is not asked for again.
        if (!sound->isClipLoaded(tag) && !sound->loadPending(tag)) {
            sound->loadAudioClip("OfficialSoundTracks/" + name, tag, true);
        }
        // Another piece replaces the one sounding; the same piece goes on from where it was
        // paused. The comparison needs the old name, so currentSong_ is set only after it.
        if (name != currentSong_) {
            sound->stopChannel(ChannelType::OST, myChannelNameTag, 1.0f);
            sound->playChannel(ChannelType::OST, myChannelNameTag, tag, 1, false, true, false,
                               0.5f);
        } else {
            sound->resumeChannel(ChannelType::OST, myChannelNameTag, 0.5f);
        }
    }
    currentSong_ = name;
    markCurrentSong();
    startSlider();
    startBars();
    isRunningAnimation_Title = true;
    title_ = startRoutine(titleRoutine(Self(this), name), "OfficialSoundTrackPlayer.title");
}

void OfficialSoundTrackPlayer::startSlider() {
    // Raised before the routine starts, so that titleRoutine, which starts a slider routine
    // whenever this flag is down, does not add a second one.
    isRunningAnimation_Slider = true;
    slider_ = startRoutine(sliderRoutine(Self(this)), "OfficialSoundTrackPlayer.slider");
}

void OfficialSoundTrackPlayer::startBars() {
    isRunningAnimation_EQ = true;
    eq_ = startRoutine(barRoutine(Self(this)), "OfficialSoundTrackPlayer.bars");
}

void OfficialSoundTrackPlayer::playPauseToggle() {
    if (!isPlaying) {
        // currentSong_ survives a pause, so play takes its resume branch and the piece goes on.
        play(currentSong_);
        return;
    }
    isPlaying = false;
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->pauseChannel(ChannelType::OST, myChannelNameTag, 0.9f);
    }
    showPauseIcon(false);
}

void OfficialSoundTrackPlayer::stopAndReset() {
    killDisplayRoutines();
    isPlaying = false;
    showPauseIcon(false);
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->stopChannel(ChannelType::OST, myChannelNameTag, 0.1f);
    }
    // Forgetting the name makes the next play of the same piece start it from the beginning
    // instead of resuming it.
    currentSong_.clear();
    markCurrentSong();
    for (const std::string* path : {&currentSongCurrentTimePath, &currentSongLengthPath}) {
        if (engine::Text* t = text(*path)) {
            t->text = "00:00";
        }
    }
    if (engine::Text* t = text(currentSongTitlePath)) {
        t->text = std::string(53, '.');
    }
    if (engine::Slider* s = seeker_.get()) {
        s->setValueWithoutNotify(0);
    }
}

void OfficialSoundTrackPlayer::updateSongInfoText(const std::string& trackName) {
    if (engine::Text* t = text(currentSongInfoPath)) {
        const auto found = songInfo_.find(trackName);
        t->text = found != songInfo_.end() ? found->second : "Song Title: " + trackName;
    }
}

void OfficialSoundTrackPlayer::seekerSliderOnPointerDown() {
    // With nothing playing a moved slider starts no seek, and the volume is left alone.
    if (!isPlaying) {
        return;
    }
    if (engine::AudioSource* s = source()) {
        // Muted, not paused: sliderRoutine ends when the source stops playing, and it is the one
        // that carries out the seek.
        s->setVolume(0);
    }
    userIsMovingSeekerSlider = true;
}

void OfficialSoundTrackPlayer::seekerSliderOnPointerUp() {
    if (!isPlaying) {
        return;
    }
    if (engine::AudioSource* s = source()) {
        s->setVolume(1);
    }
    userIsMovingSeekerSlider = false;
}

engine::Routine OfficialSoundTrackPlayer::sliderRoutine(Self self) {
    const auto done = [&self] {
        if (OfficialSoundTrackPlayer* p = self.get()) {
            p->isRunningAnimation_Slider = false;
        }
    };
    // The clip may still be loading. The wait ends when the source has one, when the routine is
    // told to stop or when the player is gone, so the next lines must find out which.
    engine::WaitAwaiter wait = engine::whileTrue([self] {
        const OfficialSoundTrackPlayer* p = self.get();
        if (p == nullptr || p->killSliderCoroutine) {
            return false;
        }
        const engine::AudioSource* s = p->source();
        return s == nullptr || !s->clip();
    });
    co_await wait;
    OfficialSoundTrackPlayer* p = self.get();
    engine::AudioSource* s = p != nullptr ? p->source() : nullptr;
    if (p == nullptr || s == nullptr || !s->clip() || p->killSliderCoroutine) {
        // Each way out has to clear the running flag, or the closing panel would wait for this
        // routine without end.
        done();
        co_return;
    }
    const double length = s->clip()->length();
    if (engine::Slider* slider = p->seeker_.get()) {
        slider->minValue = 0;
        slider->maxValue = static_cast<float>(length);
        // Set without notice to the listeners: a heard change would be taken for the player's own
        // and would mute the sound.
        slider->setValueWithoutNotify(static_cast<float>(s->time()));
    }
    if (engine::Text* t = p->text(p->currentSongLengthPath)) {
        t->text = trackTime(length);
    }
    // The time label changes once a second: it is written (and laid out) only then.
    const engine::Handle<engine::Text> timeLabel(p->text(p->currentSongCurrentTimePath));
    // No second is shown yet: -1 differs from any real one, so the first call always writes the
    // label.
    long shownSecond = -1;
    const auto showTime = [&timeLabel, &shownSecond](double seconds) {
        const long second = seconds > 0 ? static_cast<long>(seconds) : 0;
        engine::Text* t = timeLabel.get();
        if (t != nullptr && second != shownSecond) {
            shownSecond = second;
            t->text = trackTime(seconds);
        }
    };
    showTime(s->time());
    for (;;) {
        // Player and source are looked up anew on each pass, since either may have changed during
        // the frame's wait.
        p = self.get();
        s = p != nullptr ? p->source() : nullptr;
        if (p == nullptr || s == nullptr || p->killSliderCoroutine) {
            break;
        }
        double at = s->time();
        engine::Slider* slider = p->seeker_.get();
        if (p->userIsMovingSeekerSlider && slider != nullptr) {
            // A seek to the very end lands a hundredth of a second before it: in a piece of 180
            // seconds, at 179.99. The end test below is therefore not met by the drag itself.
            const double to = slider->value() >= length ? length - 0.01 : slider->value();
            s->setTime(to);
            at = to;
            // The finger (or key) has let go: the sound comes back.
            engine::FrameLoop* loop = engine::FrameLoop::current();
            const engine::InputSystem* input =
                loop != nullptr ? engine::InputSystem::of(*loop) : nullptr;
            // A change made by key holds no pointer, so the sound is back within the same pass.
            // Without an input system the pointer counts as let go.
            if (input == nullptr || !input->pointerHeld()) {
                p->seekerSliderOnPointerUp();
            }
        } else if (slider != nullptr) {
            slider->setValueWithoutNotify(static_cast<float>(at));
        }
        showTime(at);
        // The routine also ends when the source is not playing, as in a pause. While the title's
        // routine runs it starts this one again.
        if (at >= length || !s->isPlaying()) {
            p->eqBarSizeNormalizer_.fill(1);
            break;
        }
        co_await engine::nextFrame();
    }
    done();
}

engine::Routine OfficialSoundTrackPlayer::titleRoutine(Self self, std::string title) {
    OfficialSoundTrackPlayer* p = self.get();
    engine::Text* label = p != nullptr ? p->text(p->currentSongTitlePath) : nullptr;
    if (label == nullptr) {
        if (p != nullptr) {
            p->isRunningAnimation_Title = false;
        }
        co_return;
    }
    const engine::Handle<engine::Text> labelHandle(label);
    // The dots on both sides make the text far longer than the name, so something passes by
    // throughout the scroll.
    label->text = std::string(64, '.') + title + std::string(64, '.');
    // The width used below is read a frame after the text was set, not in the same one.
    co_await engine::nextFrame();
    label = labelHandle.get();
    auto* rect =
        label != nullptr ? label->gameObject().getComponent<engine::RectTransform>() : nullptr;
    if (rect == nullptr || !self) {
        if (OfficialSoundTrackPlayer* q = self.get()) {
            q->isRunningAnimation_Title = false;
        }
        co_return;
    }
    const engine::Handle<engine::RectTransform> r(rect);
    // The title travels from a third of its width left of its place to a third right of it. With a
    // width of 1200, w is 400 and the run of 800 takes two seconds at 400 units a second.
    const float w = rect->rect().width / 3;
    const engine::Vec2 origin{rect->anchoredPosition.x - w, rect->anchoredPosition.y};
    // The title goes back where it stood however the routine ends, stopped by the next track
    // included: otherwise each new title would start from where the last one was cut off.
    engine::ScopeGuard putBack([r, origin, w] {
        if (engine::RectTransform* at = r.get()) {
            // origin was moved left by w, so adding w gives the place where the title first stood.
            at->anchoredPosition = {origin.x + w, origin.y};
            at->markChanged();
        }
    });
    float m = 0;
    for (;;) {
        p = self.get();
        engine::RectTransform* at = r.get();
        if (p == nullptr || at == nullptr || p->killTitleAnimationCoroutine) {
            break;
        }
        // While the title scrolls it keeps the other two displays alive: one that has ended, as
        // the slider's does in a pause, is started again.
        if (!p->isRunningAnimation_Slider) {
            p->startSlider();
        }
        if (!p->isRunningAnimation_EQ) {
            p->startBars();
        }
        at->anchoredPosition = {origin.x + m, origin.y};
        at->markChanged();
        m += static_cast<float>(engine::Time::deltaTime()) * 400;
        // Past the right end of its travel the title jumps back to the left one.
        if (m > 2 * w) {
            m = 0;
        }
        co_await engine::nextFrame();
    }
    if (OfficialSoundTrackPlayer* q = self.get()) {
        q->isRunningAnimation_Title = false;
    }
}

std::array<float, 6> OfficialSoundTrackPlayer::getAudioListenerCurrentRMSValue() {
    // Cleared first, so that without an audio engine every band reads as silence and not as the
    // last reading.
    samples_.fill(0);
    if (engine::AudioEngine* engine = engine::AudioEngine::current()) {
        engine->spectrum(samples_.data());
    }
    return spectrumBands(samples_.data());
}

// The band must be 0 to 5. A bar missing from the scene counts as height zero.
float OfficialSoundTrackPlayer::barHeight(int band) const {
    const engine::RectTransform* r = eqBars_[static_cast<std::size_t>(band)].get();
    return r != nullptr ? r->sizeDelta.y : 0.0f;
}

engine::Routine OfficialSoundTrackPlayer::barRoutine(Self self) {
    OfficialSoundTrackPlayer* p = self.get();
    if (p == nullptr) {
        co_return;
    }
    p->eqBarSizeNormalizer_.fill(1);
    std::array<float, 6> levels = p->getAudioListenerCurrentRMSValue();
    // The spectrum is read on the tenth pass and after that on every fifth. Between readings the
    // bars only fall.
    int counter = 10;
    const auto setHeight = [&self](int b, float height) {
        OfficialSoundTrackPlayer* q = self.get();
        if (engine::RectTransform* bar = q != nullptr ? q->eqBars_[b].get() : nullptr) {
            bar->sizeDelta.y = height;
            bar->markChanged();
        }
    };
    for (;;) {
        p = self.get();
        if (p == nullptr || p->killEQCoroutine) {
            break;
        }
        const int c = counter--;
        if (c == 1) {
            counter = 5;
            const std::array<float, 6> reading = p->getAudioListenerCurrentRMSValue();
            for (int b = 0; b < 6; ++b) {
                // A reading can only raise a level; the steady fall further down is what lowers
                // it.
                if (levels[b] < reading[b]) {
                    levels[b] = reading[b];
                    float& gain = p->eqBarSizeNormalizer_[b];
                    // Each band's gain creeps by a thousandth to keep its peaks between 0.2 and
                    // 0.9: at gain 1 a reading of 0.95 brings it to 0.999. It is lowered only when
                    // gain times reading is over 0.9, and readings do not pass 1, so it stays near
                    // 0.9 or above and can be divided by.
                    if (gain > 0 && gain < 10) {
                        const float peak = gain * reading[b];
                        if (peak > 0.9f) {
                            gain -= 0.001f;
                        } else if (peak < 0.2f) {
                            gain += 0.001f;
                        }
                    }
                }
            }
        }
        const float dt = static_cast<float>(engine::Time::deltaTime());
        for (int b = 0; b < 6; ++b) {
            const float gain = p->eqBarSizeNormalizer_[b];
            // The height shown is level times gain, so dividing the fall by the gain makes each
            // bar drop at one speed: half the full height a second, or 1000 of the 2000 units.
            levels[b] -= dt * 0.5f / gain;
            // A level may sink below zero between readings. The clamp keeps the bar at nothing
            // until a reading lifts the level again.
            setHeight(b, std::clamp(levels[b] * gain, 0.0f, 1.0f) * 2000);
        }
        co_await engine::nextFrame();
    }
    // Wound down: every level sinks a fiftieth a frame, for at least 60 frames.
    for (int frame = 0;; ++frame) {
        p = self.get();
        if (p == nullptr) {
            co_return;
        }
        bool above = false;
        const engine::RectTransform* own = p->panel_.get();
        // While winding down the bars are measured against the panel's own height, and the gains
        // no longer count.
        const float height = own != nullptr ? own->rect().height : 0.0f;
        for (int b = 0; b < 6; ++b) {
            levels[b] -= 0.02f;
            above = above || levels[b] > 0;
            setHeight(b, std::max(levels[b], 0.0f) * height);
        }
        // Even a full level is gone after about 50 frames, so it is the 60 frames that decide how
        // long this takes.
        if (!above && frame >= 60) {
            break;
        }
        co_await engine::nextFrame();
    }
    for (int b = 0; b < 6; ++b) {
        setHeight(b, 0);
    }
    if (OfficialSoundTrackPlayer* q = self.get()) {
        // Cleared only when the bars are flat. A closing panel waits for this, so the sinking bars
        // are seen to the end.
        q->isRunningAnimation_EQ = false;
    }
}

void OfficialSoundTrackPlayer::toggleSongInfoPanelOpenClose() {
    isSongInfoPanelOpen = !isSongInfoPanelOpen;
    startRoutine(infoPanelSlide(Self(this), isSongInfoPanelOpen), "OfficialSoundTrackPlayer.info");
}

// Moves the notes between their resting place at the origin and the open one, along the curve from
// the scene. It works with the state passed in, not with the flag, which a later toggle may
// change.
engine::Routine OfficialSoundTrackPlayer::infoPanelSlide(Self self, bool open) {
    OfficialSoundTrackPlayer* p = self.get();
    auto* panel = p != nullptr ? engine::componentAt<engine::RectTransform>(p->gameObject(),
                                                                            p->songInfoPanelPath)
                               : nullptr;
    if (panel == nullptr) {
        co_return;
    }
    const engine::Handle<engine::RectTransform> r(panel);
    // The notes come down to stand under the header, whose back and (i) buttons stay in
    // sight and in reach.
    const engine::GameObject* back = engine::referencedObject(p->gameObject(), p->backBtnPath);
    const engine::GameObject* header = back != nullptr ? back->parent() : nullptr;
    const auto* headerRect =
        header != nullptr ? header->getComponent<engine::RectTransform>() : nullptr;
    const engine::Vec2 closed{0, 0};
    // Down by the panel's height and the header's together: notes of 900 under a header of 120
    // open at -1020. Without a header only the panel's own height counts.
    const engine::Vec2 opened{
        0, -(panel->sizeDelta.y + (headerRect != nullptr ? headerRect->sizeDelta.y : 0.0f))};
    float t = open ? 0.0f : 1.0f;
    // t runs from 0 to 1 to open and from 1 to 0 to close, three units a second, so a slide takes
    // about a third of a second. The loop ends once t is a hundredth past either end.
    while (t > -0.01f && t < 1.01f) {
        engine::RectTransform* at = r.get();
        p = self.get();
        if (at == nullptr || p == nullptr) {
            co_return;
        }
        // The last steps can carry t slightly outside 0 to 1, and the curve is asked only within
        // that range.
        const float s = p->songInfoPanelSlideCurve.evaluate(std::clamp(t, 0.0f, 1.0f));
        at->anchoredPosition = {closed.x + (opened.x - closed.x) * s,
                                closed.y + (opened.y - closed.y) * s};
        at->markChanged();
        t += static_cast<float>(engine::Time::deltaTime()) * 3 * (open ? 1 : -1);
        co_await engine::nextFrame();
    }
    if (engine::RectTransform* at = r.get()) {
        // The last step in the loop need not fall on the end, so the exact place is set here.
        at->anchoredPosition = open ? opened : closed;
        at->markChanged();
    }
}

void OfficialSoundTrackPlayer::onAction(engine::ActionEvent& event) {
    // Releases, and all input while the player is closed, are left for others to handle.
    if (!event.down || !open_) {
        return;
    }
    if (event.action == engine::Action::Cancel) {
        hide();
        // Marks the press as taken, since it has closed this panel.
        event.used = true;
    }
}

void registerSoundTrackPlayerComponents() {
    // Scene files make the player by this name, and the curve of the notes' slide comes from the
    // scene's properties.
    engine::ComponentRegistry::instance().add(
        "OfficialSoundTrackPlayer", [](const engine::PropertyReader& p) {
            auto player = std::make_unique<OfficialSoundTrackPlayer>();
            p.read("songInfoPanelSlideCurve", player->songInfoPanelSlideCurve);
            return player;
        });
}

}  // namespace audio
