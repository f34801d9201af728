// The preferences: keys, kinds, defaults, latest saves and the autosave counter.
#include "game/GameSettings.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/Preferences.h"

namespace game {

namespace {

// Carries the preferences between the store and the fields the game reads. Loading reports values
// of the wrong kind, reads each key with its default, then brings the numbers into range. The
// setters differ in how far they go: some only change the field, some also write the store, and
// some flush it too, so a caller must know which it uses. Saving writes the menu settings
// together, while the reading speed, the autosave counter and the latest-save records are written
// by their own methods.
std::optional<std::string> optionalText(const engine::PreferencesStore& store, const char* key) {
    // Asked first so that a missing key gives no value, while a stored empty text stays a present,
    // empty one.
    if (!store.hasKey(key)) {
        return std::nullopt;
    }
    return store.getString(key);
}

// The counterpart of optionalText: no value removes the key, so the next load finds none instead
// of an old path.
void storeText(engine::PreferencesStore& store, const char* key,
               const std::optional<std::string>& value) {
    if (value) {
        store.setString(key, *value);
    } else {
        store.deleteKey(key);
    }
}

// A value kept to [low, high]; one that is not a number takes the default. Logged when
// changed, with the key, so a damaged or hand-edited preference is explained.
template <typename T>
T kept(const char* key, T value, T low, T high, T fallback) {
    T result = value;
    if constexpr (std::is_floating_point_v<T>) {
        // Infinity takes the default too, not the nearest bound: an infinite master volume becomes
        // 0.8, while a finite 1.5 becomes 1.
        if (!std::isfinite(value)) {
            result = fallback;
        }
    }
    if (result < low) {
        result = low;
    } else if (result > high) {
        result = high;
    }
    // NaN equals nothing, itself included, so its replacement by the default is logged as well. A
    // value already in range passes silently, which lets callers check the same setting
    // repeatedly.
    if (!(result == value)) {
        engine::EngineLog::warning(fmt::format(
            "GameSettings: {} {} is outside {} to {}; {} is used", key, value, low, high, result));
    }
    return result;
}

}  // namespace

GameSettings::GameSettings(engine::PreferencesStore& store, engine::Clock* clock)
    : store_(store), clock_(clock) {}

// A failed write is logged and goes no further: callers carry on with the values they hold in
// memory, and are not told of the failure.
void GameSettings::flush() {
    if (engine::Result<void> result = store_.flush(); !result) {
        engine::EngineLog::error("GameSettings: preferences not saved: " + result.error().message);
    }
}

namespace {

// A stored preference of the wrong kind (a text where a number belongs) is replaced by the
// default, and says so.
void reportWrongKind(const engine::PreferencesStore& store, std::string_view key, bool isFloat) {
    // A missing key is no damage, as on a first start, so it is passed over without a warning.
    if (!store.hasKey(key) || (isFloat ? store.holdsFloat(key) : store.holdsInt(key))) {
        return;
    }
    const std::string text = store.getString(key, "");
    engine::EngineLog::warning("GameSettings: the preference " + std::string(key) + " holds \"" +
                               text + "\", not " + (isFloat ? "a number" : "a whole number") +
                               "; its default is used");
}

}  // namespace

// Overwrites the fields without calling either listener or setting the clock's power saving;
// whoever loads must pass the values on where they are needed.
void GameSettings::loadSettings() {
    for (const char* key : {"volume_MASTER", "volume_SFX", "volume_OST", "volume_UI",
                            "volume_VOICE", "readTimeSpeed", "whileTypingTextAlpha"}) {
        reportWrongKind(store_, key, true);
    }
    for (const char* key : {"autosaveCount", "fontPreferedSize", "allowDebugConsole",
                            "disableConfirmationDialog", "shouldRunIntroOnStartUp",
                            "powerSaverMode", "reduceFlashing", "highContrast", "selfVoicing"}) {
        reportWrongKind(store_, key, false);
    }
    latestSavePath = optionalText(store_, "latestSavePath");
    latestAutoSavePath = optionalText(store_, "latestAutoSavePath");
    autosaveCount = store_.getInt("autosaveCount", 0);
    // Read wide, so a huge stored size is kept to the range instead of wrapping.
    const std::int64_t fontSize = store_.getInt("fontPreferedSize", 112);
    // Brought into range before the cast: a stored 65686 would narrow to 150 and pass as a valid
    // size, but here it becomes 170. The second check in keepInRange then finds nothing to change.
    fontPreferedSize = static_cast<std::int16_t>(
        kept<std::int64_t>("fontPreferedSize", fontSize, fontSizeMin, fontSizeMax, 112));
    volume_MASTER = store_.getFloat("volume_MASTER", 0.8f);
    volume_SFX = store_.getFloat("volume_SFX", 1.0f);
    volume_OST = store_.getFloat("volume_OST", 0.5f);
    volume_UI = store_.getFloat("volume_UI", 1.0f);
    volume_VOICE = store_.getFloat("volume_VOICE", 1.0f);
    selfVoicing = store_.getInt("selfVoicing", 0) != 0;
    readTimeSpeed.store(store_.getFloat("readTimeSpeed", defaultReadTimeSpeed));
    whileTypingTextAlpha = store_.getFloat("whileTypingTextAlpha", 0.65f);
    allowDebugConsole = store_.getInt("allowDebugConsole", 0) != 0;
    disableConfirmationDialog = store_.getInt("disableConfirmationDialog", 0) != 0;
    shouldRunIntroOnStartUp.store(store_.getInt("shouldRunIntroOnStartUp", 1) != 0);
    powerSaverMode = store_.getInt("powerSaverMode", 0) != 0;
    reduceFlashing = store_.getInt("reduceFlashing", 0) != 0;
    highContrast = store_.getInt("highContrast", 0) != 0;
    keepInRange();
}

// Changes only the fields, not the store; a corrected value is written when its own setter or
// saveSettings next runs.
void GameSettings::keepInRange() {
    // A negative count is damage: the rotation starts again. A count past the wrap keeps
    // its place in the ring.
    if (autosaveCount < 0) {
        autosaveCount = kept<std::int32_t>("autosaveCount", autosaveCount, 0, autosaveCountWrap, 0);
    } else if (autosaveCount > autosaveCountWrap) {
        // The wrap is 1,200,000,000, so a count of 1,200,000,005 becomes 5, and both give slot 4
        // by (count - 1) modulo 12. A 32-bit count cannot reach twice the wrap, so the remainder
        // here is never 0.
        const std::int32_t wrapped = autosaveCount % autosaveCountWrap;
        engine::EngineLog::warning(
            fmt::format("GameSettings: autosaveCount {} is outside 0 to {}; {} (the same autosave "
                        "slot) is used",
                        autosaveCount, autosaveCountWrap, wrapped));
        autosaveCount = wrapped;
    }
    fontPreferedSize =
        kept<std::int16_t>("fontPreferedSize", fontPreferedSize, fontSizeMin, fontSizeMax, 112);
    volume_MASTER = kept("volume_MASTER", volume_MASTER, 0.0f, 1.0f, 0.8f);
    volume_SFX = kept("volume_SFX", volume_SFX, 0.0f, 1.0f, 1.0f);
    volume_OST = kept("volume_OST", volume_OST, 0.0f, 1.0f, 0.5f);
    volume_UI = kept("volume_UI", volume_UI, 0.0f, 1.0f, 1.0f);
    volume_VOICE = kept("volume_VOICE", volume_VOICE, 0.0f, 1.0f, 1.0f);
    readTimeSpeed.store(kept("readTimeSpeed", readTimeSpeed.load(), readTimeSpeedMin,
                             readTimeSpeedMax, defaultReadTimeSpeed));
    whileTypingTextAlpha =
        kept("whileTypingTextAlpha", whileTypingTextAlpha, typingAlphaMin, 1.0f, 0.65f);
}

// Stores the speed but does not flush it; it goes out with the next method that does. saveSettings
// leaves this key out, so assigning the field directly would not be remembered.
void GameSettings::setReadTimeSpeed(float speed) {
    readTimeSpeed.store(
        kept("readTimeSpeed", speed, readTimeSpeedMin, readTimeSpeedMax, defaultReadTimeSpeed));
    // Stores the value after the range check, so a speed of 5 is written as 3.
    store_.setFloat("readTimeSpeed", readTimeSpeed.load());
}

// Changes the field and tells the listener, but stores nothing: the new volume lasts past this run
// only once saveSettings has written it.
void GameSettings::setVolume(Volume which, float value) {
    switch (which) {
        case Volume::Master:
            volume_MASTER = kept("volume_MASTER", value, 0.0f, 1.0f, 0.8f);
            break;
        case Volume::SFX:
            volume_SFX = kept("volume_SFX", value, 0.0f, 1.0f, 1.0f);
            break;
        case Volume::OST:
            volume_OST = kept("volume_OST", value, 0.0f, 1.0f, 0.5f);
            break;
        case Volume::UI:
            volume_UI = kept("volume_UI", value, 0.0f, 1.0f, 1.0f);
            break;
        case Volume::Voice:
            volume_VOICE = kept("volume_VOICE", value, 0.0f, 1.0f, 1.0f);
            break;
    }
    // Called after the field is set, since the listener reads the new volume from the settings
    // object. The test matters because calling an empty std::function throws. A listener must not
    // set a volume in turn, as each call notifies again even when nothing changed.
    if (volumeListener_) {
        volumeListener_(*this);
    }
}

// Ranges come first, so that a field assigned directly by a menu cannot put an out-of-range value
// in the store.
void GameSettings::saveSettings() {
    keepInRange();
    store_.setInt("fontPreferedSize", fontPreferedSize);
    store_.setFloat("volume_MASTER", volume_MASTER);
    store_.setFloat("volume_SFX", volume_SFX);
    store_.setFloat("volume_OST", volume_OST);
    store_.setFloat("volume_UI", volume_UI);
    store_.setFloat("volume_VOICE", volume_VOICE);
    store_.setInt("selfVoicing", selfVoicing ? 1 : 0);
    store_.setFloat("whileTypingTextAlpha", whileTypingTextAlpha);
    store_.setInt("allowDebugConsole", allowDebugConsole ? 1 : 0);
    store_.setInt("disableConfirmationDialog", disableConfirmationDialog ? 1 : 0);
    store_.setInt("shouldRunIntroOnStartUp", shouldRunIntroOnStartUp.load() ? 1 : 0);
    store_.setInt("powerSaverMode", powerSaverMode ? 1 : 0);
    store_.setInt("reduceFlashing", reduceFlashing ? 1 : 0);
    store_.setInt("highContrast", highContrast ? 1 : 0);
    flush();
    // The clock is optional. Power saving takes effect here, not when the field changes, and does
    // so even if the flush failed.
    if (clock_ != nullptr) {
        clock_->setPowerSaving(powerSaverMode);
    }
}

// Stores and flushes before telling the listener, and tells it even when the switch already stood
// that way.
void GameSettings::setSelfVoicing(bool on) {
    selfVoicing = on;
    store_.setInt("selfVoicing", on ? 1 : 0);
    flush();
    if (selfVoicingListener_) {
        selfVoicingListener_(on);
    }
}

// An autosave is also the latest save of any kind, so it sets both paths; a manual save leaves the
// autosave path alone. An absent path clears the stored key.
void GameSettings::refreshLatestSave(const std::optional<std::string>& path, bool isAutoSave) {
    latestSavePath = path;
    storeText(store_, "latestSavePath", path);
    if (isAutoSave) {
        latestAutoSavePath = path;
        storeText(store_, "latestAutoSavePath", path);
    }
    flush();
}

void GameSettings::setShouldRunIntroOnStartUp(bool should) {
    shouldRunIntroOnStartUp.store(should);
    store_.setInt("shouldRunIntroOnStartUp", should ? 1 : 0);
    flush();
}

// The wrap is tested before adding, so the sum cannot overflow, and a negative count restarts at
// 1. The new count is stored but not flushed here.
std::int32_t GameSettings::incrementAutosaveCount() {
    // Kept in 1..autosaveCountWrap: the count after the wrap is 1, whose slot (0) follows
    // the wrap's own (11).
    autosaveCount = autosaveCount >= autosaveCountWrap || autosaveCount < 0 ? 1 : autosaveCount + 1;
    store_.setInt("autosaveCount", autosaveCount);
    return autosaveCount;
}

// The two kinds have separate keys, so neither overwrites the other's place. Page 2, slot 5 is
// stored as "2;5"; for an autosave the page is ignored.
void GameSettings::saveLastSerializedSaveIndex(int page, int indx, bool isAutosave) {
    if (isAutosave) {
        store_.setString("latestAutoSaveIndex", std::to_string(indx));
    } else {
        store_.setString("latestManualSaveIndex",
                         std::to_string(page) + ";" + std::to_string(indx));
    }
    flush();
}

std::pair<int, int> GameSettings::getLastSerializedSaveIndex_manual() const {
    const std::string text = store_.getString("latestManualSaveIndex");
    const std::size_t separator = text.find(';');
    if (separator == std::string::npos) {
        return {-1, -1};
    }
    // "2;5" splits into "2" and "5". A text ending in the separator leaves an empty second part,
    // which is still a valid substring to take.
    const auto page = engine::parseInt32(std::string_view(text).substr(0, separator));
    const auto slot = engine::parseInt32(std::string_view(text).substr(separator + 1));
    if (!page || !slot) {
        return {-1, -1};
    }
    return {*page, *slot};
}

int GameSettings::getLastSerializedSaveIndex_autosave() const {
    const auto slot = engine::parseInt32(store_.getString("latestAutoSaveIndex"));
    // Tests whether a number was read, not its value, because 0 is a real slot.
    return slot ? *slot : -1;
}

}  // namespace game
