// The self-voicing: speech made off the frame thread, played through the mixer.
#include "audio/VoiceReader.h"

#include <cmath>

#include <fmt/format.h>

#include "audio/SoundManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/GameSettings.h"
#include "script/CommandScript_cmdNames.h"
#include "script/Utf8.h"

namespace audio {

namespace {

// Turns messages and control labels into spoken clips and plays them one at a time on a mixer
// voice. speak() stamps a text with the current epoch and queues it for a worker thread; the
// result comes back through the main-thread queue to arrived(), and update() starts it once no
// other reading holds the voice. The job list, stop flag and wanted epoch are shared with the
// worker under monitor_, while waiting clips and the voice belong to the frame loop. silence()
// raises the epoch, so clips made for earlier speech are dropped on arrival. awake() has to run
// first, because it finds the engine, mixer group and queue.
engine::Handle<VoiceReader> instance;

// How many readings the record keeps.
constexpr std::size_t spokenKept = 32;

// A text as it shows: without its rich-text tags.
std::string shownText(std::string_view text, bool richText) {
    std::string out;
    for (const engine::StyledChar& c : engine::parseRichText(text, richText)) {
        script::appendUtf8(out, c.codePoint);
    }
    return out;
}

std::string labelOf(const engine::Text& text) {
    return shownText(text.text, text.richText);
}

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The first shown text at or below `object`, in tree order.
std::string textWithin(const engine::GameObject& object) {
    // An inactive object gives an empty string, so a hidden subtree adds nothing and the search
    // goes on with its siblings.
    if (!object.activeInHierarchy()) {
        return {};
    }
    if (const engine::Text* t = object.getComponent<engine::Text>()) {
        if (std::string s = labelOf(*t); !blank(s)) {
            return s;
        }
    }
    for (std::size_t i = 0; i < object.childCount(); ++i) {
        if (std::string s = textWithin(object.child(i)); !blank(s)) {
            return s;
        }
    }
    return {};
}

// "CloseBtn" reads "Close", "startNewGame_btn" "start new game": for controls that show
// only an icon.
std::string nameAsWords(std::string_view name) {
    for (std::string_view suffix : {"_btn", "Btn", "_Btn", "Button"}) {
        // The name must be longer than the suffix, so a control named just "Button" keeps its name
        // instead of becoming empty.
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    std::string words;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '_') {
            // Only a capital straight after a lowercase letter starts a new word, so a run of
            // capitals stays together: "openURL" becomes "open uRL".
            words += ' ';
        } else if (c >= 'A' && c <= 'Z' && i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z') {
            words += ' ';
            words += static_cast<char>(c - 'A' + 'a');
        } else {
            words += c;
        }
    }
    return words;
}

}  // namespace

// Tries three sources in turn: text shown inside the control, the "Caption" child of its parent,
// then the control's own name split into words. The state of a slider or switch is added at the
// end, whichever source gave the label.
std::string focusLabel(const engine::GameObject& control) {
    std::string label = textWithin(control);
    const auto* slider = control.getComponent<engine::Slider>();
    const auto* toggle = control.getComponent<engine::Toggle>();
    if (blank(label) && control.parent() != nullptr) {
        // A slider or a switch stands in a row whose caption says what it is.
        const engine::GameObject& row = *control.parent();
        if (const engine::GameObject* caption = row.findChild("Caption")) {
            label = textWithin(*caption);
        }
    }
    if (blank(label)) {
        label = nameAsWords(control.name());
    }
    if (slider != nullptr) {
        const float span = slider->maxValue - slider->minValue;
        // The value is read as a share of the slider's range: 1 on a range of 0 to 4 gives 0.25,
        // spoken as "25 percent". An empty range reads as 0 percent and avoids a division by zero.
        const float share = span > 0 ? (slider->value() - slider->minValue) / span : 0;
        label += fmt::format(", {} percent", static_cast<int>(std::lround(share * 100)));
    } else if (toggle != nullptr) {
        label += toggle->isOn() ? ", on" : ", off";
    }
    return label;
}

VoiceReader* VoiceReader::Instance() {
    return instance.get();
}

// The worker uses this object's members, so it is joined before they are destroyed.
VoiceReader::~VoiceReader() {
    stopThread();
}

void VoiceReader::awake() {
    instance = engine::Handle<VoiceReader>(this);
    engine_ = engine::AudioEngine::current();
    // Group -1 stands for no engine; heard() then refuses all speech.
    group_ = engine_ != nullptr ? engine_->mixer().findGroup(mixerGroup) : -1;
    if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
        queue_ = &loop->queue();
        engine::InputSystem::install(*loop).setObserver(this);
    }
}

void VoiceReader::onDestroy() {
    if (engine::FrameLoop* loop = engine::FrameLoop::current()) {
        // The observer is cleared only while it is still this reader, so one installed later by
        // another object stays in place.
        if (engine::InputSystem* input = engine::InputSystem::of(*loop);
            input != nullptr && input->observer() == this) {
            input->setObserver(nullptr);
        }
    }
    silence();
    releaseVoice();
    stopThread();
}

