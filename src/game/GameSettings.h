// GameSettings: the player's preferences and the pointers to the latest saves, on the
// engine's preferences store, plus the chat's skip switches, which are never stored. The
// director makes a new one at every scene load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "game/Pacing.h"
#include "script/CommandScriptHost.h"

namespace engine {
class PreferencesStore;
class Clock;
}  // namespace engine

namespace game {

class GameSettings : public script::SkipSwitches {
public:
    // The ranges of the settings the menus offer; a stored or given value outside its range
    // is kept to it (and logged). The reading speed's is the quick-settings slider's.
    static constexpr float readTimeSpeedMin = 0.5f;
    static constexpr float readTimeSpeedMax = 3.0f;
    static constexpr std::int16_t fontSizeMin = 100;
    static constexpr std::int16_t fontSizeMax = 170;
    static constexpr float typingAlphaMin = 0.1f;
    // The autosave counter only matters modulo the rotation of twelve slots, so it wraps at
    // a multiple of twelve far below the 32-bit limit: every later increment stays defined
    // and the slot formula ((count - 1) modulo 12) goes on in the same ring.
    static constexpr std::int32_t autosaveRotation = 12;
    static constexpr std::int32_t autosaveCountWrap = autosaveRotation * 100'000'000;

    // `clock`, when given, takes the frame-rate target when the settings are saved.
    GameSettings(engine::PreferencesStore& store, engine::Clock* clock);

    std::optional<std::string> latestSavePath;
    std::optional<std::string> latestAutoSavePath;
    std::int32_t autosaveCount = 0;
    std::int16_t fontPreferedSize = 112;
    float volume_MASTER = 0.8f;
    float volume_SFX = 1.0f;
    float volume_OST = 0.5f;
    float volume_UI = 1.0f;
    // The self-voicing: off until the player turns it on, and its own volume.
    bool selfVoicing = false;
    float volume_VOICE = 1.0f;
    // Read on the script thread for the typing and reading delays; written on the frame
    // loop by the quick settings.
    std::atomic<float> readTimeSpeed{defaultReadTimeSpeed};
    float whileTypingTextAlpha = 0.65f;
    bool allowDebugConsole = false;
    bool disableConfirmationDialog = false;
    // Read on the script thread when the runner picks the first script.
    std::atomic<bool> shouldRunIntroOnStartUp{true};
    bool powerSaverMode = false;
    // For photosensitive players: the screen effects change the whole screen's brightness
    // at most three times a second and at half strength.
    bool reduceFlashing = false;
    // For players who need stronger contrast: every text drawn at least 7:1 against what it
    // stands on, the layout unchanged.
    bool highContrast = false;

    void loadSettings();
    // Keeps every setting to its range (saveSettings does so before it writes them).
    void keepInRange();
    void saveSettings();
    // The quick settings' slider: kept to its range and stored.
    void setReadTimeSpeed(float speed);
    enum class Volume { Master, SFX, OST, UI, Voice };
    // A volume the settings menu sets: kept to 0..1, then told to the volume listener.
    void setVolume(Volume which, float value);
    // The sound manager listens, so that every change reaches the mixer at once.
    void onVolumesChanged(std::function<void(const GameSettings&)> listener) {
        volumeListener_ = std::move(listener);
    }
    // The self-voicing switch (the settings' and its key's): stored at once, then told to
    // the listener (the settings' switch, which shows it).
    void setSelfVoicing(bool on);
    void onSelfVoicingChanged(std::function<void(bool)> listener) {
        selfVoicingListener_ = std::move(listener);
    }
    void refreshLatestSave(const std::optional<std::string>& path, bool isAutoSave);
    void setShouldRunIntroOnStartUp(bool should);
    std::int32_t incrementAutosaveCount();
    void saveLastSerializedSaveIndex(int page, int indx, bool isAutosave);
    // (page, slot), or (-1, -1) when none is stored or the text is not "page;slot".
    std::pair<int, int> getLastSerializedSaveIndex_manual() const;
    // The slot, or -1 when none is stored or the text is not a number.
    int getLastSerializedSaveIndex_autosave() const;

    engine::PreferencesStore& store() { return store_; }

private:
    void flush();

    engine::PreferencesStore& store_;
    engine::Clock* clock_;
    std::function<void(const GameSettings&)> volumeListener_;
    std::function<void(bool)> selfVoicingListener_;
};

}  // namespace game
