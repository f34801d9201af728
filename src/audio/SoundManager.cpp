// The sound manager: channels, volumes, clips, saves and the SOUND commands.
#include "audio/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "audio/VoiceReader.h"
#include "engine/core/Files.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "game/Game.h"
#include "game/GameSettings.h"
#include "script/CommandScript_cmdNames.h"

namespace audio {

using N = script::CommandScript_cmdNames;

// Keeps the game's sound: named channels in three families (SFX, OST, UI), mixer volumes, clips by
// tag, and the SOUND script commands. awake builds the hosts and the Main channels, then start
// applies the volumes and begins the restore from the save, so awake must run first. A clip moves
// from pendingClips_ or undecoded_ into loadedClips_, which channels reach by tag through
// clipIndex_. Script commands are checked against a table, copied and queued for the frame loop,
// where they load clips and drive channels. Loader callbacks and queued jobs hold handles and test
// them before use.
SoundManager* SoundManager::instance_ = nullptr;

namespace {

// The names must match the child objects of the scene, because awake looks the hosts up by them
// and creates a new host under the same name when it finds none. The empty string after the switch
// answers a value outside the three enumerators.
const char* hostName(ChannelType type) {
    switch (type) {
        case ChannelType::SFX:
            return "SFX_ObjChannel";
        case ChannelType::OST:
            return "OST_ObjChannel";
        case ChannelType::UI:
            return "UI_ObjChannel";
    }
    return "";
}

// The match is exact and case-sensitive: "OST" gives a family, "ost" gives nullopt, and the queued
// commands then do nothing.
std::optional<ChannelType> typeFromText(std::string_view text) {
    if (text == "SFX") {
        return ChannelType::SFX;
    }
    if (text == "OST") {
        return ChannelType::OST;
    }
    if (text == "UI") {
        return ChannelType::UI;
    }
    return std::nullopt;
}

}  // namespace

SoundManager::SoundManager() = default;

// The comparison matters when another manager has woken since and taken instance_ over: destroying
// this one must not clear the pointer to that one.
SoundManager::~SoundManager() {
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

// Only cmdNameTag is carried over. Channels, clips, mixer groups and the loader belong to one
// living manager, and the copy gets its own when its awake and start run.
std::unique_ptr<engine::Component> SoundManager::clone() const {
    auto copy = std::make_unique<SoundManager>();
    copy->cmdNameTag = cmdNameTag;
    return copy;
}

// Any missing link, be it the manager, the director or the settings, counts as not skipping, so
// callers need no null checks of their own.
bool SoundManager::isSkipping() {
    const SoundManager* manager = Instance();
    const game::ScreenSeams* director = manager != nullptr ? manager->seams() : nullptr;
    const game::GameSettings* settings = director != nullptr ? director->settings() : nullptr;
    return settings != nullptr && settings->isSkipping.load();
}

// 20 × log10 of the linear volume: 1 gives 0 dB, 0.5 about -6 dB and 0.1 gives -20 dB.
float SoundManager::ZeroOneFloat_To_dB(float zeroToOne) {
    // Silence for 0, and for what is no volume at all (negative, NaN), which would give NaN.
    return !(zeroToOne > 0) ? -144.0f : 20.0f * std::log10(zeroToOne);
}

// The inverse of ZeroOneFloat_To_dB for positive volumes: -20 dB gives 0.1. The silent floor of
// -144 dB comes back as about 0.00000006, not exactly 0, so a caller must not test for silence
// with equality.
float SoundManager::dB_To_ZeroOneFloat(float dB) {
    return std::pow(10.0f, dB / 20.0f);
}

const script::CommandTable<SoundManager>& SoundManager::commandTable() {
    using script::ArgKind;
    // One handler serves all four commands; soundCommand tells them apart by name. The signatures
    // fix the argument order that soundCommand relies on when it indexes its input: three texts
    // and an integer for PLAY, two texts for the others.
    const auto run = [](SoundManager& m, std::string_view cmd, const script::ScriptArgs& in,
                        script::ScriptOutput&) {
        return m.soundCommand(cmd, in);
    };
    static const script::CommandTable<SoundManager> table{
        {{N::COMMANDTAG_SOUND_PLAY,
          {{{ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Integer}}}},
         run},
        {{N::COMMANDTAG_SOUND_STOP, {{{ArgKind::Text, ArgKind::Text}}}}, run},
        {{N::COMMANDTAG_SOUND_PAUSE, {{{ArgKind::Text, ArgKind::Text}}}}, run},
        {{N::COMMANDTAG_SOUND_RESUME, {{{ArgKind::Text, ArgKind::Text}}}}, run},
    };
    return table;
}

std::span<const script::CommandSignature> SoundManager::commandSignatures() {
    return commandTable().signatures();
}

// An actor has to answer this, but the manager has no panel, so the call is logged as an error and
// the caller must cope with null.
engine::Text* SoundManager::getChatPanelTitle() const {
    engine::EngineLog::error("SoundManager cannot own a ChatPanel");
    return nullptr;
}

engine::Image* SoundManager::getChatPanelBackground() const {
    engine::EngineLog::error("SoundManager cannot own a ChatPanel");
    return nullptr;
}

// The order counts: the mixer groups are looked up before they become family defaults, and hosts,
// codes and defaults are set before the three Main channels, because makeChannel reads all of
// them.
void SoundManager::awake() {
    instance_ = this;
    engine_ = engine::AudioEngine::current();
    loader_ = std::make_unique<engine::AudioLoader>(engine::FrameLoop::current()->queue());
    mainMixer = getAudioMixerGroup("Master");
    SFXMixer = getAudioMixerGroup("SFX");
    OSTMixer = getAudioMixerGroup("OST");
    OSTMixer_MAIN = getAudioMixerGroup("OSTMain");
    UIMixer = getAudioMixerGroup("UI");
    for (ChannelType type : {ChannelType::SFX, ChannelType::OST, ChannelType::UI}) {
        engine::GameObject* host = gameObject().findChild(hostName(type));
        // A scene without the host objects gets them here, so channels always have a home.
        Family& f = family(type);
        f.host = host != nullptr ? host : &gameObject().createChild(hostName(type));
        f.code = static_cast<std::uint8_t>(type);
    }
    SFX_ObjChannel = family(ChannelType::SFX).host;
    OST_ObjChannel = family(ChannelType::OST).host;
    UI_ObjChannel = family(ChannelType::UI).host;
    family(ChannelType::SFX).defaultGroup = SFXMixer;
    // Music without a group of its own goes to OSTMain rather than to the broader OST group, which
    // is kept separately in OSTMixer.
    family(ChannelType::OST).defaultGroup = OSTMixer_MAIN;
    family(ChannelType::UI).defaultGroup = UIMixer;
    addChannel_SFX("Main", "SFX");
    addChannel_OST("Main", "OSTMain");
    addChannel_UI("Main", "UI");
    // The self-voicing lives beside the sound manager and reads the player's settings
    // through it.
    if (gameObject().getComponent<VoiceReader>() == nullptr) {
        gameObject().addComponent<VoiceReader>();
    }
}

void SoundManager::start() {
    std::shared_ptr<const game::GameSave> save;
    // Without a director there are no stored volumes and no save, but the routine below still
    // runs.
    if (game::ScreenSeams* director = seams()) {
        save = director->currentSave();
        // The stored volumes reach the mixer now, and again whenever they change.
        if (director->settings()) {
            refreshValues_fromSettings(*director->settings());
            director->settings()->onVolumesChanged(
                [self = engine::Handle<engine::Component>(this)](const game::GameSettings& s) {
                    if (auto* manager = static_cast<SoundManager*>(self.get())) {
                        manager->refreshValues_fromSettings(s);
                    }
                });
        }
    }
    // Started even when the save is null, because this routine also tells the director at its end
    // that the sound part has loaded.
    startRoutine(updateFromSaveFile(engine::Handle<engine::Component>(this), save),
                 "SoundManager.updateFromSaveFile");
}

// Channels are released explicitly before their map entries go, since other owners may still hold
// the shared pointers. The loader goes last; its callbacks hold only handles to this manager.
void SoundManager::onDestroy() {
    for (Family& f : families_) {
        for (auto& [id, channel] : f.channels) {
            channel->release();
        }
        f.channels.clear();
    }
    loader_.reset();
}

// Returns -1 when there is no audio engine. Callers treat a negative index as "use the family's
// default group".
int SoundManager::getAudioMixerGroup(const std::string& name) const {
    return engine_ != nullptr ? engine_->mixer().findGroup(name) : -1;
}

// ---- channels ----

std::shared_ptr<AudioChannel> SoundManager::makeChannel(ChannelType type,
                                                        const std::string& channelID,
                                                        const std::string& audioMixerGroup) {
    Family& f = family(type);
    // Each channel's two sources live on an object of their own below the family's host,
    // which goes with the channel when it is replaced or removed.
    engine::AudioSource& source =
        f.host->createChild(channelID).addComponent<engine::AudioSource>();
    const int group = getAudioMixerGroup(audioMixerGroup);
    // A name the mixer doesn't know is no error: the channel takes the family's default. A channel
    // made with "AUTO" gets its group this way unless the mixer has a group of that name.
    source.setOutputAudioMixerGroup(group >= 0 ? group : f.defaultGroup);
    auto channel = std::make_shared<AudioChannel>();
    channel->init(*this, source, channelID, audioMixerGroup, f.code);
    return channel;
}

// Keeps ids unique within a family: the channel that held the id is released and removed before
// the new one is appended. A replaced channel therefore moves to the end of the order, which is
// also the order in which updateSaveFile writes channels.
void SoundManager::putChannel(Family& f, const std::string& id,
                              std::shared_ptr<AudioChannel> channel) {
    for (auto it = f.channels.begin(); it != f.channels.end(); ++it) {
        if (it->first == id) {
            it->second->release();
            f.channels.erase(it);
            break;
        }
    }
    f.channels.emplace_back(id, std::move(channel));
}

void SoundManager::addChannel(ChannelType type, const std::string& channelID,
                              const std::string& audioMixerGroup) {
    putChannel(family(type), channelID, makeChannel(type, channelID, audioMixerGroup));
}

// Rebuilds a channel from a save record. It replaces a channel with the same id, so a saved "Main"
// takes the place of the one awake made. Missing optional fields become empty strings.
void SoundManager::addChannel(ChannelType type, const game::AudioChannelInfo& savedInfo) {
    Family& f = family(type);
    const std::string group = savedInfo.audioMixerGroup.value_or("");
    engine::AudioSource& source =
        f.host->createChild(savedInfo.cmdNameTag.value_or("")).addComponent<engine::AudioSource>();
    const int index = getAudioMixerGroup(group);
    source.setOutputAudioMixerGroup(index >= 0 ? index : f.defaultGroup);
    auto channel = std::make_shared<AudioChannel>();
    // The channel is in the map before it restarts, as a fresh one would be.
    putChannel(f, savedInfo.cmdNameTag.value_or(""), channel);
    channel->init(*this, source, savedInfo);
}

// An unknown id is ignored. Returning right after the erase also matters because the iterator is
// no longer valid then.
void SoundManager::removeChannel(ChannelType type, const std::string& channelID) {
    Family& f = family(type);
    for (auto it = f.channels.begin(); it != f.channels.end(); ++it) {
        if (it->first == channelID) {
            it->second->release();
            f.channels.erase(it);
            return;
        }
    }
}

// A linear search by id; null when there is no such channel. The pointer is borrowed and lasts
// only while the channel stays in the family, so don't keep it across a call that can replace or
// remove channels.
AudioChannel* SoundManager::channel(ChannelType type, const std::string& channelID) const {
    for (const auto& [id, c] : family(type).channels) {
        if (id == channelID) {
            return c.get();
        }
    }
    return nullptr;
}

void SoundManager::playChannel(ChannelType type, const std::string& channelID,
                               const std::string& clipNameTag, float pitch,
                               bool useAudioMixerForPitchChange, bool loop, bool fadeIn,
                               float fadeSpeed) {
    if (AudioChannel* c = channel(type, channelID)) {
        // Pitch and looping are set before play, so the clip starts with the new values instead of
        // those left by the previous one.
        c->setPitch(pitch, useAudioMixerForPitchChange);
        c->isLooping = loop;
        c->play(clipNameTag, fadeIn, fadeSpeed);
    }
}

void SoundManager::stopChannel(ChannelType type, const std::string& channelID, float fadeSpeed) {
    if (AudioChannel* c = channel(type, channelID)) {
        // The first argument is false while the player skips, as with the fade-in in queuePlay.
        // The same holds for pause and resume below.
        c->stop(!isSkipping(), fadeSpeed);
    }
}

void SoundManager::pauseChannel(ChannelType type, const std::string& channelID, float fadeSpeed) {
    if (AudioChannel* c = channel(type, channelID)) {
        c->pause(!isSkipping(), fadeSpeed);
    }
}

void SoundManager::resumeChannel(ChannelType type, const std::string& channelID, float fadeSpeed) {
    if (AudioChannel* c = channel(type, channelID)) {
        c->resume(!isSkipping(), fadeSpeed);
    }
}

void SoundManager::stopAllChannels(ChannelType type) {
    for (const auto& [id, c] : family(type).channels) {
        c->stop(!isSkipping(), 0.005f);
    }
}

engine::AudioSource* SoundManager::getCurrentAudioSource(ChannelType type,
                                                         const std::string& channelID) const {
    AudioChannel* c = channel(type, channelID);
    return c != nullptr ? c->getCurrentSource() : nullptr;
}

// ---- volumes ----

void SoundManager::setMixerFloat(const char* parameter, float value) {
    if (engine_ != nullptr) {
        engine_->mixer().setFloat(parameter, value);
    }
    parameters_[parameter] = value;
}

// Asks the mixer first, then the remembered value. A parameter never set counts as 0 dB, which is
// full volume, 1.
float SoundManager::getChannelVolume(const char* parameter) const {
    if (engine_ != nullptr) {
        if (const auto value = engine_->mixer().getFloat(parameter)) {
            return dB_To_ZeroOneFloat(*value);
        }
    }
    auto it = parameters_.find(parameter);
    return dB_To_ZeroOneFloat(it != parameters_.end() ? it->second : 0.0f);
}

void SoundManager::setChannelVolume(const char* parameter, float vol) {
    // With the lock on, a change to the master volume is dropped, not kept for later; this also
    // covers the master value from refreshValues_fromSettings. The string_view makes the
    // comparison one of text, since two const char pointers would compare addresses.
    if (isLocked_masterVolume && std::string_view(parameter) == "VOLUME_MASTER") {
        return;
    }
    setMixerFloat(parameter, ZeroOneFloat_To_dB(vol));
}

void SoundManager::setChannelVolume(const char* parameter, float vol, float fadeSpeed) {
    if (isLocked_masterVolume && std::string_view(parameter) == "VOLUME_MASTER") {
        return;
    }
    startRoutine(fadeParameter(engine::Handle<engine::Component>(this), parameter,
                               ZeroOneFloat_To_dB(vol), fadeSpeed),
                 "SoundManager.fadeVolume");
}

// Moves a mixer parameter to the target along the curve 3t² - 2t³, in decibels and not in linear
// volume. From 0 to -144 dB, t = 0.25 gives a factor of 0.15625 and so -22.5 dB, and t = 0.5 gives
// -72 dB. The parameter name is taken as a string by value, so the routine owns it between frames.
engine::Routine SoundManager::fadeParameter(engine::Handle<engine::Component> self,
                                            std::string parameter, float target, float fadeSpeed) {
    auto* manager = static_cast<SoundManager*>(self.get());
    const float start = ZeroOneFloat_To_dB(manager->getChannelVolume(parameter.c_str()));
    float t = 0;
    while (t < 1) {
        manager->setMixerFloat(parameter.c_str(),
                               start + (target - start) * (3 * t * t - 2 * t * t * t));
        // t grows by the frame time times fadeSpeed, so a speed of 0.5 needs two units of time.
        // The speed must be positive, or t never reaches 1 and the routine never ends.
        t += static_cast<float>(engine::Time::deltaTime()) * fadeSpeed;
        co_await engine::nextFrame();
    }
    // The loop leaves as soon as t reaches or passes 1, without having written that last step, so
    // the exact target is set here.
    manager->setMixerFloat(parameter.c_str(), target);
}

void SoundManager::readMessageAloud(const script::I_CommandActor& sender, const std::string& text,
                                    bool isPicture) {
    if (VoiceReader* reader = gameObject().getComponent<VoiceReader>()) {
        reader->readMessage(sender, text, isPicture);
    }
}

// With a VoiceReader the switch goes through it; without one the choice is written straight to the
// settings, so it isn't lost.
void SoundManager::setSelfVoicing(bool on) {
    if (VoiceReader* reader = gameObject().getComponent<VoiceReader>()) {
        reader->setOn(on);
    } else if (game::ScreenSeams* g = seams(); g != nullptr && g->settings() != nullptr) {
        g->settings()->setSelfVoicing(on);
    }
}

void SoundManager::refreshValues_fromSettings(const game::GameSettings& settings) {
    setChannelVolume("VOLUME_MASTER", settings.volume_MASTER);
    setChannelVolume("VOLUME_SFX", settings.volume_SFX);
    setChannelVolume("VOLUME_OST", settings.volume_OST);
    setChannelVolume("VOLUME_UI", settings.volume_UI);
    setChannelVolume("VOLUME_VOICE", settings.volume_VOICE);
}

// ---- clips ----

void SoundManager::storeClip(game::AudioClipInfo info) {
    const std::string tag = info.nameTag.value_or("");
    auto it = clipIndex_.find(tag);
    if (it != clipIndex_.end()) {
        loadedClips_[it->second] = std::move(info);
        return;
    }
    clipIndex_.emplace(tag, loadedClips_.size());
    loadedClips_.push_back(std::move(info));
}

void SoundManager::playEffect(const std::string& channelID, const std::string& clipNameTag) {
    // A tag that is neither loaded nor on its way is passed over silently, and so is the call when
    // there is no manager.
    if (SoundManager* sound = Instance();
        sound != nullptr && (sound->isClipLoaded(clipNameTag) || sound->loadPending(clipNameTag))) {
        // A clip still on its way from the loader plays as soon as it is there.
        sound->playChannel(ChannelType::SFX, channelID, clipNameTag, 1, false, false, false, 1);
    }
}

bool SoundManager::isClipLoaded(const std::string& nameTag) const {
    return clipIndex_.contains(nameTag);
}

bool SoundManager::loadPending(const std::string& nameTag) const {
    return std::any_of(pendingClips_.begin(), pendingClips_.end(),
                       [&nameTag](const game::AudioClipInfo& c) { return c.nameTag == nameTag; });
}

namespace {

// A sound the story names that cannot be had: the story's place goes with the report, and
// tools see it beside the story's own events.
void reportUnloadedSound(const std::string& message) {
    const SoundManager* manager = SoundManager::Instance();
    if (game::ScreenSeams* director = manager != nullptr ? manager->seams() : nullptr) {
        director->reportScriptProblem(engine::LogKind::Error, message);
    } else {
        engine::EngineLog::error(message);
    }
}

}  // namespace

// Decodes a packaged clip on the calling thread, which waits for it. It does nothing when the tag
// has no undecoded file, so it can be called repeatedly.
void SoundManager::decodeNow(const std::string& nameTag) const {
    auto undecoded = undecoded_.find(nameTag);
    auto it = clipIndex_.find(nameTag);
    if (undecoded == undecoded_.end() || it == clipIndex_.end()) {
        return;
    }
    auto clip =
        engine::decodeAudioFile(undecoded->second, game::Game::platform().resourcesFolderPath);
    if (clip) {
        loadedClips_[it->second].clip = std::move(*clip);
    } else {
        reportUnloadedSound(clip.error().message);
    }
    // Erased after a failure too: the problem is reported once, the clip stays null and later
    // calls don't try the file again.
    undecoded_.erase(undecoded);
}

std::shared_ptr<engine::AudioClip> SoundManager::cachedClip(const std::string& nameTag) const {
    auto it = clipIndex_.find(nameTag);
    // While the loader is decoding this tag the answer is null; going on to decodeNow would decode
    // the same file a second time and hold up the caller.
    if (it == clipIndex_.end() || decoding_.contains(nameTag)) {
        return nullptr;
    }
    decodeNow(nameTag);
    return loadedClips_[it->second].clip;
}

// True means there is nothing left to wait for, not that the clip is good: after a failed decode
// it is true while the clip is null. False means an unknown tag or a decode under way, so a caller
// that waits in a loop must also check isClipLoaded, as updateFromSaveFile does.
bool SoundManager::prepareClip(const std::string& nameTag) {
    if (!clipIndex_.contains(nameTag)) {
        return false;
    }
    auto undecoded = undecoded_.find(nameTag);
    if (undecoded == undecoded_.end()) {
        return true;
    }
    if (engine_ == nullptr || !engine_->heard() || !loader_) {
        // Nothing is heard (the story tool): no thread is worth its start for this.
        decodeNow(nameTag);
        return true;
    }
    // The insert succeeds only the first time, so asking again each frame doesn't start a second
    // load. The path is copied into the callback so that decodedArrived can tell whether the tag
    // still means the same file.
    if (decoding_.insert(nameTag).second) {
        loader_->load(
            undecoded->second,
            [self = engine::Handle<engine::Component>(this), nameTag, path = undecoded->second](
                std::shared_ptr<engine::AudioClip> clip, const std::string& error) {
                if (auto* manager = static_cast<SoundManager*>(self.get())) {
                    manager->decodedArrived(nameTag, path, std::move(clip), error);
                }
            },
            game::Game::platform().resourcesFolderPath);
    }
    return false;
}

void SoundManager::decodedArrived(const std::string& tag, const std::string& path,
                                  std::shared_ptr<engine::AudioClip> clip,
                                  const std::string& error) {
    auto undecoded = undecoded_.find(tag);
    auto it = clipIndex_.find(tag);
    if (undecoded == undecoded_.end() || undecoded->second != path || it == clipIndex_.end()) {
        return;  // the tag was given another file meanwhile, which decodes on its own
    }
    // Both marks go before the error check, so that a failed decode also ends the waiting in
    // prepareClip and frees cachedClip to answer.
    undecoded_.erase(undecoded);
    decoding_.erase(tag);
    if (!clip) {
        reportUnloadedSound(error);
    }
    loadedClips_[it->second].clip = std::move(clip);
}

// Registers a sound under a tag. A packaged file is only noted here, with a null clip, and decoded
// later; a file from the asset folder is handed to the loader at once. Nothing is returned, so a
// caller learns the outcome by asking isClipLoaded and loadPending, as queuePlay does. A held tag
// with another path or origin is loaded anew and replaced.
void SoundManager::loadAudioClip(const std::string& filePath, const std::string& tag,
                                 bool loadFromStreamingAssets) {
    if (loadPending(tag)) {
        return;  // the load under way brings it
    }
    if (auto it = clipIndex_.find(tag); it != clipIndex_.end()) {
        const game::AudioClipInfo& held = loadedClips_[it->second];
        if (held.path == filePath && held.isFromStreamingAssets == loadFromStreamingAssets) {
            return;  // a screen that starts again finds its clip already there
        }
    }
    const game::GamePlatform& platform = game::Game::platform();
    if (!loadFromStreamingAssets) {
        // Packaged paths come without an extension, and the first file that exists wins: for
        // "bell", bell.ogg is taken before bell.wav.
        for (const char* extension : {".ogg", ".wav", ".flac"}) {
            const auto path =
                engine::resolveInside(platform.resourcesFolderPath, filePath + extension);
            if (path && engine::fileExists(*path)) {
                // Decoded when it first plays (prepareClip).
                decoding_.erase(tag);
                undecoded_[tag] = *path;
                storeClip({nullptr, tag, filePath, false});
                return;
            }
        }
        reportUnloadedSound("Asset Audio File could not be found: " + filePath);
        return;
    }
    const std::string asset =
        seams() != nullptr ? seams()->assetFolderPath() : platform.assetFolderPath;
    const std::optional<std::string> full = engine::resolveInside(asset, filePath);
    if (!full || !engine::fileExists(*full)) {
        reportUnloadedSound("StreamingAssets Audio File could not be found: " + asset + "/" +
                            filePath);
        return;
    }
    requestLoad(*full, asset, {nullptr, tag, filePath, true});
}

void SoundManager::requestLoad(const std::string& file, const std::string& folder,
                               game::AudioClipInfo info) {
    // Decoding and converting a clip takes milliseconds: never on the frame loop. In virtual
    // time the frame loop waits for the loader, so the clip is there by the next frame.
    const std::string tag = info.nameTag.value_or("");
    // The entry must be in the list before the load is requested, because clipArrived discards a
    // result whose tag isn't pending.
    pendingClips_.push_back(std::move(info));
    loader_->load(
        file,
        [self = engine::Handle<engine::Component>(this), tag](
            std::shared_ptr<engine::AudioClip> clip, const std::string& error) {
            if (auto* manager = static_cast<SoundManager*>(self.get())) {
                manager->clipArrived(tag, std::move(clip), error);
            }
        },
        folder);
}

void SoundManager::clipArrived(const std::string& tag, std::shared_ptr<engine::AudioClip> clip,
                               const std::string& error) {
    auto it = std::find_if(pendingClips_.begin(), pendingClips_.end(),
                           [&tag](const game::AudioClipInfo& c) { return c.nameTag == tag; });
    if (it == pendingClips_.end()) {
        return;
    }
    // The record is taken out of the pending list whether or not the load succeeded, otherwise
    // updateFromSaveFile would wait for this tag forever. It is moved out first because the erase
    // destroys the entry.
    game::AudioClipInfo info = std::move(*it);
    pendingClips_.erase(it);
    if (!clip) {
        reportUnloadedSound(info.isFromStreamingAssets ? "Audio file not loaded: " + error : error);
        return;
    }
    info.clip = std::move(clip);
    // The file from the asset folder takes the tag over from a packaged one not decoded.
    undecoded_.erase(tag);
    decoding_.erase(tag);
    storeClip(std::move(info));
}

// ---- saves ----

void SoundManager::updateSaveFile(game::GameSave& save) {
    save.loadedAudio = loadedClips_;
    // A clip still on its way is the player's too: the save asks for it again.
    for (const game::AudioClipInfo& pending : pendingClips_) {
        save.loadedAudio->push_back(
            {nullptr, pending.nameTag, pending.path, pending.isFromStreamingAssets});
    }
    std::vector<game::AudioChannelInfo> channels;
    for (Family& f : families_) {
        for (auto& [id, c] : f.channels) {
            channels.push_back(c->getAudioChannelInfo());
        }
    }
    save.audioChannelsStatus = std::move(channels);
}

// Restores in three passes: clips are loaded one after another, then those of channels that were
// playing or paused are decoded, and only then are the channels made, since they look their clips
// up by tag. The shared pointer keeps the save alive across the frames this takes.
engine::Routine SoundManager::updateFromSaveFile(engine::Handle<engine::Component> self,
                                                 std::shared_ptr<const game::GameSave> save) {
    auto* manager = static_cast<SoundManager*>(self.get());
    co_await engine::nextFrame();
    if (save && save->loadedAudio) {
        for (const game::AudioClipInfo& clip : *save->loadedAudio) {
            const std::string tag = clip.nameTag.value_or("");
            if (manager->isClipLoaded(tag)) {
                continue;
            }
            manager->loadAudioClip(clip.path.value_or(""), tag, clip.isFromStreamingAssets);
            // A clip that cannot be loaded is reported and skipped.
            while (manager->loadPending(tag)) {
                co_await engine::nextFrame();
            }
        }
    }
    if (save && save->audioChannelsStatus) {
        // A channel that was sounding starts again where it stood, in the frame it is made:
        // its packaged clip is decoded first.
        for (const game::AudioChannelInfo& record : *save->audioChannelsStatus) {
            const std::string tag = record.presentAudioClipTag.value_or("");
            if (!record.isPlaying && !record.isPaused) {
                continue;
            }
            // Waiting stops either when the clip is prepared or at once when its tag was never
            // loaded, so a missing file can't hold up the restore.
            while (manager->isClipLoaded(tag) && !manager->prepareClip(tag)) {
                co_await engine::nextFrame();
            }
        }
        for (const game::AudioChannelInfo& record : *save->audioChannelsStatus) {
            // The type is a plain number in the save. One above UI has no family, so its record is
            // skipped before the cast.
            if (record.channelType <= static_cast<std::uint8_t>(ChannelType::UI)) {
                manager->addChannel(static_cast<ChannelType>(record.channelType), record);
            }
        }
    }
    if (game::ScreenSeams* director = manager != nullptr ? manager->seams() : nullptr) {
        // Reported with or without a save, and only after the channels are back.
        director->partLoaded(game::LoadingPart::SoundManager);
    }
}

// ---- the SOUND actor ----

bool SoundManager::command(std::string_view cmdName, const script::ScriptArgs& input,
                           script::ScriptOutput& output) {
    return commandTable().run(*this, cmdName, input, output);
}

// Turns a checked command into a job for the frame loop. True means it was queued, not that a
// sound was found or played; false means there is no director to queue it with.
bool SoundManager::soundCommand(std::string_view cmdName, const script::ScriptArgs& input) {
    game::ScreenSeams* director = seams();
    if (director == nullptr) {
        return false;
    }
    engine::Handle<engine::Component> self(this);
    // Only the text arguments are gathered, in order: path, channel and type for PLAY, channel and
    // type for the others. The jobs capture this copy because they run after the script's input
    // may be gone.
    std::vector<std::string> texts;
    for (const script::ScriptValue& v : input) {
        if (script::isText(v)) {
            texts.push_back(script::asText(v));
        }
    }
    if (cmdName == N::COMMANDTAG_SOUND_PLAY) {
        // Only the integer 1 loops; 0, 2 or any other number plays once.
        const bool loop = script::asInteger(input[3]) == 1;
        director->queueOnFrameLoop(
            [self, texts, loop] {
                if (auto* manager = static_cast<SoundManager*>(self.get())) {
                    manager->queuePlay(texts[0], texts[1], texts[2], loop);
                }
            },
            "SOUND:PLAY");
    } else {
        // Copied into a string, since the view could outlive the text it points to before the job
        // runs.
        const std::string cmd(cmdName);
        director->queueOnFrameLoop(
            [self, texts, cmd] {
                if (auto* manager = static_cast<SoundManager*>(self.get())) {
                    manager->queueChannelAction(cmd, texts[0], texts[1]);
                }
            },
            "SOUND:" + cmd);
    }
    director->soundManagerAction();
    return true;
}

void SoundManager::queuePlay(const std::string& path, const std::string& channelID,
                             const std::string& type, bool loop) {
    const std::string tag = "StreamingAssets@" + path;
    if (!isClipLoaded(tag) && !loadPending(tag)) {
        loadAudioClip(path, tag, true);
        if (!isClipLoaded(tag) && !loadPending(tag)) {
            return;  // no such file: nothing plays, the story goes on
        }
    }
    const std::optional<ChannelType> channelType = typeFromText(type);
    if (!channelType) {
        return;
    }
    if (channel(*channelType, channelID) == nullptr) {
        // The channel is made on first use and stays afterwards, so later STOP, PAUSE and RESUME
        // commands can find it by the same id and type.
        addChannel(*channelType, channelID, "AUTO");
    }
    // Only music fades in, and not while the player skips; effects and interface sounds start at
    // full level.
    const bool fadeIn = *channelType == ChannelType::OST && !isSkipping();
    playChannel(*channelType, channelID, tag, 1.0f, false, loop, fadeIn, 0.005f);
}

void SoundManager::queueChannelAction(std::string_view cmd, const std::string& channelID,
                                      const std::string& type) {
    const std::optional<ChannelType> channelType = typeFromText(type);
    // An unknown type, or a channel that was never made, is ignored without a report; unlike PLAY,
    // these commands never create a channel.
    if (!channelType || channel(*channelType, channelID) == nullptr) {
        return;
    }
    if (cmd == N::COMMANDTAG_SOUND_STOP) {
        stopChannel(*channelType, channelID);
    } else if (cmd == N::COMMANDTAG_SOUND_PAUSE) {
        pauseChannel(*channelType, channelID);
    } else {
        resumeChannel(*channelType, channelID);
    }
}

}  // namespace audio