// Reaches the settings through the SoundManager on the same game object. Null when that component,
// its seams or the settings are absent, which isOn() treats as off.
game::GameSettings* VoiceReader::settings() const {
    const SoundManager* manager = gameObject().getComponent<SoundManager>();
    const game::ScreenSeams* seams = manager != nullptr ? manager->seams() : nullptr;
    return seams != nullptr ? seams->settings() : nullptr;
}

bool VoiceReader::isOn() const {
    const game::GameSettings* st = settings();
    return st != nullptr && st->selfVoicing;
}

void VoiceReader::setOn(bool on) {
    game::GameSettings* st = settings();
    if (st == nullptr) {
        return;
    }
    st->setSelfVoicing(on);
    // Silencing comes before the announcement: the new speech then carries the raised epoch and is
    // not dropped with the old readings.
    silence();
    if (on) {
        speak("Self-voicing on", interfaceVoice());
    }
}

bool VoiceReader::heard() const {
    // Where nobody hears the mix (a headless playthrough), nothing is said.
    return engine_ != nullptr && group_ >= 0 && engine_->heard();
}

// Gives each counted speaker a voice by its place in the scene, wrapping round the table: with 4
// voices, the speaker at place 5 gets entry 1. The voice therefore depends on the order of the
// actors. A sender missing from the list gets the place after the last counted one. The table must
// not be empty, as both front() and the remainder need an entry.
VoiceStyle VoiceReader::voiceOf(const script::I_CommandActor& sender) const {
    const std::span<const VoiceStyle> table = characterVoices();
    const SoundManager* manager = gameObject().getComponent<SoundManager>();
    const game::ScreenSeams* seams = manager != nullptr ? manager->seams() : nullptr;
    if (seams == nullptr) {
        return table.front();
    }
    // The speakers in the scene's order: the conversations' owners and the player.
    std::size_t place = 0;
    for (const script::I_CommandActor* actor : seams->getActors()) {
        if (actor == &sender) {
            return table[place % table.size()];
        }
        if (actor != nullptr &&
            (actor->isAChatPanelOwner() ||
             actor->getCmdNameTag() == script::CommandScript_cmdNames::ACTORTAG_PLAYER)) {
            ++place;
        }
    }
    return table[place % table.size()];
}

void VoiceReader::readMessage(const script::I_CommandActor& sender, std::string_view text,
                              bool isPicture) {
    // Messages do not silence what is being read; they queue behind it, unlike labels in
    // readLabel().
    if (!isOn() || SoundManager::isSkipping()) {
        return;
    }
    const std::string name = sender.getFirstName();
    std::string line = isPicture ? name + " sent a picture." : name + ": " + shownText(text, true);
    speak(std::move(line), voiceOf(sender));
}

void VoiceReader::readLabel(std::string label) {
    if (!isOn() || SoundManager::isSkipping() || blank(label)) {
        return;
    }
    // A new label replaces the reading under way and all that wait, so moving quickly between
    // controls does not build up a backlog.
    silence();
    speak(std::move(label), interfaceVoice());
}

// Queues one text for synthesis and returns without waiting. It does not check whether
// self-voicing is on; the callers do that.
void VoiceReader::speak(std::string text, const VoiceStyle& style) {
    if (!heard()) {
        return;
    }
    if (queue_ == nullptr) {
        return;
    }
    if (!speechSynthesiser()) {
        // The flag limits this warning to one per reader, however many texts are refused.
        if (!reportedNoSynthesiser_) {
            reportedNoSynthesiser_ = true;
            engine::EngineLog::warning("Self-voicing: this program has no speech synthesiser");
        }
        return;
    }
    if (!thread_) {
        // Started with the first speech, so a game that never reads aloud has no thread.
        // What the thread uses is taken here, on the frame loop, before it starts.
        thread_ = std::make_unique<engine::Thread>(
            "SpeechSynth",
            [this, synthesise = speechSynthesiser(), self = engine::Handle<VoiceReader>(this)] {
                runSpeechThread(synthesise, self);
            },
            engine::ThreadObservation::ObservedByFrameLoop);
        thread_->start();
    }
    monitor_.enter();
    // The epoch travels with the job, so arrived() can tell whether a silence came in between.
    jobs_.push_back({epoch_, std::move(text), style});
    monitor_.pulseAll();
    monitor_.exit();
    ++inFlight_;
}

void VoiceReader::runSpeechThread(const SpeechSynthesiser& synthesise,
                                  const engine::Handle<VoiceReader>& self) {
    // Cannot be null here: speak() returns before starting the thread when there is no queue.
    engine::MainThreadQueue& queue = *queue_;
    for (;;) {
        monitor_.enter();
        // The condition is tested again after each wake, since a pulse alone does not prove that
        // there is a job.
        while (!stopping_ && jobs_.empty()) {
            monitor_.wait();
        }
        if (stopping_) {
            monitor_.exit();
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const bool wanted = job.epoch >= wantedEpoch_;
        if (wanted) {
            // Cleared under the monitor, where silence() and stopThread() also raise it. A cancel
            // therefore cannot fall between taking the job and this reset and be lost.
            cancel_.store(false);
        }
        // Synthesis runs outside the monitor, so the frame loop can queue or cancel speech
        // meanwhile without waiting for it.
        monitor_.exit();
        std::shared_ptr<engine::AudioClip> clip;
        if (wanted) {
            engine::Result<std::shared_ptr<engine::AudioClip>> made =
                synthesise(job.text, job.style, cancel_);
            if (made) {
                clip = std::move(*made);
            } else if (!cancel_.load()) {
                engine::EngineLog::warning("Self-voicing: \"" + job.text +
                                           "\" not read: " + made.error().message);
            }
        }
        // Posted even when no clip was made, so arrived() hears of each job taken. The handle is
        // resolved only when the callback runs, and a reader that is gone by then is skipped.
        queue.enqueue(
            [self, epoch = job.epoch, text = std::move(job.text), clip = std::move(clip)] {
                if (VoiceReader* reader = self.get()) {
                    reader->arrived(epoch, text, clip);
                }
            },
            "VoiceReader.arrived");
    }
}

// Raises the stop flag, empties the queue and cancels the current synthesis in one hold of the
// monitor, then wakes the worker. The join comes after leaving the monitor, because the worker
// must enter it to see the flag. A second call finds no thread and returns.
void VoiceReader::stopThread() {
    if (!thread_) {
        return;
    }
    monitor_.enter();
    stopping_ = true;
    jobs_.clear();
    cancel_.store(true);
    monitor_.pulseAll();
    monitor_.exit();
    thread_->join();
    thread_.reset();
}

void VoiceReader::arrived(std::uint64_t epoch, std::string text,
                          std::shared_ptr<engine::AudioClip> clip) {
    if (inFlight_ > 0) {
        --inFlight_;
    }
    // A clip may be finished and already posted when silence() runs: made for epoch 4, it is
    // dropped here once the epoch is 5.
    if (epoch != epoch_ || !clip) {
        return;  // silenced since, or nothing was made
    }
    ready_.push_back({std::move(text), std::move(clip)});
    update();  // plays at once when nothing else is being read
}

// Drops speech at each stage: jobs not yet begun, the synthesis under way, clips waiting to play
// and the one sounding.
void VoiceReader::silence() {
    ++epoch_;
    if (thread_) {
        monitor_.enter();
        wantedEpoch_ = epoch_;
        jobs_.clear();
        cancel_.store(true);
        monitor_.exit();
    }
    ready_.clear();
    releaseVoice();
}

void VoiceReader::releaseVoice() {
    if (voice_ >= 0 && engine_ != nullptr) {
        // Given back while it sounds, the voice falls to silence over the mix's ramp.
        engine_->releaseVoice(voice_, std::move(playing_));
    }
    voice_ = -1;
    playing_.reset();
}

bool VoiceReader::busy() const {
    return inFlight_ > 0 || !ready_.empty() || voice_ >= 0;
}

// Advances playback by at most one clip per call: it silences everything if self-voicing was
// turned off or skipping began, frees a finished voice, then starts the next clip. Freeing comes
// before the check for a held voice, so the next reading can start in the same call.
void VoiceReader::update() {
    if (engine_ == nullptr) {
        return;
    }
    if (voice_ >= 0 || !ready_.empty()) {
        if (!isOn() || SoundManager::isSkipping()) {
            silence();
            return;
        }
    }
    if (voice_ >= 0 && engine_->isDone(voice_)) {
        releaseVoice();
    }
    if (voice_ >= 0 || ready_.empty()) {
        return;
    }
    const int voice = engine_->acquireVoice();
    if (voice < 0) {
        return;  // every voice is taken: the next frame tries again
    }
    Ready next = std::move(ready_.front());
    ready_.pop_front();
    voice_ = voice;
    // Copied, not moved: playing_ keeps the clip alive while the engine plays it through a raw
    // pointer, and next.clip is still read below for its length.
    playing_ = next.clip;
    engine_->setGroup(voice, group_);
    engine_->setVolume(voice, 1);
    engine_->setPitch(voice, 1);
    engine_->setLoop(voice, false);
    engine_->play(voice, playing_.get(), 0);
    spoken_.push_back({std::move(next.text), group_, next.clip->frames()});
    // The record drops its oldest entry when the 33rd is added.
    if (spoken_.size() > spokenKept) {
        spoken_.pop_front();
    }
}

// Toggles on the first press only, so holding the key does not flip the setting repeatedly.
// Repeats and the release still return true, as they belong to the same action.
bool VoiceReader::observeAction(const engine::ActionEvent& event) {
    if (event.action != engine::Action::SelfVoicing) {
        return false;
    }
    if (event.down && !event.repeat) {
        setOn(!isOn());
    }
    return true;
}

void VoiceReader::focusMovedByKeys(engine::GameObject& focused) {
    if (isOn()) {
        readLabel(focusLabel(focused));
    }
}

}  // namespace audio
